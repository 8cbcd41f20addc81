// The natives as the page calls them: arguments as the JSON text of the page's call, the
// reference answers of a fresh instance, the tuning, degree, library, generator and preset
// natives, the wavetable frame preview, and a table that gives every native bad arguments.

#include "NativeTestRig.h"

#include "common/ExternalInput.h"
#include "common/JsonTextWriter.h"
#include "synth/WavetableBanks.h"
#include "tuning/TuningLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace tessavine::test
{
namespace
{
// The natives in the exact order the natives vector holds them. The test compares index by index,
// so adding or moving a native means editing this list at the same position.
constexpr const char* registrationOrder[] = {
    "getTuningIntervals", "setTuningIntervals", "getTuningName", "setSingleInterval",
    "setTonicNote", "getTonicNote", "setTemperamentPreset", "getTemperamentPreset",
    "loadScalaFile", "saveScalaFile", "loadKBMFile", "saveKBMFile",
    "generateEDO", "generateHarmonicSeries", "generateRank2", "applyGeneratedScale",
    "getEmbeddedTuningList", "getEmbeddedTuningCategories", "loadEmbeddedTuning",
    "getEnabledIntervals", "setIntervalEnabled", "resetEnabledIntervals",
    "getWavetableFrameForPosition", "exportTuningHTML", "randomizeParameters",
    "getPresetList", "getPresetCategories", "loadPreset", "savePreset", "deletePreset",
    "renamePreset", "loadNextPreset", "loadPrevPreset", "getCurrentPresetName",
};

// What getTuningIntervals answers for a fresh instance: thirteen values from 0 to 1200, each with
// six decimals, as JSON array text.
constexpr const char* justIntonation =
    "[0.000000,111.730000,203.910000,315.640000,386.310000,498.040000,582.510000,701.960000,"
    "813.690000,884.360000,996.090000,1088.270000,1200.000000]";

// gtest builds a new fixture for each test, so every test gets its own rig, processor and
// temporary home, and presets saved in one test never reach another.
class NativeFunctionsTest : public ::testing::Test
{
protected:
    NativeRig rig;

    // Each helper goes through rig.call, which expects exactly one synchronous answer. They
    // compare the answer's text, so a change in number formatting shows up as a failure.
    juce::String intervals()    { return rig.call ("getTuningIntervals").toString(); }
    juce::String enabled()      { return rig.call ("getEnabledIntervals").toString(); }
    juce::String scaleName()    { return rig.call ("getTuningName").toString(); }

    /** Everything a refused call must leave as it was. */
    juce::String tuningState()
    {
        // Joins the five readable tuning values with '|', so one string comparison shows whether a
        // refused call changed any of them.
        return intervals() + "|" + scaleName() + "|" + enabled() + "|" + rig.call ("getTonicNote").toString()
             + "|" + rig.call ("getTemperamentPreset").toString();
    }
};

TEST_F (NativeFunctionsTest, AreRegisteredInOrder)
{
    // ASSERT stops the test on a size mismatch, so the loop below never reads past the end of
    // registrationOrder.
    ASSERT_EQ (rig.natives.size(), std::size (registrationOrder));

    for (size_t i = 0; i < rig.natives.size(); ++i)
        EXPECT_EQ (rig.natives[i].name.toString(), registrationOrder[i]) << i;
}

TEST_F (NativeFunctionsTest, FreshInstanceAnswers)
{
    EXPECT_EQ (intervals(), justIntonation);
    EXPECT_EQ (scaleName(), "Just Intonation");
    EXPECT_EQ (rig.call ("getTonicNote"), juce::var (0));
    EXPECT_EQ (rig.call ("getTemperamentPreset"), juce::var (8));
    EXPECT_EQ (enabled(), "[true,true,true,true,true,true,true,true,true,true,true,true]");
    EXPECT_EQ (rig.call ("getCurrentPresetName"), juce::var ("Init"));
}

TEST_F (NativeFunctionsTest, TonicIsClampedAndTruncated)
{
    struct Case { const char* args; int tonic; };
    // The first argument is converted by the variant's rules, then truncated and clamped into
    // 0..11. For example, 4.9 gives 4, "3.9 semitones" gives 3, true gives 1, null gives 0, and
    // values beyond any integer range go to the nearest end. Extra arguments are ignored.
    const Case cases[] = {
        { "[15]", 11 }, { "[-2]", 0 }, { "[4.9]", 4 }, { "[\"7\"]", 7 }, { "[\"3.9 semitones\"]", 3 },
        { "[true]", 1 }, { "[null]", 0 }, { "[1e300]", 11 }, { "[-1e300]", 0 },
        { "[100000000000000000000]", 11 }, { "[-99999999999999999999.5]", 0 },  // as a browser writes 1e20
        { "[\"99999999999999999999\"]", 11 }, { "[\"-99999999999999999999\"]", 0 }, { "[5, 9, 10]", 5 },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (rig.call ("setTonicNote", c.args), juce::var (true)) << c.args;
        EXPECT_EQ (rig.call ("getTonicNote"), juce::var (c.tonic)) << c.args;
    }

    // With no argument the call is refused, and the tonic keeps the 5 left by the last case.
    EXPECT_EQ (rig.call ("setTonicNote"), juce::var (false));
    EXPECT_EQ (rig.call ("getTonicNote"), juce::var (5));
}

TEST_F (NativeFunctionsTest, SingleIntervals)
{
    // A missing value is refused, and so is 1e400, which the JSON reader turns into infinity.
    // Neither touches any tuning value.
    const auto before = tuningState();
    EXPECT_EQ (rig.call ("setSingleInterval", "[3]"), juce::var (false));
    EXPECT_EQ (rig.call ("setSingleInterval", "[3, 1e400]"), juce::var (false));
    EXPECT_EQ (tuningState(), before);

    // A string whose exponent overflows is refused in the same way.
    EXPECT_EQ (rig.call ("setSingleInterval", "[3, \"1e99999999999\"]"), juce::var (false));
    EXPECT_EQ (tuningState(), before);

    // The exponent's many leading zeros still mean 2, so this sets 320.5. A huge negative exponent
    // underflows to 0 and is accepted rather than refused.
    EXPECT_EQ (rig.call ("setSingleInterval", "[3, \"3.205e0000000000002\"]"), juce::var (true));
    EXPECT_TRUE (intervals().contains (",320.500000,"));
    EXPECT_EQ (rig.call ("setSingleInterval", "[3, \"1e-99999999999\"]"), juce::var (true));
    EXPECT_TRUE (intervals().contains (",0.000000,")) << intervals();

    EXPECT_EQ (rig.call ("setSingleInterval", "[3, 320.5]"), juce::var (true));
    EXPECT_TRUE (intervals().contains (",320.500000,"));

    const auto changed = intervals();
    // An index past the last degree is answered true but changes nothing.
    EXPECT_EQ (rig.call ("setSingleInterval", "[99, 5]"), juce::var (true));
    EXPECT_EQ (intervals(), changed);
}

TEST_F (NativeFunctionsTest, ScalesFromJson)
{
    // The argument is the scale as JSON text inside a string. The result gets a leading 0, the
    // name Custom and one enabled flag per value given: three values give four intervals and three
    // flags.
    EXPECT_EQ (rig.call ("setTuningIntervals", "[\"[100,200,1200]\"]"), juce::var (true));
    EXPECT_EQ (intervals(), "[0.000000,100.000000,200.000000,1200.000000]");
    EXPECT_EQ (scaleName(), "Custom");
    EXPECT_EQ (enabled(), "[true,true,true]");

    // Entries take the variant's conversion.
    EXPECT_EQ (rig.call ("setTuningIntervals", "[\"[\\\"250\\\", true, null, 1200]\"]"), juce::var (true));
    // Traced: "250" gives 250, true gives 1 and null gives 0, each printed with six decimals after
    // the leading 0.
    EXPECT_EQ (intervals(), "[0.000000,250.000000,1.000000,0.000000,1200.000000]");

    const auto before = tuningState();
    // Each text must be refused by both natives that take scale text. The list covers non-arrays,
    // overflowing numbers, nesting 100000 levels deep, trailing text and syntax that only lenient
    // parsers accept.
    const juce::String refused[] = {
        "{}", "100", "not json", "\"[1,2]\"", "[1e400, 1200]", "[100, \"1e999\", 1200]", "[100, -1e400]",
        juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000),
        // Only one complete strict JSON text is a scale: nothing may follow it but white space.
        "[1]x", "[700,1200] [1]", "[1,]", "[100]garbage", "[100,,1200]", "[100 1200]", "[0100, 1200]",
        "['100', 1200]", "[100, 1200] // comment", "\v[100, 1200]", "[100, 1200]\f", "[NaN]", "[\"1\t2\"]",
        // A single-quoted string hid brackets and digits from a check of double-quoted ones only.
        "['\"'," + juce::String::repeatedString ("[", 100000),
        "['\"'],[99999999999999999999999]",
    };

    for (auto& text : refused)
    {
        // substring keeps failure messages short for the 200000-character entries.
        EXPECT_EQ (rig.start ("setTuningIntervals", { text })->value, juce::var (false)) << text.substring (0, 40);
        EXPECT_EQ (rig.start ("applyGeneratedScale", { text, "x" })->value, juce::var (false)) << text.substring (0, 40);
    }

    // Missing arguments are refused; applyGeneratedScale needs a name as well as the scale text.
    EXPECT_EQ (rig.call ("setTuningIntervals"), juce::var (false));
    EXPECT_EQ (rig.call ("applyGeneratedScale", "[\"[100,1200]\"]"), juce::var (false));
    // None of the refused calls above changed the state taken before them.
    EXPECT_EQ (tuningState(), before);

    // Whole numbers beyond an int64 are read as the doubles a browser writes with all their digits.
    EXPECT_EQ (rig.call ("setTuningIntervals", "[\"[100, 99999999999999999999]\"]"), juce::var (true));
    // Fixed notation with six decimals prints every digit of 1e20.
    EXPECT_EQ (intervals(), "[0.000000,100.000000,100000000000000000000.000000]");
    EXPECT_EQ (rig.call ("setTuningIntervals", "[\"[100, 1200]\"]"), juce::var (true));
    EXPECT_EQ (scaleName(), "Custom");

    // An empty list is accepted: the engine puts the 0 in front.
    EXPECT_EQ (rig.call ("setTuningIntervals", "[\"[]\"]"), juce::var (true));
    EXPECT_EQ (intervals(), "[0.000000]");
}

TEST_F (NativeFunctionsTest, TemperamentKeepsTheChoiceOfDegreesWhenTheCountStays)
{
    // Degree 3 is switched off, then the temperament changes to 9 while the degree count stays the
    // same, and the off flag survives the change.
    EXPECT_EQ (rig.call ("setIntervalEnabled", "[3, false]"), juce::var (true));
    EXPECT_EQ (rig.call ("setTemperamentPreset", "[9]"), juce::var (true));
    EXPECT_EQ (rig.call ("getTemperamentPreset"), juce::var (9));
    EXPECT_EQ (enabled(), "[true,true,true,false,true,true,true,true,true,true,true,true]");

    // The parameter still reads 8, the fresh value, while the native reports 9.
    auto* parameter = rig.processor->getParameterTree().getParameter ("tuning_temperamentPreset");
    EXPECT_EQ (juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())), 8);

    // 42 is answered true, yet after the refused empty call the native still reports 9, so 42 did
    // not replace the choice.
    EXPECT_EQ (rig.call ("setTemperamentPreset", "[42]"), juce::var (true));
    EXPECT_EQ (rig.call ("setTemperamentPreset"), juce::var (false));
    EXPECT_EQ (rig.call ("getTemperamentPreset"), juce::var (9));
}

TEST_F (NativeFunctionsTest, EnabledDegrees)
{
    // Indices outside the list, 40 and -1, are accepted and ignored, and the number 0 counts as
    // false. A missing flag is refused, so only degrees 0 and 3 end up off.
    EXPECT_EQ (rig.call ("setIntervalEnabled", "[3, false]"), juce::var (true));
    EXPECT_EQ (rig.call ("setIntervalEnabled", "[0, 0]"), juce::var (true));
    EXPECT_EQ (rig.call ("setIntervalEnabled", "[40, false]"), juce::var (true));
    EXPECT_EQ (rig.call ("setIntervalEnabled", "[-1, false]"), juce::var (true));
    EXPECT_EQ (rig.call ("setIntervalEnabled", "[5]"), juce::var (false));
    EXPECT_EQ (enabled(), "[false,true,true,false,true,true,true,true,true,true,true,true]");

    // Extra arguments are ignored, and every degree is switched back on.
    EXPECT_EQ (rig.call ("resetEnabledIntervals", "[1, 2]"), juce::var (true));
    EXPECT_EQ (enabled(), "[true,true,true,true,true,true,true,true,true,true,true,true]");
}

//==============================================================================
juce::String expectedFrame (int bank, int frame)
{
    // The expected preview is built straight from the bank data: every eighth sample of the frame,
    // with four decimals. The test below expects 256 of them.
    const auto* samples = WavetableBanks::getBank (bank) + WavetableBanks::frameOffset (0, frame);
    std::vector<juce::String> values;
    juce::StringArray texts;

    for (int i = 0; i < WavetableBanks::frameSize; i += 8)
        texts.add (formatJsonNumber ((double) samples[i], 4));

    return "[" + texts.joinIntoString (",") + "]";
}

TEST_F (NativeFunctionsTest, FramePreviewCorners)
{
    struct Case { juce::Array<juce::var> args; int bank, frame; };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // The bank is truncated and clamped to 0..19, so 19.9 gives 19 and NaN gives 0. The position
    // is clamped to 0..1 and lands on frame position × 255, truncated: 0.5 gives 127, 0.999 gives
    // 254, 0.25 gives 63, and 1.5 gives 255.
    const Case cases[] = {
        { { 25, 1.5 }, 19, 255 },
        { { -1, -0.2 }, 0, 0 },
        { { 0, 0.5 }, 0, 127 },
        { { 19.9, 0.999 }, 19, 254 },
        { { nan, nan }, 0, 0 },
        { { 1.0e300, inf }, 19, 255 },
        { { -inf, 1.0e300 }, 0, 255 },
        { { (juce::int64) 1 << 40, -inf }, 19, 0 },
        { { "3", "0.25" }, 3, 63 },
        { { 0, 0.5, "extra" }, 0, 127 },
    };

    for (auto& c : cases)
    {
        const auto record = rig.start ("getWavetableFrameForPosition", c.args);
        // This native answers before start returns, exactly once.
        ASSERT_EQ (record->count, 1);
        const auto text = record->value.toString();
        EXPECT_EQ (text, expectedFrame (c.bank, c.frame)) << juce::JSON::toString (c.args, true);

        const auto parsed = juce::JSON::parse (text);
        // The text must also parse as JSON with one value per preview sample.
        ASSERT_EQ (parsed.size(), 256);
    }

    const auto text = rig.call ("getWavetableFrameForPosition", "[2, 0.75]").toString();
    // Every number keeps exactly four digits after the point, so trailing zeros are not trimmed.
    for (auto& number : juce::StringArray::fromTokens (text.removeCharacters ("[]"), ",", {}))
        EXPECT_EQ (number.fromFirstOccurrenceOf (".", false, false).length(), 4) << number;

    // A missing position still gets one answer, but it is void rather than an array.
    EXPECT_TRUE (rig.call ("getWavetableFrameForPosition", "[2]").isVoid());
}

//==============================================================================
TEST_F (NativeFunctionsTest, Generators)
{
    // The expected 12-EDO list: 0 to 1200 in steps of 100, six decimals each.
    juce::StringArray edo;
    for (int i = 0; i <= 12; ++i)
        edo.add (juce::String (i * 100) + ".000000");

    EXPECT_EQ (rig.call ("generateEDO", "[12, 1200]"), juce::var ("[" + edo.joinIntoString (",") + "]"));
    // One division gives the same list as two would, with 600 = 1200 / 2 as its middle value.
    EXPECT_EQ (rig.call ("generateEDO", "[1, 1200]"), juce::var ("[0.000000,600.000000,1200.000000]"));
    // A missing argument gets a void answer, not false; the same holds for the other generators
    // below.
    EXPECT_TRUE (rig.call ("generateEDO", "[12]").isVoid());
    // Harmonics 1 to 4, reduced into the octave, leave 0 and 3/2, which is about 701.955 cents,
    // followed by the closing 1200.
    EXPECT_EQ (rig.call ("generateHarmonicSeries", "[1, 4]"), juce::var ("[0.000000,701.955001,1200.000000]"));
    EXPECT_TRUE (rig.call ("generateHarmonicSeries", "[1]").isVoid());
    // A 700-cent generator over a 1200-cent period with 12 notes gives the 12-EDO values, because
    // multiples of 700 taken modulo 1200 reach every multiple of 100.
    EXPECT_EQ (rig.call ("generateRank2", "[700, 1200, 12]"), juce::var ("[" + edo.joinIntoString (",") + "]"));
    EXPECT_TRUE (rig.call ("generateRank2", "[700, 1200]").isVoid());

    // Generators change nothing; their answer applied installs the scale.
    const auto before = tuningState();
    // The generator only returns list text. Nothing is installed until applyGeneratedScale gets
    // that text and a name.
    const auto list = rig.call ("generateEDO", "[12, 1200]");
    EXPECT_EQ (tuningState(), before);

    EXPECT_EQ (rig.start ("applyGeneratedScale", { list, "12-EDO" })->value, juce::var (true));
    EXPECT_EQ (scaleName(), "12-EDO");
    // The applied scale reads back exactly as the generator's text.
    EXPECT_EQ (intervals(), list.toString());

    // Out-of-range and non-finite arguments are clamped by the generators.
    for (auto* args : { "[1e300, -1e300]", "[-5, 1e400]", "[\"x\", null]" })
        EXPECT_TRUE (juce::JSON::parse (rig.call ("generateEDO", args).toString()).isArray()) << args;

    for (auto* args : { "[1e400, -1e400, 1e300]", "[null, null, null]", "[-1, 0, -99999999999]" })
        EXPECT_TRUE (juce::JSON::parse (rig.call ("generateRank2", args).toString()).isArray()) << args;

    EXPECT_TRUE (juce::JSON::parse (rig.call ("generateHarmonicSeries", "[1e300, -1e300]").toString()).isArray());
}

TEST_F (NativeFunctionsTest, Library)
{
    // There are 24 embedded tunings. The first record shows the field order: id, name, category,
    // noteCount.
    const auto list = juce::JSON::parse (rig.call ("getEmbeddedTuningList").toString());
    ASSERT_EQ (list.size(), 24);
    EXPECT_TRUE (rig.call ("getEmbeddedTuningList").toString().startsWith (
        "[{\"id\":\"historical/young1799\",\"name\":\"Young 1799\",\"category\":\"Historical\",\"noteCount\":12},"));

    for (int i = 0; i < list.size(); ++i)
    {
        const auto id = list[i]["id"].toString();
        // noteCount differs from tuning to tuning; two entries are pinned here.
        if (id == "just/partch43")
        {
            EXPECT_EQ (list[i]["noteCount"], juce::var (41));
        }
        else if (id == "nonoctave/bohlenpierceET")
        {
            EXPECT_EQ (list[i]["noteCount"], juce::var (13));
        }
    }

    EXPECT_EQ (rig.call ("getEmbeddedTuningCategories"),
               juce::var ("[\"Historical\",\"Just Intonation\",\"Equal Divisions\",\"Non-Octave\",\"World\"]"));

    // Loading replaces the intervals and the name and gives one enabled flag per degree, five
    // here. The temperament preset stays at 8.
    EXPECT_EQ (rig.call ("loadEmbeddedTuning", "[\"world/slendro\"]"), juce::var (true));
    EXPECT_EQ (intervals(), "[0.000000,240.000000,480.000000,720.000000,960.000000,1200.000000]");
    EXPECT_EQ (scaleName(), "Gamelan Slendro");
    EXPECT_EQ (enabled(), "[true,true,true,true,true]");
    EXPECT_EQ (rig.call ("getTemperamentPreset"), juce::var (8));

    const auto before = tuningState();
    // Ids must match exactly. A change of case, a trailing space, a missing id or a non-string is
    // refused with no state change.
    for (auto* args : { "[\"World/Slendro\"]", "[\"world/slendro \"]", "[]", "[null]", "[17]" })
        EXPECT_EQ (rig.call ("loadEmbeddedTuning", args), juce::var (false)) << args;
    EXPECT_EQ (tuningState(), before);

    // Loading the same tuning again keeps the degree choice: degree 4 stays off across the second
    // load.
    EXPECT_EQ (rig.call ("loadEmbeddedTuning", "[\"edo/17\"]"), juce::var (true));
    rig.call ("setIntervalEnabled", "[4, false]");
    EXPECT_EQ (rig.call ("loadEmbeddedTuning", "[\"edo/17\"]"), juce::var (true));
    EXPECT_TRUE (enabled().startsWith ("[true,true,true,true,false,true"));
}

//==============================================================================
juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;
    // Names come out in the object's stored order, so the comparison below also checks field
    // order. A non-object gives an empty list.
    if (auto* dynamicObject = object.getDynamicObject())
        for (auto& property : dynamicObject->getProperties())
            names.add (property.name.toString());
    return names;
}

TEST_F (NativeFunctionsTest, PresetRecordsAndCategories)
{
    const auto text = rig.call ("getPresetList").toString();
    // There are twelve factory records, each with isFactory 1, listed before any user preset.
    EXPECT_TRUE (text.startsWith ("[{\"name\":\"Init\",\"category\":\"Classic Pads\",\"isFactory\":1},"));
    const auto list = juce::JSON::parse (text);
    ASSERT_EQ (list.size(), 12);

    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ (memberNames (list[i]), juce::StringArray ({ "name", "category", "isFactory" }));

    // All comes first, then the remaining categories in alphabetical order.
    EXPECT_EQ (rig.call ("getPresetCategories"),
               juce::var ("[{\"name\":\"All\"},{\"name\":\"Ambient\"},{\"name\":\"Cinematic\"},"
                          "{\"name\":\"Classic Pads\"},{\"name\":\"Drones\"},{\"name\":\"Experimental\"}]"));

    // Names with quotes, backslashes and control characters keep the list valid JSON.
    const juce::String awkward[] = { "Say \"hi\"", juce::String (juce::CharPointer_UTF8 ("<b>&amp; \xc3\xa4")), "two\nlines", "tab\there", "bell\x07" };
    // Each awkward name is saved under Drones. The list must still parse and show each name
    // exactly as given.
    for (auto& name : awkward)
        EXPECT_EQ (rig.start ("savePreset", { name, "Drones" })->value, juce::var (true)) << name;

    const auto withUser = juce::JSON::parse (rig.call ("getPresetList").toString());
    ASSERT_EQ (withUser.size(), 12 + (int) std::size (awkward));
    juce::StringArray listed;
    // Entries from index 12 on are the user presets, since the factory ones come first.
    for (int i = 12; i < withUser.size(); ++i)
    {
        listed.add (withUser[i]["name"].toString());
        EXPECT_EQ (withUser[i]["isFactory"], juce::var (0));
    }
    for (auto& name : awkward)
        EXPECT_TRUE (listed.contains (name)) << name;
}

TEST_F (NativeFunctionsTest, EscapedNamesBecomeUtf8FileNames)
{
    // JUCE's parser wrote each half of an escaped pair as its own three bytes (CESU-8), and
    // an unpaired one as bytes that are no UTF-8 at all.
    EXPECT_EQ (rig.call ("savePreset", R"(["\ud83c\udfb9 pad", "User"])"), juce::var (true));
    EXPECT_EQ (rig.call ("savePreset", R"(["\ud800 lone", "User"])"), juce::var (true));

    std::vector<std::string> fileNames;
    for (const auto& entry : juce::RangedDirectoryIterator (PresetManager::getPresetsDirectory(), false, "*.xml"))
        fileNames.push_back (entry.getFile().getFileName().toStdString());
    // Sorting makes the comparison independent of the order the directory lists its files in.
    std::sort (fileNames.begin(), fileNames.end());

    EXPECT_EQ (fileNames, (std::vector<std::string> { "\xef\xbf\xbd lone.xml", "\xf0\x9f\x8e\xb9 pad.xml" }));

    const auto list = rig.call ("getPresetList").toString();
    // The list text itself must be well-formed UTF-8, and it must hold the escaped pair as the
    // single code point the pair encodes.
    EXPECT_TRUE (ExternalInput::isWellFormedUtf8 (list.toRawUTF8(), std::strlen (list.toRawUTF8())));
    EXPECT_TRUE (list.contains (juce::String::charToString (0x1f3b9) + " pad"));
}

TEST_F (NativeFunctionsTest, LoadSaveRenameDelete)
{
    // Deep Space loads with 1 or true as the second argument. With 0 or 0.5 it is refused.
    EXPECT_EQ (rig.call ("loadPreset", "[\"Deep Space\", 1]"), juce::var (true));
    EXPECT_EQ (rig.call ("getCurrentPresetName"), juce::var ("Deep Space"));
    EXPECT_EQ (rig.call ("loadPreset", "[\"Deep Space\", true]"), juce::var (true));
    EXPECT_EQ (rig.call ("loadPreset", "[\"Deep Space\", 0]"), juce::var (false));
    EXPECT_EQ (rig.call ("loadPreset", "[\"Deep Space\", 0.5]"), juce::var (false));

    // Each of these natives needs a second argument. With only one they refuse, and no file is
    // written.
    for (auto* native : { "loadPreset", "savePreset", "renamePreset" })
        EXPECT_EQ (rig.call (native, "[\"Mine\"]"), juce::var (false)) << native;
    EXPECT_EQ (rig.call ("deletePreset"), juce::var (false));
    EXPECT_FALSE (PresetManager::getPresetsDirectory().getChildFile ("Mine.xml").exists());

    EXPECT_EQ (rig.call ("savePreset", "[\"Mine\", \"Drones\"]"), juce::var (true));
    // Empty names and names with a path part are refused.
    EXPECT_EQ (rig.call ("savePreset", "[\"\", \"Drones\"]"), juce::var (false));
    EXPECT_EQ (rig.call ("savePreset", "[\"../escape\", \"Drones\"]"), juce::var (false));
    EXPECT_EQ (rig.call ("renamePreset", "[\"Mine\", \"Yours\"]"), juce::var (true));
    EXPECT_EQ (rig.call ("loadPreset", "[\"Yours\", 0]"), juce::var (true));
    // A factory preset cannot be deleted.
    EXPECT_EQ (rig.call ("deletePreset", "[\"Deep Space\"]"), juce::var (false));

    // Deleting the current user preset empties the name; next then starts from entry 0.
    EXPECT_EQ (rig.call ("deletePreset", "[\"Yours\"]"), juce::var (true));
    EXPECT_EQ (rig.call ("getCurrentPresetName"), juce::var (""));
    EXPECT_EQ (rig.call ("loadNextPreset"), juce::var ("Deep Space"));
}

TEST_F (NativeFunctionsTest, NextAndPrevious)
{
    const auto list = juce::JSON::parse (rig.call ("getPresetList").toString());
    const auto lastName = list[list.size() - 1]["name"];

    // From Init, the first entry, previous wraps to the last entry and next wraps back to it. Any
    // argument is ignored.
    EXPECT_EQ (rig.call ("loadPrevPreset", "[\"ignored\"]"), lastName);
    EXPECT_EQ (rig.call ("loadNextPreset"), juce::var ("Init"));
    EXPECT_EQ (rig.call ("loadNextPreset"), juce::var ("Deep Space"));

    // An entry that is listed but cannot be loaded is stepped over, both ways.
    rig.call ("loadPreset", juce::JSON::toString (juce::Array<juce::var> { lastName, 1 }));
    // This file holds only a name, so it is listed but fails to load. Stepping from the last entry
    // passes over it in both directions.
    PresetManager::getPresetsDirectory().getChildFile ("Broken.xml").replaceWithText ("<TessavinePreset name=\"Broken\"/>");
    EXPECT_EQ (juce::JSON::parse (rig.call ("getPresetList").toString()).size(), list.size() + 1);
    EXPECT_EQ (rig.call ("loadNextPreset"), juce::var ("Init"));
    EXPECT_EQ (rig.call ("loadPrevPreset"), lastName);
    EXPECT_EQ (rig.call ("getCurrentPresetName"), lastName);
}

//==============================================================================
// Every native, every kind of bad call: one answer each, nothing thrown or crashed.
TEST_F (NativeFunctionsTest, EveryNativeAnswersExactlyOnceWhateverItIsGiven)
{
    StubZenity dialog;    // dialog natives meet a stub that cancels
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    auto* object = new juce::DynamicObject();
    object->setProperty ("a", 1);
    const juce::var anObject (object);

    // Thirteen argument sets, each checked against every native. They cover no arguments, too
    // many, wrong types, nulls, objects and arrays, non-finite and huge numbers, edge doubles,
    // numeric strings that overflow or underflow, and odd values such as a memory block and
    // undefined.
    const std::vector<juce::Array<juce::var>> argumentSets = {
        {},
        { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 },
        { "x", "y", "z", "w" },
        { juce::var(), juce::var(), juce::var() },
        { anObject, juce::Array<juce::var> { 1, 2 }, true, false },
        { nan, nan, nan, nan },
        { inf, -inf, inf, -inf },
        { 1.0e300, -1.0e300, (juce::int64) 1 << 62, -((juce::int64) 1 << 62) },
        { std::numeric_limits<double>::lowest(), std::numeric_limits<double>::denorm_min(), -0.0, 2147483648.0 },
        { "1e400", "-99999999999999999999", "nan", "inf" },
        { "-2147483648", "1e99999999999", "-1e-99999999999", "4294967296" },
        { "-6442450944", "-.5e+0000000000000000001", "yes", " 12abc" },
        { juce::var (juce::MemoryBlock (8)), juce::var::undefined(), "", " " },
    };

    for (auto& native : rig.natives)
    {
        for (auto& args : argumentSets)
        {
            const auto name = native.name.toString();
            const auto record = rig.start (name, args);

            // File natives and the HTML export run a dialog whose answer arrives later through the
            // message loop. The loop is pumped until the first answer comes, then a while longer
            // so that a second answer would show.
            if (name.endsWith ("File") || name == "exportTuningHTML")
                NativeRig::waitForAnswer (*record);

            EXPECT_EQ (record->count, 1) << name << " " << juce::JSON::toString (args, true);
        }
    }

    // The page's own JSON can carry 1e400 (read as infinity) and huge integers.
    for (auto& native : rig.natives)
    {
        const auto name = native.name.toString();
        // Dialog natives are skipped here, because their answer comes only later and this loop
        // checks the count at once.
        if (name.endsWith ("File") || name == "exportTuningHTML")
            continue;

        // The text goes through startJson, so the JSON reader the page's calls use must handle
        // 1e400, an underflowing exponent and an escaped control character.
        const auto record = rig.startJson (name, "[1e400, -1e400, 1e-999999999, \"\\u0001\"]");
        EXPECT_EQ (record->count, 1) << name;
    }
}

} // namespace
} // namespace tessavine::test
