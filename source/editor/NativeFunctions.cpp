/*
 * Builds the table of named functions the editor's page calls, turning each call's loosely typed
 * juce::var arguments into ints, doubles, texts and flags and passing them on to the tuning, the
 * scale generators, the built-in library, the presets, the randomiser and the file dialogs. Most
 * entries are wrapped by answerNow, which answers synchronously and falls back to a fixed short
 * answer on missing arguments or a throwing body. The five dialog entries share one NativeContext:
 * launchDialog records a PendingAnswer in it and parks the chooser in the editor's slot, and the
 * chooser's callback runs finishDialog and answers. List answers are built in one TextBuilder
 * buffer.
 */
#include "editor/NativeFunctions.h"

#include "common/JsonTextReader.h"
#include "common/JsonTextWriter.h"
#include "common/TextBuilder.h"
#include "editor/ParameterRandomiser.h"
#include "synth/WavetableBanks.h"
#include "tuning/ScaleGenerators.h"
#include "tuning/TuningDocument.h"
#include "tuning/TuningLibrary.h"

#include <cmath>
#include <limits>

namespace tessavine
{
namespace
{
using Arguments = juce::Array<juce::var>;
using NativeFunction = web::WebBrowserComponent::NativeFunction;
using Completion = web::WebBrowserComponent::NativeFunctionCompletion;

//==============================================================================
// Argument conversions. They follow juce::var's own, except that numbers that do not fit an
// int are clamped first (a float-to-int conversion of NaN or of a huge value is undefined).

int clampToInt (double value) noexcept
{
    // Checked first because jlimit compares with < only and lets NaN through, and casting NaN to
    // int is undefined; NaN counts as 0.
    if (std::isnan (value))
        return 0;

    // Clamps in double before the cast, which then truncates toward zero: 1e20 gives 2147483647,
    // -3.7 gives -3.
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), value);
}

/** The leading integer of a text, as juce::String::getIntValue() reads it, saturated. */
int leadingInteger (const juce::String& text) noexcept
{
    // Leading white space is skipped and only '-' is taken as a sign.
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    juce::int64 magnitude = 0;

    // The cap of INT_MAX + 1 on every step keeps the int64 from overflowing however many digits
    // follow, and still lets "-2147483648" come out exactly. Reading stops at the first non-digit:
    // "12abc" gives 12, "abc" gives 0, "99999999999" saturates to 2147483647.
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = std::min (magnitude * 10 + (c - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               negative ? -magnitude : magnitude);
}

// Doubles and int64 values are clamped into int range; texts read their leading integer; ints,
// bools and void take juce::var's own conversion (true gives 1, void gives 0).
int toInt (const juce::var& value)
{
    if (value.isDouble())
        return clampToInt ((double) value);

    if (value.isInt64())
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), (juce::int64) value);

    if (value.isString())
        return leadingInteger (value.toString());

    return (int) value;
}

/** The text with the exponent of its leading number cut to 9 digits (999999999 when it had
    more), which reads as the same infinity or zero: JUCE's reader accumulates the exponent in
    an int.
*/
juce::String withBoundedExponent (const juce::String& text)
{
    auto start = text.getCharPointer().findEndOfWhitespace();
    auto p = start;

    if (*p == '-' || *p == '+')
        ++p;

    // Skips the sign, digits and points of the mantissa without checking their form; only an 'e'
    // or 'E' directly after them starts an exponent, otherwise the text comes back unchanged.
    while (p.isDigit() || *p == '.')
        ++p;

    if (*p != 'e' && *p != 'E')
        return text;

    if (*++p == '-' || *p == '+')
        ++p;

    // Leading zeros of the exponent are passed over, so they do not count towards the 9 digits:
    // "1e000000000005" is kept as it is.
    while (*p == '0')
        ++p;

    auto digitsStart = p;
    int digits = 0;

    while (p.isDigit())
    {
        ++p;
        ++digits;
    }

    // Example: "1e12345678901" has 11 exponent digits, so it becomes "1e999999999"; a sign and
    // leading zeros before the digits are kept, and whatever followed the exponent digits is
    // dropped.
    if (digits <= 9)
        return text;

    return juce::String (start, digitsStart) + "999999999";
}

double toDouble (const juce::var& value)
{
    // Only texts need the exponent bound; other variants take juce::var's own double conversion.
    return value.isString() ? withBoundedExponent (value.toString()).getDoubleValue() : (double) value;
}

juce::String toText (const juce::var& value)
{
    return value.toString();
}

bool toBool (const juce::var& value)
{
    // For texts, a nonzero leading integer, or "true" or "yes" in any case with surrounding white
    // space, counts as true: "0" and "false" give false, " Yes " and "2abc" give true.
    if (value.isString())
    {
        const auto text = value.toString();
        return leadingInteger (text) != 0 || text.trim().equalsIgnoreCase ("true") || text.trim().equalsIgnoreCase ("yes");
    }

    return (bool) value;
}

//==============================================================================
/** A native that answers before it returns: the short answer when fewer arguments come than
    it needs, else what the body gives. A body that throws (out of memory building a bank)
    still gets its native answered, with the short answer.
*/
NativeFunction answerNow (int numArguments, juce::var shortAnswer, std::function<juce::var (const Arguments&)> body)
{
    // The short answer and the body are copied into the returned function, so the function stays
    // valid after this call returns.
    return [numArguments, shortAnswer, body = std::move (body)] (const Arguments& args, Completion completion)
    {
        auto answer = shortAnswer;

        // With fewer arguments than needed the body never runs, so nothing changes and the short
        // answer goes out.
        if (args.size() >= numArguments)
        {
            try
            {
                answer = body (args);
            }
            catch (...)
            {
                // A body that threw may have left answer unassigned or partly built; the short
                // answer replaces it.
                answer = shortAnswer;
            }
        }

        // The completion is checked because the caller may pass an empty one.
        if (completion)
            completion (std::move (answer));
    };
}

//==============================================================================
/** Holds a dialog native's completion until the dialog closes; if the dialog goes away
    without closing (its chooser released while open), answers the cancel answer instead.
*/
class PendingAnswer
{
public:
    PendingAnswer (Completion c, juce::var cancel) : completion (std::move (c)), cancelAnswer (std::move (cancel)) {}
    // Answers the cancel answer when destroyed unanswered; after an answer this does nothing,
    // because answer empties the completion.
    ~PendingAnswer()                    { answer (cancelAnswer); }

    void answer (juce::var value)
    {
        // std::exchange empties the completion before calling it, so each completion runs at most
        // once even if the call re-enters answer.
        if (auto c = std::exchange (completion, nullptr))
            c (std::move (value));
    }

    bool isAnswered() const noexcept    { return completion == nullptr; }

private:
    Completion completion;
    juce::var cancelAnswer;

    JUCE_DECLARE_NON_COPYABLE (PendingAnswer)
};

/** What the natives work on; shared by every native and by the open dialog's callback. */
struct NativeContext
{
    NativeContext (TessavineAudioProcessor& p, std::shared_ptr<juce::FileChooser>& slot)
        : processor (p), fileChooserSlot (slot) {}

    TessavineAudioProcessor& processor;
    std::shared_ptr<juce::FileChooser>& fileChooserSlot;
    // Held weakly so the context never keeps an answer alive; the owning references are the one
    // captured by the chooser's callback and the one in launchDialog, so releasing the callback
    // destroys the PendingAnswer and sends the cancel answer.
    std::weak_ptr<PendingAnswer> openDialog;
};

//==============================================================================
enum class Dialog { loadScala, saveScala, loadKeyboardMapping, saveKeyboardMapping, exportTuningPage };

struct DialogSettings
{
    const char* title;
    const char* defaultFileName;    // nullptr: the dialog opens the documents folder itself
    const char* pattern;
    int flags;
};

constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;

// Maps each dialog to its title, start file, file pattern and open or save flags; the final return
// covers values outside the enum.
constexpr DialogSettings getDialogSettings (Dialog dialog)
{
    switch (dialog)
    {
        case Dialog::loadScala:             return { "Load Scala File", nullptr, "*.scl", openFlags };
        case Dialog::saveScala:             return { "Save Scala File", "scale.scl", "*.scl", saveFlags };
        case Dialog::loadKeyboardMapping:   return { "Load Keyboard Mapping", nullptr, "*.kbm", openFlags };
        case Dialog::saveKeyboardMapping:   return { "Save Keyboard Mapping", "mapping.kbm", "*.kbm", saveFlags };
        case Dialog::exportTuningPage:      return { "Export Tuning Documentation", "tuning-export.html", "*.html", saveFlags };
    }

    return { "", nullptr, "*", openFlags };
}

juce::var getCancelAnswer (Dialog dialog)
{
    // Loading a Scala file answers the scale's name on success, so its cancel answer is no value;
    // every other dialog answers a flag, so it cancels with false.
    return dialog == Dialog::loadScala ? juce::var() : juce::var (false);
}

/** Replaces the file's content with the text (CR LF line ends), through a hidden temporary
    file in the same folder, so a failed write leaves the old content whole. A file the user
    may not write is left alone (renaming the temporary file over it would succeed).
*/
bool writeReplacing (const juce::File& target, const juce::String& text)
{
    // A new file may be created; an existing file needs write access, and a directory is never
    // replaced.
    if (target.isDirectory() || (target.exists() && ! target.hasWriteAccess()))
        return false;

    return target.replaceWithText (text);
}

juce::var finishDialog (TessavineAudioProcessor& processor, Dialog dialog, const juce::File& chosen)
{
    auto& tuning = processor.getTuning();
    auto& engine = tuning.getEngine();

    switch (dialog)
    {
        case Dialog::loadScala:
            // An empty path is what a cancelled chooser returns; a load that fails answers no
            // value, the same as cancelling.
            if (chosen.getFullPathName().isEmpty() || ! chosen.existsAsFile() || ! tuning.loadScalaFile (chosen))
                return {};

            return engine.getScaleName();

        case Dialog::loadKeyboardMapping:
            if (chosen.getFullPathName().isEmpty() || ! chosen.existsAsFile())
                return false;

            return tuning.loadKeyboardMapping (chosen);

        case Dialog::saveScala:
        case Dialog::saveKeyboardMapping:
        case Dialog::exportTuningPage:
        {
            // File() is the cancelled result; a save dialog answers false then, and otherwise
            // whether the write succeeded.
            if (chosen == juce::File())
                return false;

            const auto text = dialog == Dialog::saveScala           ? engine.createSclText()
                            : dialog == Dialog::saveKeyboardMapping ? engine.createKbmText()
                                                                    : createTuningDocument (engine, "Tessavine");
            return writeReplacing (chosen, text);
        }
    }

    // Reached only for a value outside the enum, which answers as cancelled.
    return getCancelAnswer (dialog);
}

void launchDialog (const std::shared_ptr<NativeContext>& context, Dialog dialog, Completion completion)
{
    // One dialog at a time: the open one keeps its native's promise, this one is declined.
    if (auto open = context->openDialog.lock(); open != nullptr && ! open->isAnswered())
    {
        if (completion)
            completion (getCancelAnswer (dialog));

        return;
    }

    const auto settings = getDialogSettings (dialog);

    // JUCE's own chooser, used when neither zenity nor kdialog is found, centres itself on the
    // primary display and crashes where there is none (no X display, as over SSH). A platform
    // dialog finds its display itself, or fails and answers as cancelled.
    if (! juce::FileChooser::isPlatformDialogAvailable()
        && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        juce::Logger::writeToLog (juce::String ("Tessavine: the \"") + settings.title
                                  + "\" dialog was not shown: there is no display to show it on");
        if (completion)
            completion (getCancelAnswer (dialog));

        return;
    }

    // The PendingAnswer is made before the chooser, so from here on every path ends with exactly
    // one answer: from the callback, or from the destructor when the chooser and its callback are
    // released first.
    auto pending = std::make_shared<PendingAnswer> (std::move (completion), getCancelAnswer (dialog));
    context->openDialog = pending;

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Save dialogs propose a default file name in the documents folder; load dialogs start at the
    // folder itself.
    const auto start = settings.defaultFileName != nullptr ? documents.getChildFile (settings.defaultFileName) : documents;

    auto chooser = std::make_shared<juce::FileChooser> (settings.title, start, settings.pattern);
    // Storing the chooser in the editor's slot keeps it alive while it runs asynchronously, and
    // releases the previous chooser.
    context->fileChooserSlot = chooser;

    // JUCE's zenity dialog makes its start folder the process's working directory; the host's
    // own is put back once the dialog process has started.
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

    // The callback holds the context and the answer; the answer starts as the cancel answer and
    // exceptions are swallowed, so the native is answered even when loading or writing throws.
    chooser->launchAsync (settings.flags, [context, pending, dialog] (const juce::FileChooser& closed)
    {
        juce::var answer = getCancelAnswer (dialog);

        try
        {
            answer = finishDialog (context->processor, dialog, closed.getResult());
        }
        catch (...) {}

        pending->answer (std::move (answer));
    });

    // Restored after launchAsync returns, i.e. once the dialog process has been started.
    workingDirectory.setAsCurrentWorkingDirectory();
}

NativeFunction dialogNative (const std::shared_ptr<NativeContext>& context, Dialog dialog)
{
    // Dialog natives ignore their arguments, so any number of them works.
    return [context, dialog] (const Arguments&, Completion completion)
    {
        launchDialog (context, dialog, std::move (completion));
    };
}

//==============================================================================
// The lists below are built in one growing buffer: a juce::String copied on every append
// made 400,000 flags take 19 s.
juce::String writeEnabledFlags (const std::vector<bool>& flags)
{
    TextBuilder text;
    // Six bytes per flag fit "false," plus two for the brackets; two flags {true, false} give
    // "[true,false]".
    text.reserve (flags.size() * 6 + 2);
    text << '[';

    for (size_t i = 0; i < flags.size(); ++i)
        text << (i > 0 ? "," : "") << (flags[i] ? "true" : "false");

    text << ']';
    return text.toString();
}

/** Appends a record to an element list: a comma before all but the first. */
void appendRecord (TextBuilder& elements, const juce::String& members)
{
    // Relies on the caller having written '[' first: more than one byte means a record is already
    // there. The first record gives "[{...}", each later one adds ",{...}".
    if (elements.getNumBytes() > 1)
        elements << ',';

    elements << '{' << members << '}';
}

juce::String writeTuningList()
{
    // Must run before getEmbeddedTunings so the library is filled before it is listed.
    ensureEmbeddedTuningsBuilt();
    TextBuilder elements;
    elements << '[';

    for (auto& tuning : getEmbeddedTunings())
    {
        juce::String members;
        appendJsonString (members, "id", tuning.id);
        appendJsonString (members, "name", tuning.name);
        appendJsonString (members, "category", tuning.category);
        // noteCount is the number of cents values the tuning holds.
        appendJsonInt (members, "noteCount", (int) tuning.cents.size());
        appendRecord (elements, members);
    }

    elements << ']';
    return elements.toString();
}

juce::String writeTuningCategories()
{
    std::vector<std::string> names;

    // Names are converted to std::string because toJsonStringArray takes that type.
    for (auto& name : getTuningCategories())
        names.push_back (name.toStdString());

    return toJsonStringArray (names);
}

juce::String writePresetList (const PresetManager& presets)
{
    TextBuilder elements;
    elements << '[';

    for (auto& preset : presets.getPresetList())
    {
        juce::String members;
        appendJsonString (members, "name", preset.name);
        appendJsonString (members, "category", preset.category);
        // The factory flag is sent as the number 1 or 0.
        appendJsonInt (members, "isFactory", preset.isFactory ? 1 : 0);
        appendRecord (elements, members);
    }

    elements << ']';
    return elements.toString();
}

juce::String writePresetCategories (const PresetManager& presets)
{
    TextBuilder elements;
    elements << '[';

    for (auto& category : presets.getCategories())
    {
        juce::String members;
        appendJsonString (members, "name", category);
        appendRecord (elements, members);
    }

    elements << ']';
    return elements.toString();
}
} // namespace

//==============================================================================
bool applyScaleFromJson (TessavineAudioProcessor& processor, const juce::String& jsonText, const juce::String& name)
{
    const auto parsed = parseJson (jsonText);
    const auto* array = parsed.getArray();

    // Anything that does not parse to an array answers false with the tuning untouched.
    if (array == nullptr)
        return false;

    std::vector<double> cents;
    cents.reserve ((size_t) array->size());

    for (auto& entry : *array)
    {
        // Entries take juce::var's double conversion, so a numeric text counts as its number.
        const auto value = (double) entry;

        // One non-finite entry rejects the whole scale; the scale is applied only after every
        // entry has passed, so nothing changes on failure.
        if (! std::isfinite (value))
            return false;

        cents.push_back (value);
    }

    processor.getTuning().applyScale (cents, name);
    return true;
}

juce::String createWavetableFrameJson (int bank, double position)
{
    constexpr int previewStep = 8;
    constexpr int lastFrame = WavetableBanks::framesPerMipLevel - 1;

    // Clamped in double first: NaN and values far beyond float's range end at the ends.
    const auto clampedPosition = (float) (position > 0.0 ? std::min (position, 1.0) : 0.0);
    // Position x last frame, truncated: with a last frame of 255, position 0.5 gives 127.5 and so
    // frame 127; the jlimit keeps float rounding inside the frame range.
    const auto frame = juce::jlimit (0, lastFrame, (int) (clampedPosition * (float) lastFrame));
    // Reads mip level 0 of the clamped bank at the chosen frame.
    const auto* samples = WavetableBanks::getBank (juce::jlimit (0, WavetableBanks::numBanks - 1, bank))
                        + WavetableBanks::frameOffset (0, frame);

    juce::String text;
    // About eight bytes per value, plus the two brackets.
    text.preallocateBytes (WavetableBanks::frameSize / previewStep * 8 + 2);
    text << '[';

    // Keeps every 8th sample: samples 0, 8, 16 and so on.
    for (int i = 0; i < WavetableBanks::frameSize; i += previewStep)
    {
        if (i > 0)
            text << ',';

        text << formatJsonNumber ((double) samples[i], 4);
    }

    return text + "]";
}

std::vector<NamedNativeFunction> createNativeFunctions (TessavineAudioProcessor& processor,
                                                        std::shared_ptr<juce::FileChooser>& fileChooserSlot)
{
    // One context shared by all five dialog natives, so they see each other's open dialog.
    auto context = std::make_shared<NativeContext> (processor, fileChooserSlot);
    // The processor, tuning, engine and preset manager are captured by reference, so they must
    // outlive the returned functions.
    auto& p = processor;
    auto& tuning = processor.getTuning();
    auto& engine = tuning.getEngine();
    auto& presets = processor.getPresetManager();
    // Setters answer false and getters and generators answer no value when given too few
    // arguments.
    const juce::var no = false, none;

    return {
        { "getTuningIntervals", answerNow (0, none, [&engine] (auto&) -> juce::var { return toJsonArray (engine.getIntervals()); }) },
        { "setTuningIntervals", answerNow (1, no, [&p] (auto& a) -> juce::var { return applyScaleFromJson (p, toText (a[0]), "Custom"); }) },
        { "getTuningName",      answerNow (0, none, [&engine] (auto&) -> juce::var { return engine.getScaleName(); }) },
        { "setSingleInterval",  answerNow (2, no, [&engine] (auto& a) -> juce::var
            {
                // A non-finite degree would end up in the saved state and the Scala text.
                const auto cents = toDouble (a[1]);

                // Checked after conversion, so a text such as "1e99999999999" that reads as
                // infinity is also refused.
                if (! std::isfinite (cents))
                    return false;

                engine.setInterval (toInt (a[0]), cents);
                return true;
            }) },
        { "setTonicNote",       answerNow (1, no, [&engine] (auto& a) -> juce::var { engine.setTonic (toInt (a[0])); return true; }) },
        { "getTonicNote",       answerNow (0, none, [&engine] (auto&) -> juce::var { return engine.getTonic(); }) },
        { "setTemperamentPreset", answerNow (1, no, [&tuning] (auto& a) -> juce::var
            {
                // The temperament index arrives as any variant and is clamped into int range
                // before use.
                tuning.applyTemperament (toInt (a[0]));
                return true;
            }) },
        { "getTemperamentPreset", answerNow (0, none, [&engine] (auto&) -> juce::var { return engine.getTemperamentIndex(); }) },
        { "loadScalaFile",      dialogNative (context, Dialog::loadScala) },
        { "saveScalaFile",      dialogNative (context, Dialog::saveScala) },
        { "loadKBMFile",        dialogNative (context, Dialog::loadKeyboardMapping) },
        { "saveKBMFile",        dialogNative (context, Dialog::saveKeyboardMapping) },
        { "generateEDO",        answerNow (2, none, [] (auto& a) -> juce::var
            { return toJsonArray (generateEdoScale (toInt (a[0]), toDouble (a[1]))); }) },
        { "generateHarmonicSeries", answerNow (2, none, [] (auto& a) -> juce::var
            { return toJsonArray (generateHarmonicScale (toInt (a[0]), toInt (a[1]))); }) },
        { "generateRank2",      answerNow (3, none, [] (auto& a) -> juce::var
            { return toJsonArray (generateRank2Scale (toDouble (a[0]), toDouble (a[1]), toInt (a[2]))); }) },
        { "applyGeneratedScale", answerNow (2, no, [&p] (auto& a) -> juce::var
            { return applyScaleFromJson (p, toText (a[0]), toText (a[1])); }) },
        { "getEmbeddedTuningList", answerNow (0, none, [] (auto&) -> juce::var { return writeTuningList(); }) },
        { "getEmbeddedTuningCategories", answerNow (0, none, [] (auto&) -> juce::var { return writeTuningCategories(); }) },
        { "loadEmbeddedTuning", answerNow (1, no, [&tuning] (auto& a) -> juce::var
            { return tuning.loadLibraryTuning (toText (a[0])); }) },
        { "getEnabledIntervals", answerNow (0, none, [&tuning] (auto&) -> juce::var { return writeEnabledFlags (tuning.getEnabledDegrees().copyFlags()); }) },
        { "setIntervalEnabled", answerNow (2, no, [&tuning] (auto& a) -> juce::var
            { tuning.getEnabledDegrees().write (toInt (a[0]), toBool (a[1])); return true; }) },
        { "resetEnabledIntervals", answerNow (0, none, [&tuning] (auto&) -> juce::var { tuning.resetEnabledDegrees(); return true; }) },
        { "getWavetableFrameForPosition", answerNow (2, none, [] (auto& a) -> juce::var
            { return createWavetableFrameJson (toInt (a[0]), toDouble (a[1])); }) },
        { "exportTuningHTML",   dialogNative (context, Dialog::exportTuningPage) },
        { "randomizeParameters", answerNow (1, no, [&p] (auto& a) -> juce::var
            {
                // Seeded afresh on every call, so repeated calls randomise differently.
                juce::Random random;
                random.setSeedRandomly();
                randomizeParameters (p.getParameterTree(), toText (a[0]), random);
                return true;
            }) },
        { "getPresetList",      answerNow (0, none, [&presets] (auto&) -> juce::var { return writePresetList (presets); }) },
        { "getPresetCategories", answerNow (0, none, [&presets] (auto&) -> juce::var { return writePresetCategories (presets); }) },
        { "loadPreset",         answerNow (2, no, [&presets] (auto& a) -> juce::var
            { return presets.loadPreset (toText (a[0]), toInt (a[1]) != 0); }) },
        { "savePreset",         answerNow (2, no, [&presets] (auto& a) -> juce::var
            { return presets.savePreset (toText (a[0]), toText (a[1])); }) },
        { "deletePreset",       answerNow (1, no, [&presets] (auto& a) -> juce::var { return presets.deletePreset (toText (a[0])); }) },
        { "renamePreset",       answerNow (2, no, [&presets] (auto& a) -> juce::var
            { return presets.renamePreset (toText (a[0]), toText (a[1])); }) },
        { "loadNextPreset",     answerNow (0, none, [&presets] (auto&) -> juce::var
            { return presets.loadNextPreset() ? juce::var (presets.getCurrentPresetName()) : juce::var(); }) },
        { "loadPrevPreset",     answerNow (0, none, [&presets] (auto&) -> juce::var
            { return presets.loadPreviousPreset() ? juce::var (presets.getCurrentPresetName()) : juce::var(); }) },
        { "getCurrentPresetName", answerNow (0, none, [&presets] (auto&) -> juce::var { return presets.getCurrentPresetName(); }) },
    };
}

} // namespace tessavine
