// tessavine-host: a headless VST3 host for tests. It loads a bundle with JUCE's own VST3
// hosting, prints what a host sees, renders MIDI to a WAV file and round-trips the state.
// Every fact is one line on stdout (see Report.h); the last line is RESULT.

#include "EditorWindow.h"
#include "HostedPlugin.h"
#include "MidiSource.h"
#include "OfflineRender.h"
#include "Report.h"
#include "StateFiles.h"
#include "WindowManagerAtoms.h"

#include <cmath>
#include <iostream>
#include <optional>
#include <string_view>

namespace tessavine::host
{

// Printed as it stands by run for --help, -h, "help" or an empty command line; it also documents
// every option parseOptions accepts.
static const char* const usageText = R"(usage: tessavine-host COMMAND BUNDLE.vst3 [options]

commands:
  info         print the identity, buses, programs and parameters
  render       play MIDI through the plug-in as an offline render (an export) and
               write a WAV file
  save-state   write the plug-in's state to a file
  roundtrip    save the state of one instance, restore it into a second, compare both
  editor       open the editor in a window (X display needed) while the audio runs in real
               time; waits until the page has loaded and answered a native call

options for every command:
  --plugin NAME            plug-in class to load when the bundle holds several
  --rate HZ                sample rate (default 48000)
  --block N                block size (default 512)
  --random-blocks MIN:MAX  render with block sizes drawn from MIN..MAX (prepared for MAX)
  --seed N                 seed of the block-size draw (default 1)
  --state-in FILE          restore a state file (from save-state or --state-out) first
  --chunk-in FILE          hand the file's raw bytes to the plug-in as its own state
  --set NAME=VALUE         set a parameter to a normalised value 0..1 (repeatable)
  --set-text NAME=TEXT     set a parameter from a display text, converted by the plug-in
  --all-params             also list the VST3 wrapper's MIDI controller proxies
  --no-choices             no CHOICE lines for discrete parameters (info)
  NAME is "#INDEX", the parameter's name (exact, then ignoring case) or its id.

render:
  --out FILE.wav           the WAV file to write (required)
  --midi FILE.mid          play a Standard MIDI File
  --notes "ITEMS"          play KEY:START-END:VELOCITY notes (seconds), cc:NUM:TIME:VALUE
                           and pb:TIME:VALUE items (repeatable, with or instead of --midi)
  --length SECONDS         render exactly this long
  --tail SECONDS           render this long after the MIDI ends (default: the plug-in's tail)
  --automate T:NAME=VALUE  set a normalised value at T seconds (repeatable)
  --automate-text T:NAME=TEXT  the same with a display text
  --bits 16|24|32          WAV sample format; 32 is float (default) and keeps NaN and inf
  --bpm B                  tempo of the play head (default 120)
  --threshold X            a sample above X counts as sound in LEVEL lines (default 0)
  --state-out FILE         save the state after rendering
  --chunk-out FILE         save the plug-in's own state bytes after rendering

editor:
  --screenshot FILE.png    picture of the window once the page has loaded
  --diagnostics FILE       keep the web view's diagnostics lines in FILE
  --seconds S              keep each editor open S seconds more (default 0)
  --hold-notes 60,64,67    keys held from the start
  --cycles N               open and close the editor N times (default 1)
  --hide-show              hide and show the editor once (first cycle)
  --kill-view              kill the page's view process (first cycle)
  --kill-web               kill WebKit's web process of the page (first cycle)
  --posts SIZES            the page's probe posts texts of these sizes (bytes,
                           separated by commas) and those of a page that replaced
                           String.prototype.toWellFormed (first cycle)
  --stop-page web|view     stop WebKit's web process, or the view process, for
                           --stop-seconds S (default 10) and measure how long the
                           message thread stalls meanwhile (first cycle)
  --offline                tell the plug-in it renders offline, as in an export (it still plays
                           in real time): its random choices repeat from run to run
  --drag-at X,Y            press the mouse at this point of the page and move it, then
                           (first cycle) --drag-then reload: hide and show the editor,
                           kill-view: kill the view process, or kill-web: kill WebKit's
                           web process; release it after that

save-state:  --out FILE [--chunk-out FILE]
roundtrip:   [--state-out FILE] [--chunk-out FILE]  (the saved state of the first instance)

Exit codes: 0 ok, 2 usage or file error, 3 plug-in not loadable, 4 parameter error,
5 roundtrip mismatch, 6 the output holds NaN or infinite samples, 7 no X display for the editor.
)";

//==============================================================================
struct Options
{
    // The first argument, checked against the five known commands in parseOptions.
    juce::String command;
    // Resolved against the working directory, so relative bundle paths work.
    juce::File bundle;
    juce::String pluginName;
    // Holds sample rate, block size, seed, random block range and tempo; runRender copies it and
    // fills in the frame count.
    RenderSettings render;
    // An empty juce::File means the option was not given; every use checks against juce::File()
    // before touching the file.
    juce::File stateIn, chunkIn, stateOut, chunkOut, out, midiFile;
    // Kept unresolved until an instance exists, since parameter names can only be looked up in a
    // live plug-in.
    std::vector<ParameterValue> settings;
    // Each entry pairs a time in seconds with a setting that is resolved later against the
    // render's instance.
    std::vector<std::pair<double, ParameterValue>> automation;
    juce::StringArray noteLists;
    // -1 means not given: only a length above 0 or a tail of 0 or more overrides the value
    // runRender derives.
    double length = -1.0, tail = -1.0;
    // 32 means float samples in the WAV file, which keep NaN and infinite values visible.
    int bits = 32;
    float threshold = 0.0f;
    bool allParams = false, choices = true;
    EditorSettings editor;
};

// Returned rather than thrown so callers write "throw usageError (...)" and the throw stays
// visible at each check.
static HostFailure usageError (const juce::String& message)
{
    return { ExitCode::usage, message };
}

// Both bounds are inclusive; any text parseFiniteNumber gives no value for is rejected with the
// option named in the message.
static double parseNumber (const juce::String& option, const juce::String& text, double minimum, double maximum)
{
    const auto value = parseFiniteNumber (text);

    if (! value || *value < minimum || *value > maximum)
        throw usageError (option + " wants a number in " + juce::String (minimum) + ".."
                          + juce::String (maximum) + ", got " + FactLine::quote (text));
    return *value;
}

// The range is checked on the double first, so the cast to int below always fits; fractions are
// then rejected, so "2.5" for --cycles fails while "3" gives 3.
static int parseWhole (const juce::String& option, const juce::String& text, int minimum, int maximum)
{
    const auto value = parseNumber (option, text, minimum, maximum);

    if (value != std::floor (value))
        throw usageError (option + " wants a whole number, got " + FactLine::quote (text));

    return (int) value;
}

// Splits at the first colon only, so "1.5:Cutoff=0.3" gives 1.5 s and Cutoff=0.3, and "2:A:B=1"
// keeps "A:B" as the parameter reference.
static std::pair<double, ParameterValue> parseAutomation (const juce::String& option, const juce::String& text, bool isText)
{
    const auto colon = text.indexOfChar (':');

    // A missing colon (-1) or an empty time (colon at 0) is rejected before any number is parsed.
    if (colon <= 0)
        throw usageError (option + " wants TIME:NAME=VALUE, got " + FactLine::quote (text));

    return { parseNumber (option, text.substring (0, colon), 0.0, 86400.0),
             parseParameterValue (text.substring (colon + 1), isText) };
}

// Throws a usage failure for the first bad option it meets, so the user sees one error at a time.
static Options parseOptions (const juce::StringArray& args)
{
    if (args.size() < 2)
        throw usageError ("expected COMMAND BUNDLE.vst3 (see --help)");

    Options options;
    options.command = args[0];
    // The bundle is always the second argument; options begin at index 2.
    options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    const juce::StringArray commands { "info", "render", "save-state", "roundtrip", "editor" };

    if (! commands.contains (options.command))
        throw usageError ("unknown command " + FactLine::quote (options.command) + " (see --help)");

    // Options are read in order, so a single-valued option given twice keeps its last value, while
    // --set, --notes and --automate add up.
    for (int i = 2; i < args.size(); ++i)
    {
        const auto option = args[i];
        // Consumes the next argument by advancing i, so the outer loop skips the value; an option
        // given as the last argument throws instead of reading past the end.
        const auto value = [&]
        {
            if (i + 1 >= args.size())
                throw usageError (option + " needs a value");

            return args[++i];
        };
        const auto file = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (value()); };

        // Parameter settings are only split into name and value here; findParameter runs once an
        // instance exists.
        if      (option == "--plugin")        options.pluginName = value();
        else if (option == "--rate")          options.render.sampleRate = parseNumber (option, value(), 8000.0, 768000.0);
        else if (option == "--block")         options.render.blockSize = parseWhole (option, value(), 1, 65536);
        else if (option == "--seed")          options.render.seed = parseWhole (option, value(), 0, std::numeric_limits<int>::max());
        else if (option == "--state-in")      options.stateIn = file();
        else if (option == "--chunk-in")      options.chunkIn = file();
        else if (option == "--state-out")     options.stateOut = file();
        else if (option == "--chunk-out")     options.chunkOut = file();
        else if (option == "--out")           options.out = file();
        else if (option == "--midi")          options.midiFile = file();
        else if (option == "--notes")         options.noteLists.add (value());
        else if (option == "--set")           options.settings.push_back (parseParameterValue (value(), false));
        else if (option == "--set-text")      options.settings.push_back (parseParameterValue (value(), true));
        else if (option == "--automate")      options.automation.push_back (parseAutomation (option, value(), false));
        else if (option == "--automate-text") options.automation.push_back (parseAutomation (option, value(), true));
        else if (option == "--length")        options.length = parseNumber (option, value(), 0.001, 3600.0);
        else if (option == "--tail")          options.tail = parseNumber (option, value(), 0.0, 3600.0);
        else if (option == "--bpm")           options.render.bpm = parseNumber (option, value(), 1.0, 999.0);
        else if (option == "--threshold")     options.threshold = (float) parseNumber (option, value(), 0.0, 1.0e6);
        else if (option == "--all-params")    options.allParams = true;
        else if (option == "--no-choices")    options.choices = false;
        else if (option == "--screenshot")    options.editor.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (option == "--diagnostics")   options.editor.diagnostics = file();
        else if (option == "--seconds")       options.editor.seconds = parseNumber (option, value(), 0.0, 86400.0);
        else if (option == "--cycles")        options.editor.cycles = parseWhole (option, value(), 1, 10000);
        else if (option == "--hide-show")     options.editor.hideShow = true;
        else if (option == "--kill-view")     options.editor.killView = true;
        else if (option == "--kill-web")      options.editor.killWeb = true;
        else if (option == "--offline")       options.editor.offline = true;
        else if (option == "--drag-then")     options.editor.dragThen = value();
        else if (option == "--stop-page")     options.editor.stopPage = value();
        else if (option == "--posts")         options.editor.posts = value();
        else if (option == "--stop-seconds")  options.editor.stopSeconds = parseNumber (option, value(), 1.0, 600.0);
        else if (option == "--drag-at")
        {
            // Split on commas: "120,40" gives the point (120, 40), and each coordinate must be a
            // whole number from 0 to 4000.
            const auto point = juce::StringArray::fromTokens (value(), ",", "");

            if (point.size() != 2)
                throw usageError ("--drag-at wants X,Y");

            options.editor.dragAt = { parseWhole (option, point[0], 0, 4000), parseWhole (option, point[1], 0, 4000) };
        }
        else if (option == "--hold-notes")
        {
            // Every key must be a MIDI key number from 0 to 127; an empty token fails as a number.
            for (auto& key : juce::StringArray::fromTokens (value(), ",", ""))
                options.editor.heldNotes.add (parseWhole (option, key, 0, 127));
        }
        else if (option == "--bits")
        {
            // The range check limits the value to 16..32 first, then only the three WAV formats
            // remain allowed.
            options.bits = parseWhole (option, value(), 16, 32);

            if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                throw usageError ("--bits wants 16, 24 or 32");
        }
        else if (option == "--random-blocks")
        {
            // "64:512" draws block sizes from 64 to 512 and sets blockSize to 512, the size the
            // plug-in is prepared for; a later --block would replace that maximum.
            const auto range = value();
            const auto colon = range.indexOfChar (':');

            if (colon <= 0)
                throw usageError ("--random-blocks wants MIN:MAX, got " + FactLine::quote (range));

            options.render.randomBlocks = true;
            options.render.minBlock = parseWhole (option, range.substring (0, colon), 1, 65536);
            // MAX is checked against the MIN just parsed, so "512:64" is a usage error.
            options.render.blockSize = parseWhole (option, range.substring (colon + 1), options.render.minBlock, 65536);
        }
        else
        {
            throw usageError ("unknown option " + FactLine::quote (option) + " (see --help)");
        }
    }

    // Checks that depend on the whole command line run after the loop, when every option is known.
    const auto needsOut = options.command == "render" || options.command == "save-state";

    if (needsOut && options.out == juce::File())
        throw usageError (options.command + " needs --out FILE");

    // A render needs something that fixes its length: a MIDI file, note lists, or an explicit
    // --length.
    if (options.command == "render" && options.midiFile == juce::File() && options.noteLists.isEmpty()
        && options.length < 0.0)
        throw usageError ("render needs --midi, --notes or --length");

    return options;
}

//==============================================================================
/** Restores --state-in and --chunk-in, then applies --set, in this order. */
static void prepareInstance (const Options& options, juce::AudioPluginInstance& instance)
{
    // The state file is restored first, then the raw chunk, so a chunk given with both overrides
    // the state file; each restore is reported with the state saved right after it.
    if (options.stateIn != juce::File())
    {
        restoreHostState (instance, readBinaryFile (options.stateIn));
        reportState (saveState (instance), "restored", options.stateIn);
    }

    if (options.chunkIn != juce::File())
    {
        restoreChunk (instance, readBinaryFile (options.chunkIn));
        reportState (saveState (instance), "restored", options.chunkIn);
    }

    // Every --set is resolved before any is applied, so a bad name or value throws before the
    // plug-in changes at all.
    std::vector<ResolvedValue> resolved;

    for (const auto& setting : options.settings)
        resolved.push_back (resolveParameterValue (instance, setting));

    for (const auto& setting : resolved)
        applyParameterValue (setting);
}

// The host's state and the plug-in's own chunk go to separate files, each written only when its
// file was requested.
static void writeStateFiles (const SavedState& state, const juce::File& stateFile, const juce::File& chunkFile)
{
    if (stateFile != juce::File())
    {
        writeBinaryFile (stateFile, state.hostState);
        reportState (state, "saved", stateFile);
    }

    if (chunkFile != juce::File())
    {
        writeBinaryFile (chunkFile, state.chunk);
        reportState (state, "saved_chunk", chunkFile);
    }
}

// The instance is prepared before printing, so the listed values already include --state-in,
// --chunk-in and --set.
static void runInfo (const Options& options, PluginLoader& loader)
{
    auto instance = loader.createInstance (options.render.sampleRate, options.render.blockSize);
    prepareInstance (options, *instance);
    printIdentity (loader, *instance);
    printBuses (*instance);
    printParameters (*instance, "PARAM", options.allParams, options.choices);
    reportState (saveState (*instance), "current");
}

static void runSaveState (const Options& options, PluginLoader& loader)
{
    auto instance = loader.createInstance (options.render.sampleRate, options.render.blockSize);
    prepareInstance (options, *instance);
    writeStateFiles (saveState (*instance), options.out, options.chunkOut);
}

// Normalised values may differ by at most 1e-5 between the two instances; display texts must match
// exactly.
static void runRoundtrip (const Options& options, PluginLoader& loader)
{
    constexpr float tolerance = 1.0e-5f;

    auto first = loader.createInstance (options.render.sampleRate, options.render.blockSize);
    prepareInstance (options, *first);

    // The state is saved once and that same copy is written, reported and restored, so the files
    // hold exactly what the second instance received.
    const auto saved = saveState (*first);
    writeStateFiles (saved, options.stateOut, options.chunkOut);
    reportState (saved, "saved");
    printParameters (*first, "SAVED", options.allParams, false);

    auto second = loader.createInstance (options.render.sampleRate, options.render.blockSize);
    // The second instance gets only the saved host state, not the command-line settings, so every
    // setting has to survive the state itself.
    restoreHostState (*second, saved.hostState);
    const auto restored = saveState (*second);
    reportState (restored, "restored");
    printParameters (*second, "RESTORED", options.allParams, false);

    const auto before = takeSnapshot (*first);
    const auto after = takeSnapshot (*second);
    int mismatches = 0;

    // Parameters are compared position by position up to the shorter list; each differing pair
    // prints a MISMATCH line.
    for (size_t i = 0; i < std::min (before.size(), after.size()); ++i)
    {
        const auto& a = before[i];
        const auto& b = after[i];

        if (a.text == b.text && std::abs (a.value - b.value) <= tolerance)
            continue;

        ++mismatches;
        FactLine ("MISMATCH").integer (a.index).quoted (a.name)
                             .number ("saved", a.value).number ("restored", b.value)
                             .quoted ("saved_text", a.text).quoted ("restored_text", b.text);
    }

    // Each parameter present in one instance only counts as one mismatch: 12 parameters against 10
    // add 2.
    mismatches += (int) (before.size() > after.size() ? before.size() - after.size() : after.size() - before.size());
    // Besides the parameters, the restored instance must save exactly the same chunk bytes as the
    // first one.
    const auto chunkEqual = saved.chunk == restored.chunk;
    const auto ok = mismatches == 0 && chunkEqual;

    FactLine ("ROUNDTRIP").word (ok ? "ok" : "fail")
                          .integer ("params", (juce::int64) before.size())
                          .integer ("mismatches", mismatches)
                          .flag ("chunk_equal", chunkEqual);

    // When the chunks differ the message names the state even if parameters also changed; the
    // parameter message appears only when the chunks match.
    if (! ok)
        throw HostFailure { ExitCode::mismatch, chunkEqual ? "parameters changed in the roundtrip"
                                                           : "the restored instance saves a different state" };
}

static void runRender (const Options& options, PluginLoader& loader)
{
    // A copy, because numFrames is filled in below from the MIDI and the tail.
    auto settings = options.render;
    auto instance = loader.createInstance (settings.sampleRate, settings.blockSize);

    // Printed before prepareInstance, so restore and SET lines follow this line.
    FactLine ("PLUGIN").quoted ("name", loader.getDescription().name)
                       .quoted ("vendor", loader.getDescription().manufacturerName)
                       .quoted ("version", loader.getDescription().version)
                       .integer ("outputs", instance->getMainBusNumOutputChannels())
                       .number ("tail_seconds", instance->getTailLengthSeconds());

    prepareInstance (options, *instance);

    MidiSource midi;

    if (options.midiFile != juce::File())
        midi.addMidiFile (options.midiFile);

    for (const auto& list : options.noteLists)
        midi.addEventList (list);

    // Without --tail the plug-in's own tail is used, clamped to 0..60 seconds so a very long or
    // unending tail cannot stretch the render.
    const auto tail = options.tail >= 0.0 ? options.tail : juce::jlimit (0.0, 60.0, instance->getTailLengthSeconds());
    // --length replaces the MIDI end plus tail entirely: a MIDI end of 4.0 s and a tail of 1.5 s
    // at 48000 Hz give 264000 frames; at least one frame is always rendered.
    const auto seconds = options.length > 0.0 ? options.length : midi.getEndSeconds() + tail;
    settings.numFrames = std::max ((juce::int64) 1, (juce::int64) std::llround (seconds * settings.sampleRate));

    // The frame count must fit an int, so renders too long for that are refused before any audio
    // is produced.
    if (settings.numFrames > (juce::int64) std::numeric_limits<int>::max())
        throw usageError ("the render is too long");

    FactLine ("MIDI").integer ("events", (juce::int64) midi.getEvents().size())
                     .integer ("notes", midi.getNumNotes())
                     .number ("end_seconds", midi.getEndSeconds());

    // Automation is resolved against this prepared instance, and each time is rounded to a frame:
    // 0.5 s at 48000 Hz becomes frame 24000.
    std::vector<AutomationPoint> automation;

    for (const auto& [time, setting] : options.automation)
    {
        const auto resolved = resolveParameterValue (*instance, setting);
        const AutomationPoint point { (juce::int64) std::llround (time * settings.sampleRate), resolved };
        automation.push_back (point);

        FactLine ("AUTOMATE").integer (resolved.parameter->getParameterIndex())
                             .quoted (resolved.parameter->getName (1024))
                             .number (resolved.normalised)
                             .quoted ("text", resolved.parameter->getText (resolved.normalised, 1024))
                             .number ("seconds", time)
                             .integer ("frame", point.frame);
    }

    // The automation list is moved into the render, so it is not used here afterwards.
    const auto result = renderOffline (*instance, settings, midi, std::move (automation));

    FactLine ("RENDER").integer ("frames", settings.numFrames)
                       .number ("seconds", (double) settings.numFrames / settings.sampleRate)
                       .number ("rate", settings.sampleRate, 0)
                       .integer ("channels", result.audio.getNumChannels())
                       .integer ("blocks", result.numBlocks)
                       .integer ("min_block", result.smallestBlock)
                       .integer ("max_block", result.largestBlock)
                       .flag ("random_blocks", settings.randomBlocks)
                       .integer ("seed", settings.seed)
                       .integer ("events_played", result.eventsPlayed)
                       .integer ("events_dropped", result.eventsDropped);

    // The levels are reported and finiteness noted first, but the WAV file and state files are
    // still written, so a faulty output can be inspected before the command fails.
    const auto finite = reportLevels (result.audio, settings.sampleRate, options.threshold);

    writeWavFile (options.out, result.audio, settings.sampleRate, options.bits);
    FactLine ("WROTE").quoted (options.out.getFullPathName())
                      .integer ("frames", result.audio.getNumSamples())
                      .number ("rate", settings.sampleRate, 0)
                      .integer ("channels", result.audio.getNumChannels())
                      .integer ("bits", options.bits)
                      .word ("type", options.bits == 32 ? "float" : "pcm");

    writeStateFiles (saveState (*instance), options.stateOut, options.chunkOut);

    FactLine ("CHECK").flag ("finite", finite);

    // Failing only after every file is written leaves the render on disk for the caller.
    if (! finite)
        throw HostFailure { ExitCode::badOutput, "the plug-in produced NaN or infinite samples" };

}

// A help request anywhere in the arguments prints the usage; with no arguments at all the same
// text comes with exit code 2 instead of 0.
static int run (const juce::StringArray& args, bool hasDisplay)
{
    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h") || args[0] == "help")
    {
        std::cout << usageText;
        return args.isEmpty() ? ExitCode::usage : ExitCode::ok;
    }

    try
    {
        const auto options = parseOptions (args);

        // The display check comes before the bundle is scanned, so an editor run without a display
        // fails quickly with its own exit code.
        if (options.command == "editor")
        {
            // JUCE's window code takes a display for granted and crashes without one.
            if (! hasDisplay)
                throw HostFailure { ExitCode::noDisplay, "the editor needs an X display, and none opens at "
                                                         + juce::String (tools::WindowManagerAtoms::displayName()) + " (set DISPLAY, or run under xvfb-run)" };
            // Started before the PluginLoader below creates any plug-in, as nameHostTimerThread
            // requires.
            nameHostTimerThread();
        }

        // Built only after all options parsed, so usage errors are reported without loading the
        // bundle.
        PluginLoader loader (options.bundle, options.pluginName);

        // The editor gets prepareInstance as a callback because it creates its instances itself;
        // the callback refers to options, which outlives runEditor.
        if (options.command == "info")             runInfo (options, loader);
        else if (options.command == "save-state")  runSaveState (options, loader);
        else if (options.command == "roundtrip")   runRoundtrip (options, loader);
        else if (options.command == "editor")      runEditor (options.editor, loader, [&options] (auto& i) { prepareInstance (options, i); });
        else                                       runRender (options, loader);

        FactLine ("RESULT").word ("ok");
        return ExitCode::ok;
    }
    catch (const HostFailure& failure)
    {
        // Every HostFailure ends the run as a single RESULT fail line carrying the code and
        // message, and that code becomes the exit status.
        FactLine ("RESULT").word ("fail").integer ("code", failure.exitCode).quoted ("msg", failure.message);
        return failure.exitCode;
    }
}

} // namespace tessavine::host

// The process exit status is whatever run returns, 0 on success or one of the ExitCode values.
int main (int argc, char* argv[])
{
    // Before JUCE connects to the display, which it may do while it initialises.
    std::optional<tessavine::tools::WindowManagerAtoms> atoms;

    // Only the first argument is checked, so the window-manager connection is made only for the
    // editor command; the other commands never use a display.
    if (argc > 1 && std::string_view (argv[1]) == "editor")
        atoms.emplace();

    // Kept until main returns, so JUCE and the loaded plug-in modules stay initialised for the
    // whole run.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    // The program name is skipped, so args[0] is the command, as parseOptions expects.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // hasDisplay is true only when the editor command created the atoms and they report an open
    // display.
    return tessavine::host::run (args, atoms && atoms->hasDisplay());
}
