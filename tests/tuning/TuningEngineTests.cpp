/*
 * Drives the tuning engine only through its public setters and getters. The tests cover the plain
 * 12-TET table a new engine starts with, the just-intonation temperament the processor selects,
 * custom scales and their tonic rotation, scalar settings with their clamps, and keyboard
 * mappings. Helpers compute expected equal-tempered pitches and compare interval lists, with NaN
 * entries matched by NaN. Most tests build a fresh engine, change one thing, then read note
 * frequencies, interval lists or the table version, which moves whenever the note table is
 * rebuilt.
 */
#include <gtest/gtest.h>

#include "tuning/TuningEngine.h"

#include <climits>
#include <functional>
#include <cmath>
#include <limits>

using namespace tessavine;

namespace
{
// Absolute tolerance for pitches near the middle of the keyboard; whole-table checks use a
// relative one instead.
constexpr double hzTolerance = 1e-9;
constexpr double nanValue = std::numeric_limits<double>::quiet_NaN();
constexpr double infValue = std::numeric_limits<double>::infinity();

// 12-TET with note 69 at the master tune. The stretch multiplies every semitone's exponent: at
// 1.25, note 81 is 440 * 2^(12 * 1.25 / 12) = 440 * 2^1.25 ≈ 1046.50 Hz.
double equalTempered (int note, double master = 440.0, double stretch = 1.0)
{
    return master * std::pow (2.0, (note - 69) * stretch / 12.0);
}

// Thirteen entries, 0 to 1200 in 100-cent steps: 12 degrees plus the period.
std::vector<double> twelveTet()
{
    std::vector<double> list;

    for (int i = 0; i <= 12; ++i)
        list.push_back (100.0 * i);

    return list;
}

// The tolerance is relative to each expected pitch, so high notes are held to the same precision
// as low ones.
void expectPlainTable (const TuningEngine& engine, double master = 440.0, double stretch = 1.0)
{
    for (int n = 0; n < TuningEngine::numNotes; ++n)
        EXPECT_NEAR (engine.getNoteFrequency (n), equalTempered (n, master, stretch), 1e-9 * equalTempered (n, master, stretch)) << "note " << n;
}

// Requires every key to give a finite pitch above zero, with no NaN, infinity or zero.
void expectUsableTable (const TuningEngine& engine)
{
    for (int n = 0; n < TuningEngine::numNotes; ++n)
    {
        const auto hz = engine.getNoteFrequency (n);
        EXPECT_TRUE (std::isfinite (hz) && hz > 0.0) << "note " << n << " gives " << hz;
    }
}

// NaN never equals itself, so an expected NaN only asks for a NaN. A tolerance of 0 asks for exact
// equality, under which -0.0 and 0.0 match.
void expectListsEqual (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 0.0)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (std::isnan (expected[i]))
            EXPECT_TRUE (std::isnan (actual[i])) << "entry " << i;
        else if (tolerance == 0.0)
            EXPECT_EQ (actual[i], expected[i]) << "entry " << i;
        else
            EXPECT_NEAR (actual[i], expected[i], tolerance) << "entry " << i;
    }
}

/** The engine as the processor leaves it after construction. */
struct JustIntonationEngine : public ::testing::Test
{
    // defaultTemperamentIndex selects row 8, "Just Intonation", as ReportsRowEight checks.
    JustIntonationEngine() { engine.setTemperament (defaultTemperamentIndex); }
    TuningEngine engine;
};
} // namespace

//==============================================================================
TEST (TuningEngine, NewEngineIsPlainTwelveTetAt440)
{
    TuningEngine engine;

    EXPECT_DOUBLE_EQ (engine.getNoteFrequency (69), 440.0);
    // Middle C is nine semitones below A4: 440 * 2^(-9/12) ≈ 261.6256 Hz.
    EXPECT_NEAR (engine.getNoteFrequency (60), 261.6255653005986, hzTolerance);
    EXPECT_EQ (engine.getScaleName(), "12-TET Standard");
    expectListsEqual (engine.getIntervals(), twelveTet());
    EXPECT_EQ (engine.getDegreeCount(), 12);
    EXPECT_EQ (engine.getTonic(), 0);
    EXPECT_EQ (engine.getTemperamentIndex(), 0);
    EXPECT_FALSE (engine.isCustomScaleEnabled());
    EXPECT_DOUBLE_EQ (engine.getMasterTuneHz(), 440.0);
    EXPECT_FLOAT_EQ (engine.getOctaveStretch(), 1.0f);
    EXPECT_FLOAT_EQ (engine.getPitchBendRange(), 2.0f);
    expectPlainTable (engine);

    // A new engine's mapping is off and holds the identity 12-key layout from middle 60 and
    // reference 69.
    const auto mapping = engine.getKeyboardMapping();
    EXPECT_FALSE (mapping.mappingEnabled);
    EXPECT_EQ (mapping.mapSize, 12);
    EXPECT_EQ (mapping.formalOctave, 12);
    EXPECT_EQ (mapping.firstNote, 0);
    EXPECT_EQ (mapping.lastNote, 127);
    EXPECT_EQ (mapping.middleNote, 60);
    EXPECT_EQ (mapping.referenceNote, 69);
    EXPECT_EQ (mapping.keys, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
}

//==============================================================================
struct NoteCase
{
    // tonic is the engine setting, note the key played and hz the expected frequency.
    int tonic;
    int note;
    double hz;
};

class JustIntonationFrequencies : public ::testing::TestWithParam<NoteCase> {};

TEST_P (JustIntonationFrequencies, KeySoundsAtStatedFrequency)
{
    const auto& c = GetParam();
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);
    engine.setTonic (c.tonic);

    EXPECT_NEAR (engine.getNoteFrequency (c.note), c.hz, hzTolerance);
}

// With tonic 0, key 60 keeps its equal-tempered pitch and the degrees count up from there. Key 64
// is 261.626 * 2^(386.31/1200) ≈ 327.03 Hz, and key 69 lands on 436.04 rather than 440. With tonic
// 2, key 62 takes the equal-tempered D and keys above it follow the same unrotated degrees: 66 is
// 386.31 cents above D, and 61 is degree 11 one period down.
INSTANTIATE_TEST_SUITE_P (TuningEngine, JustIntonationFrequencies, ::testing::Values (
    NoteCase { 0, 60, 261.6255653005986 },
    NoteCase { 0, 64, 327.0312550734761 },
    NoteCase { 0, 67, 392.4394811627604 },
    NoteCase { 0, 72, 523.2511306011972 },
    NoteCase { 0, 69, 436.04293298881925 },     // the 884.36-cent degree above C, not 440
    NoteCase { 0, 48, 130.8127826502993 },      // degree 0 one period lower
    NoteCase { 0, 59, 261.6255653005986 * std::pow (2.0, (1088.27 - 1200.0) / 1200.0) },
    NoteCase { 2, 62, 293.6647679174076 },      // key tonic + 60 is the equal-tempered D
    NoteCase { 2, 66, 367.080172430959 },
    NoteCase { 2, 61, 293.6647679174076 * std::pow (2.0, (1088.27 - 1200.0) / 1200.0) }));

// The temperament turns the custom scale on with twelve degrees and the 1200-cent period.
TEST_F (JustIntonationEngine, ReportsRowEight)
{
    EXPECT_EQ (engine.getScaleName(), "Just Intonation");
    EXPECT_EQ (engine.getTemperamentIndex(), 8);
    EXPECT_TRUE (engine.isCustomScaleEnabled());
    EXPECT_EQ (engine.getDegreeCount(), 12);
    expectListsEqual (engine.getIntervals(),
                      { 0, 111.73, 203.91, 315.64, 386.31, 498.04, 582.51, 701.96, 813.69, 884.36, 996.09, 1088.27, 1200 });
}

TEST_F (JustIntonationEngine, TonicTwoRotatesToTheModeOnDegreeTwo)
{
    engine.setTonic (2);

    // Each rotated entry is degree k+2 minus 203.91, wrapped by the period. For example, 386.31 -
    // 203.91 = 182.4 at index 2, and 1200 - 203.91 = 996.09 at index 10.
    expectListsEqual (engine.getRotatedIntervals(),
                      { 0, 111.73, 182.4, 294.13, 378.6, 498.05, 609.78, 680.45, 792.18, 884.36, 996.09, 1107.82, 1200 },
                      1e-9);

    // The published list stays unrotated.
    EXPECT_EQ (engine.getIntervals()[2], 203.91);
}

TEST (TuningEngine, RotationUsesTheTonicAsDegreeIndexModuloTheDegreeCount)
{
    TuningEngine engine;
    // Three degrees: 200, 500 and the 1200 period.
    engine.setScale ({ 0, 200, 500, 1200 }, "Three");
    // With degree 1 (200 cents) as the new zero, the rotated steps are 500 - 200 = 300 and 0 +
    // 1200 - 200 = 1000, followed by the period.
    engine.setTonic (4);    // 4 mod 3 = degree 1

    expectListsEqual (engine.getRotatedIntervals(), { 0, 300, 1000, 1200 });
}

//==============================================================================
TEST (TuningEngine, SetScalePutsZeroInFrontWhenMissing)
{
    struct Case { std::vector<double> given; std::vector<double> expected; int size; };

    // A 0 is put in front only when the first entry does not compare equal to 0: -0.0 does and is
    // kept, NaN does not. The degree count is the list size minus one, and an empty list becomes
    // {0} with 0 degrees. The temperament index stays 0 while the custom scale is on.
    const Case cases[] {
        { { 100, 200, 1200 },   { 0, 100, 200, 1200 },   3 },
        { { 0, 100, 200, 1200 }, { 0, 100, 200, 1200 },  3 },
        { {},                   { 0 },                   0 },
        { { 1200 },             { 0, 1200 },             1 },
        { { -0.0, 700, 1200 },  { -0.0, 700, 1200 },     2 },   // -0 equals 0
        { { nanValue, 1200 },        { 0, nanValue, 1200 },        2 },   // NaN is not 0 and is kept
        { { 700, 300, 1200 },   { 0, 700, 300, 1200 },   3 },   // unsorted, taken as given
    };

    for (const auto& c : cases)
    {
        TuningEngine engine;
        engine.setScale (c.given, "Given");

        expectListsEqual (engine.getIntervals(), c.expected);
        EXPECT_EQ (engine.getDegreeCount(), c.size);
        EXPECT_EQ (engine.getScaleName(), "Given");
        EXPECT_TRUE (engine.isCustomScaleEnabled());
        EXPECT_EQ (engine.getTemperamentIndex(), 0);
    }
}

TEST (TuningEngine, ScaleWithoutDegreesGivesThePlainTable)
{
    TuningEngine engine;
    // A scale with 0 degrees still turns the custom scale on, yet the table stays plain 12-TET.
    engine.setScale ({}, "Empty");

    expectPlainTable (engine);
}

TEST (TuningEngine, ScaleOfThreeDegreesRepeatsEveryThreeKeys)
{
    TuningEngine engine;
    // Stored as {0, 100, 200, 1200}: three degrees that repeat every three keys from key 60. Key
    // 63 starts the next period at twice C4's pitch, and key 59 is degree 2 one period down, at
    // 200 - 1200 = -1000 cents.
    engine.setScale ({ 100, 200, 1200 }, "Three");

    const auto c4 = equalTempered (60);
    EXPECT_NEAR (engine.getNoteFrequency (60), c4, hzTolerance);
    EXPECT_NEAR (engine.getNoteFrequency (61), c4 * std::pow (2.0, 100.0 / 1200.0), hzTolerance);
    EXPECT_NEAR (engine.getNoteFrequency (62), c4 * std::pow (2.0, 200.0 / 1200.0), hzTolerance);
    EXPECT_NEAR (engine.getNoteFrequency (63), c4 * 2.0, hzTolerance);
    EXPECT_NEAR (engine.getNoteFrequency (59), c4 * std::pow (2.0, -1000.0 / 1200.0), hzTolerance);
}

//==============================================================================
TEST (TuningEngine, TemperamentZeroIsPlainAndCustomKeepsIt)
{
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);
    // Index 0 turns the custom scale off and puts back the 12-TET list and name.
    engine.setTemperament (0);

    EXPECT_FALSE (engine.isCustomScaleEnabled());
    EXPECT_EQ (engine.getScaleName(), "12-TET Standard");
    expectListsEqual (engine.getIntervals(), twelveTet());
    expectPlainTable (engine);

    // Index 10 is stored, but the scale stays off and the table stays plain.
    engine.setTemperament (10);
    EXPECT_EQ (engine.getTemperamentIndex(), 10);
    EXPECT_FALSE (engine.isCustomScaleEnabled());
    expectPlainTable (engine);
}

TEST_F (JustIntonationEngine, TemperamentIndexOutsideTheChoicesChangesNothing)
{
    engine.setTonic (3);
    engine.setMasterTune (442.0);
    const auto table = engine.getNoteFrequencies();
    const auto version = engine.getTableVersion();
    const auto intervals = engine.getIntervals();

    // Every index outside 0..10, the extremes of int included, leaves the index, name, list, table
    // and version exactly as they were.
    for (const auto index : { -1, 11, 12, 100, INT_MIN, INT_MAX })
    {
        engine.setTemperament (index);

        EXPECT_EQ (engine.getTemperamentIndex(), 8) << index;
        EXPECT_EQ (engine.getScaleName(), "Just Intonation") << index;
        EXPECT_TRUE (engine.isCustomScaleEnabled()) << index;
        EXPECT_EQ (engine.getIntervals(), intervals) << index;
        EXPECT_EQ (engine.getNoteFrequencies(), table) << index;
        EXPECT_EQ (engine.getTableVersion(), version) << index;
    }
}

//==============================================================================
TEST (TuningEngine, ScalarSettersClampAndIgnoreSmallChanges)
{
    // Each case records the value expected after clamping and whether the table version should
    // move. The tonic is held to 0..11: -3 clamps to 0, which equals the current tonic, so nothing
    // is rebuilt. The master tune is held to 400..480 Hz: a 0.01 Hz change is ignored, 0.02 is
    // applied, NaN is ignored and infinity clamps to 480. The stretch is held to 0.95..1.25. The
    // bend range is held to 1..48 and never rebuilds the table.
    struct Case { const char* what; std::function<void (TuningEngine&)> set; std::function<double (const TuningEngine&)> get; double expected; bool rebuilds; };

    const Case cases[] {
        { "tonic -3",          [] (auto& e) { e.setTonic (-3); },               [] (auto& e) { return (double) e.getTonic(); },          0.0,   false },
        { "tonic 15",          [] (auto& e) { e.setTonic (15); },               [] (auto& e) { return (double) e.getTonic(); },          11.0,  true },
        { "tonic unchanged",   [] (auto& e) { e.setTonic (0); },                [] (auto& e) { return (double) e.getTonic(); },          0.0,   false },
        { "master 500",        [] (auto& e) { e.setMasterTune (500.0); },       [] (auto& e) { return e.getMasterTuneHz(); },            480.0, true },
        { "master 100",        [] (auto& e) { e.setMasterTune (100.0); },       [] (auto& e) { return e.getMasterTuneHz(); },            400.0, true },
        { "master 440.005",    [] (auto& e) { e.setMasterTune (440.005); },     [] (auto& e) { return e.getMasterTuneHz(); },            440.0, false },
        { "master 440.01",     [] (auto& e) { e.setMasterTune (440.01); },      [] (auto& e) { return e.getMasterTuneHz(); },            440.0, false },
        { "master 440.02",     [] (auto& e) { e.setMasterTune (440.02); },      [] (auto& e) { return e.getMasterTuneHz(); },            440.02, true },
        { "master NaN",        [] (auto& e) { e.setMasterTune (nanValue); },         [] (auto& e) { return e.getMasterTuneHz(); },            440.0, false },
        { "master infValue",        [] (auto& e) { e.setMasterTune (infValue); },         [] (auto& e) { return e.getMasterTuneHz(); },            480.0, true },
        { "stretch 1.3",       [] (auto& e) { e.setOctaveStretch (1.3f); },     [] (auto& e) { return (double) e.getOctaveStretch(); },  1.25,  true },
        { "stretch 0.5",       [] (auto& e) { e.setOctaveStretch (0.5f); },     [] (auto& e) { return (double) e.getOctaveStretch(); },  0.95,  true },
        { "stretch 1.0005",    [] (auto& e) { e.setOctaveStretch (1.0005f); },  [] (auto& e) { return (double) e.getOctaveStretch(); },  1.0,   false },
        { "stretch 1.002",     [] (auto& e) { e.setOctaveStretch (1.002f); },   [] (auto& e) { return (double) e.getOctaveStretch(); },  1.002, true },
        { "stretch NaN",       [] (auto& e) { e.setOctaveStretch ((float) nanValue); }, [] (auto& e) { return (double) e.getOctaveStretch(); }, 1.0, false },
        { "bend 0",            [] (auto& e) { e.setPitchBendRange (0.0f); },    [] (auto& e) { return (double) e.getPitchBendRange(); }, 1.0,   false },
        { "bend 60",           [] (auto& e) { e.setPitchBendRange (60.0f); },   [] (auto& e) { return (double) e.getPitchBendRange(); }, 48.0,  false },
        { "bend 12",           [] (auto& e) { e.setPitchBendRange (12.0f); },   [] (auto& e) { return (double) e.getPitchBendRange(); }, 12.0,  false },
        { "bend NaN",          [] (auto& e) { e.setPitchBendRange ((float) nanValue); }, [] (auto& e) { return (double) e.getPitchBendRange(); }, 2.0, false },
    };

    for (const auto& c : cases)
    {
        TuningEngine engine;
        const auto version = engine.getTableVersion();
        const auto table = engine.getNoteFrequencies();

        c.set (engine);

        EXPECT_NEAR (c.get (engine), c.expected, 1e-6) << c.what;
        EXPECT_EQ (engine.getTableVersion() != version, c.rebuilds) << c.what;

        // When no rebuild is expected, the table must also be unchanged entry by entry.
        if (! c.rebuilds)
        {
            EXPECT_EQ (engine.getNoteFrequencies(), table) << c.what;
        }
    }
}

TEST (TuningEngine, MasterTuneAndStretchShapeThePlainTable)
{
    TuningEngine engine;
    engine.setOctaveStretch (1.3f);

    // 440 * 2^1.25 ≈ 1046.50 Hz, using the clamped stretch of 1.25 rather than the requested 1.3.
    EXPECT_NEAR (engine.getNoteFrequency (81), 1046.5022612023945, hzTolerance);
    expectPlainTable (engine, 440.0, 1.25);

    // Changing the master tune keeps the stretch in the rebuilt table.
    engine.setMasterTune (432.0);
    expectPlainTable (engine, 432.0, 1.25);
}

TEST (TuningEngine, NoteLookupClampsTheKey)
{
    TuningEngine engine;

    // Keys are clamped to 0..127, and even INT_MIN and INT_MAX read the end keys.
    EXPECT_EQ (engine.getNoteFrequency (-5), engine.getNoteFrequency (0));
    EXPECT_EQ (engine.getNoteFrequency (200), engine.getNoteFrequency (127));
    EXPECT_EQ (engine.getNoteFrequency (INT_MIN), engine.getNoteFrequency (0));
    EXPECT_EQ (engine.getNoteFrequency (INT_MAX), engine.getNoteFrequency (127));
}

//==============================================================================
TEST (TuningEngine, SetIntervalWritesOnlyTheNamedEntry)
{
    struct Case { int index; double cents; };

    for (const auto& c : { Case { 0, 5.0 }, Case { 4, 390.0 }, Case { 11, 1111.0 } })
    {
        TuningEngine engine;
        // Twelve entries, so 11 degrees with 1200 as the period.
        engine.setScale ({ 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1200 }, "Eleven");
        auto expected = engine.getIntervals();
        expected[(size_t) c.index] = c.cents;

        // Only the named entry changes, index 0 included: the leading 0 is not put back, and the
        // count and name stay.
        engine.setInterval (c.index, c.cents);

        EXPECT_EQ (engine.getIntervals(), expected) << c.index;
        EXPECT_EQ (engine.getDegreeCount(), 11);
        EXPECT_EQ (engine.getScaleName(), "Eleven");
    }
}

TEST (TuningEngine, SetIntervalOutOfRangeStillTurnsTheScaleOnAndRebuilds)
{
    for (const auto index : { -1, 13, INT_MIN, INT_MAX })
    {
        TuningEngine engine;
        const auto version = engine.getTableVersion();

        // An index outside the list writes nothing, yet it still turns the custom scale on and
        // rebuilds; the list stays 12-TET.
        engine.setInterval (index, 50.0);

        EXPECT_EQ (engine.getIntervals(), twelveTet()) << index;
        EXPECT_TRUE (engine.isCustomScaleEnabled()) << index;
        EXPECT_GT (engine.getTableVersion(), version) << index;
    }
}

TEST (TuningEngine, SetIntervalOnAScaleWithoutDegreesInstallsTheDefaultFirst)
{
    TuningEngine engine;
    engine.setScale ({}, "Empty");
    // On a scale with 0 degrees, the 12-TET list is installed first under the name "Custom" and
    // then written. As a result, key 61 sounds 90 cents above C4.
    engine.setInterval (1, 90.0);

    auto expected = twelveTet();
    expected[1] = 90.0;

    EXPECT_EQ (engine.getIntervals(), expected);
    EXPECT_EQ (engine.getDegreeCount(), 12);
    EXPECT_EQ (engine.getScaleName(), "Custom");
    EXPECT_NEAR (engine.getNoteFrequency (61), equalTempered (60) * std::pow (2.0, 90.0 / 1200.0), hzTolerance);
}

TEST (TuningEngine, SetIntervalKeepsTheRotationCurrent)
{
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);
    engine.setTonic (2);
    engine.setInterval (3, 300.0);

    // The rotation follows the edit: with tonic 2, rotated index 1 becomes the new degree 3 minus
    // degree 2, 300 - 203.91.
    EXPECT_NEAR (engine.getRotatedIntervals()[1], 300.0 - 203.91, 1e-9);
}

//==============================================================================
TEST (TuningEngine, EveryTableEntryIsFiniteAndAboveZero)
{
    struct Case { const char* what; std::vector<double> scale; std::vector<int> plainNotes; };

    // plainNotes are the keys whose scale pitch cannot be used and must fall back to equal
    // temperament. A NaN at degree 2 of four hits keys 62, 66 and 58. An infinite degree 1 of two
    // hits 61, 63 and 59. A NaN or 1e300 period spoils every key outside the first period, while
    // -1e300 at degree 1 spoils key 61.
    const Case cases[] {
        { "NaN degree",          { 0, 100, nanValue, 300, 1200 },      { 62, 66, 58 } },
        { "infinite degree",     { 0, infValue, 1200 },                { 61, 63, 59 } },
        { "NaN period",          { 0, 100, nanValue },                 { 58, 62, 0, 127 } },
        { "huge period",         { 0, 100, 1e300 },               { 0, 58, 62, 127 } },
        { "negative huge",       { 0, -1e300, 1200 },             { 61 } },
        { "period zero",         { 0, 0 },                        {} },
        { "negative period",     { 0, 500, -1200 },               {} },
    };

    for (const auto& c : cases)
    {
        TuningEngine engine;
        // The test name doubles as the scale name.
        engine.setScale (c.scale, c.what);

        SCOPED_TRACE (c.what);
        expectUsableTable (engine);

        for (const auto note : c.plainNotes)
            EXPECT_NEAR (engine.getNoteFrequency (note), equalTempered (note), 1e-9 * equalTempered (note)) << "note " << note;

        // A healthy note keeps its scale pitch.
        EXPECT_NEAR (engine.getNoteFrequency (60), equalTempered (60), hzTolerance);
    }
}

TEST (TuningEngine, UnusableIntervalEditFallsBackToPlainPitchForThatNoteOnly)
{
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);
    const auto before = engine.getNoteFrequencies();

    // NaN at degree 4 spoils key 64 alone, which falls back to its plain pitch; key 67 keeps its
    // exact earlier value.
    engine.setInterval (4, nanValue);

    expectUsableTable (engine);
    EXPECT_NEAR (engine.getNoteFrequency (64), equalTempered (64), hzTolerance);
    EXPECT_EQ (engine.getNoteFrequency (67), before[67]);
}

//==============================================================================
namespace
{
// Fills only the fields the tests vary; the rest keep KeyboardMapping's defaults.
KeyboardMapping makeMapping (int mapSize, std::vector<int> keys, int middle = 60, int reference = 69, int first = 0, int last = 127)
{
    KeyboardMapping mapping;
    mapping.mapSize = mapSize;
    mapping.keys = std::move (keys);
    mapping.middleNote = middle;
    mapping.referenceNote = reference;
    mapping.firstNote = first;
    mapping.lastNote = last;
    return mapping;
}

// Interval in cents from one pitch to another: 440 to 880 Hz gives 1200.
double cents (double from, double to)
{
    return 1200.0 * std::log2 (to / from);
}
} // namespace

TEST_F (JustIntonationEngine, MappedReferenceNoteSoundsAtMasterTune)
{
    // With the mapping, the middle note 60 is degree 0 and the scale is placed so that the
    // reference key 69 sounds at the master tune. Key 60 therefore lies 884.36 cents below 440 Hz.
    engine.setKeyboardMapping (makeMapping (12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));

    EXPECT_TRUE (engine.getKeyboardMapping().mappingEnabled);
    EXPECT_NEAR (engine.getNoteFrequency (69), 440.0, hzTolerance);
    EXPECT_NEAR (cents (engine.getNoteFrequency (60), engine.getNoteFrequency (69)), 884.36, 1e-9);
    EXPECT_NEAR (cents (engine.getNoteFrequency (60), engine.getNoteFrequency (64)), 386.31, 1e-9);
    EXPECT_NEAR (cents (engine.getNoteFrequency (60), engine.getNoteFrequency (72)), 1200.0, 1e-9);
    EXPECT_NEAR (cents (engine.getNoteFrequency (60), engine.getNoteFrequency (48)), -1200.0, 1e-9);
}

TEST_F (JustIntonationEngine, MappedUnmappedKeysAndNotesOutsideTheRangeSoundPlain)
{
    // Key position 1 is -1 (unmapped), and only keys 36..96 are mapped.
    engine.setKeyboardMapping (makeMapping (12, { 0, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 60, 69, 36, 96));

    // Keys 61, 73 and 49 sit on the unmapped position in three repetitions; keys 0, 35, 97 and 127
    // lie outside the range. All of them sound plain.
    for (const auto note : { 61, 73, 49, 0, 35, 97, 127 })
        EXPECT_NEAR (engine.getNoteFrequency (note), equalTempered (note), 1e-9 * equalTempered (note)) << note;

    EXPECT_NEAR (engine.getNoteFrequency (69), 440.0, hzTolerance);
    EXPECT_NEAR (cents (engine.getNoteFrequency (60), engine.getNoteFrequency (62)), 203.91, 1e-9);
}

TEST_F (JustIntonationEngine, MappedKeysBeyondTheListTakeDegreeModuloCount)
{
    // Map size 14 with 12 keys: positions 12 and 13 take degrees 12 mod 12 = 0 and 1.
    engine.setKeyboardMapping (makeMapping (14, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 60, 60));

    EXPECT_NEAR (engine.getNoteFrequency (60), 440.0, hzTolerance);
    EXPECT_NEAR (engine.getNoteFrequency (72), 440.0, hzTolerance);                                  // position 12: degree 0
    // Positions past the key list take degree position mod 12, so position 13 gives degree 1,
    // 111.73 cents.
    EXPECT_NEAR (cents (440.0, engine.getNoteFrequency (73)), 111.73, 1e-9);                         // position 13: degree 1
    EXPECT_NEAR (cents (440.0, engine.getNoteFrequency (74)), 1200.0, 1e-9);                         // next repetition
    // Key 59 is position 13 of repetition -1: degree 1 minus one 1200-cent period.
    EXPECT_NEAR (cents (440.0, engine.getNoteFrequency (59)), 111.73 - 1200.0, 1e-9);               // position 13 of repetition -1
}

TEST_F (JustIntonationEngine, MappedUnmappedReferenceKeyCountsAsDegreeZero)
{
    // Reference note 61 sits on an unmapped key: it counts as degree 0, so note 60 sounds at the master tune.
    engine.setKeyboardMapping (makeMapping (12, { 0, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 60, 61));

    EXPECT_NEAR (engine.getNoteFrequency (60), 440.0, hzTolerance);
    // The unmapped key itself still sounds at its plain pitch.
    EXPECT_NEAR (engine.getNoteFrequency (61), equalTempered (61), hzTolerance);
}

TEST_F (JustIntonationEngine, MappedPathUsesTheModeOnTheTonic)
{
    engine.setTonic (2);
    engine.setKeyboardMapping (makeMapping (12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 60, 60));

    EXPECT_NEAR (engine.getNoteFrequency (60), 440.0, hzTolerance);
    // The mapped path uses the rotated mode: key 62 is rotated degree 2, 386.31 - 203.91 = 182.4
    // cents.
    EXPECT_NEAR (cents (440.0, engine.getNoteFrequency (62)), 182.4, 1e-9);
    EXPECT_NEAR (cents (440.0, engine.getNoteFrequency (64)), 378.6, 1e-9);
}

TEST_F (JustIntonationEngine, MappedMapSizeZeroRepeatsByTheNumberOfKeys)
{
    // With a map size of 0, the three keys themselves form the repetition: key 61 is degree 2, key
    // 62 is degree 4, key 63 starts the next repetition one period up, and key 57 is one period
    // down.
    engine.setKeyboardMapping (makeMapping (0, { 0, 2, 4 }, 60, 60));

    EXPECT_NEAR (cents (440.0, engine.getNoteFrequency (61)), 203.91, 1e-9);
    EXPECT_NEAR (cents (440.0, engine.getNoteFrequency (62)), 386.31, 1e-9);
    EXPECT_NEAR (cents (440.0, engine.getNoteFrequency (63)), 1200.0, 1e-9);
    EXPECT_NEAR (cents (440.0, engine.getNoteFrequency (57)), -1200.0, 1e-9);
}

TEST_F (JustIntonationEngine, MappingStaysInForceAfterScaleAndTemperamentChanges)
{
    engine.setKeyboardMapping (makeMapping (12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));

    engine.setTemperament (1);
    EXPECT_TRUE (engine.getKeyboardMapping().mappingEnabled);
    EXPECT_NEAR (engine.getNoteFrequency (69), 440.0, hzTolerance);
    // Under temperament 1, the seven-key step from 60 to 67 measures 701.955 cents while key 69
    // still holds the master tune.
    EXPECT_NEAR (cents (engine.getNoteFrequency (60), engine.getNoteFrequency (67)), 701.955, 1e-9);

    engine.setScale ({ 0, 240, 480, 720, 960, 1200 }, "Slendro");
    EXPECT_TRUE (engine.getKeyboardMapping().mappingEnabled);
    EXPECT_NEAR (engine.getNoteFrequency (69), 440.0, hzTolerance);

    engine.setTemperament (0);
    EXPECT_TRUE (engine.getKeyboardMapping().mappingEnabled);
    // Temperament 0 turns the scale off; the mapping stays enabled but has no effect on the plain
    // table.
    expectPlainTable (engine);    // the plain table ignores the mapping
}

TEST (TuningEngine, MappingClampsItsNotes)
{
    TuningEngine engine;
    // Each note is clamped to 0..127 on its own, and a first note above the last is kept as given
    // rather than swapped.
    engine.setKeyboardMapping (makeMapping (12, { 0 }, -5, 300, 200, -1));

    const auto mapping = engine.getKeyboardMapping();
    EXPECT_EQ (mapping.middleNote, 0);
    EXPECT_EQ (mapping.referenceNote, 127);
    EXPECT_EQ (mapping.firstNote, 127);
    EXPECT_EQ (mapping.lastNote, 0);
}
