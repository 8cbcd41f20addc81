// Real .scl and .kbm files from a public Scala test corpus (tests/data/scala, see its
// licence file): the good ones load with what they state, the bad ones do no harm, and
// scale-and-mapping pairs give the frequencies worked out by hand from the files.

#include "ScalaTestSupport.h"

#include "tuning/ScalaFiles.h"

#include <map>
#include <set>

using namespace tessavine;

using tessavine::test::dataDir;
using tessavine::test::dataFile;
using tessavine::test::EngineState;
using tessavine::test::tableIsUsable;

namespace
{
// Converts a frequency ratio to cents as 1200·log2(ratio), so 1.5 gives about 701.955 and 2 gives
// exactly 1200; a ratio of zero gives minus infinity and a negative one NaN.
double ratioCents (double ratio)
{
    return 1200.0 * std::log2 (ratio);
}

// Collects every file under the data directory that matches the wildcard, searching subfolders
// too, so entries such as "bad/…" and "kbm-fix-012023/…" are included.
std::vector<juce::File> filesWithExtension (const char* pattern)
{
    std::vector<juce::File> files;
    for (auto& f : dataDir().findChildFiles (juce::File::findFiles, true, pattern))
        files.push_back (f);
    // Sorting fixes the visiting order, so failures are reported in the same order whatever order
    // the file system lists the files in.
    std::sort (files.begin(), files.end());
    return files;
}

juce::String relativePath (const juce::File& f)
{
    // Forward slashes make the path match the table keys such as "bad/badnote.scl" on Windows as
    // well, where getRelativePathFrom uses backslashes.
    return f.getRelativePathFrom (dataDir()).replaceCharacter ('\\', '/');
}

//==============================================================================
struct SclExpectation
{
    // The description line the engine should report as the scale name, compared exactly.
    const char* name;
    // The number of pitch lines the engine should keep, which for the bad files differs from what
    // the description claims.
    int count;
    std::vector<std::pair<int, double>> pitches;   // (index into the file's pitches, cents)
};

// Keyed by path relative to the data directory; each .scl file in the corpus must have an entry
// here, or the test fails when it reaches that file, so adding a file to the corpus means adding
// its expectation. The table holds 20 entries, which matches the minimum count checked in the
// test.
const std::map<juce::String, SclExpectation>& goodScales()
{
    static const std::map<juce::String, SclExpectation> table {
        { "12-ET-P5.scl",           { "22-edo, mode 3 1 1 3 1 3 1 3 1 1 3 1", 12, { { 0, 100 }, { 5, 600 }, { 6, ratioCents (1.5) }, { 11, 1200 } } } },
        { "12-intune.scl",          { "22-edo, mode 3 1 1 3 1 3 1 3 1 1 3 1", 12, { { 0, 100 }, { 6, 700 }, { 11, 1200 } } } },
        { "12-intune-dosle.scl",    { "22-edo, mode 3 1 1 3 1 3 1 3 1 1 3 1", 12, { { 0, 100 }, { 6, 700 }, { 11, 1200 } } } },
        { "12-intune-nodesc.scl",   { "12-intune-nodesc", 12, { { 0, 100 }, { 10, 1100 }, { 11, 1200 } } } },
        { "12-shuffled.scl",        { "22-edo, mode 3 1 1 3 1 3 1 3 1 1 3 1", 12, { { 0, 200 }, { 1, 100 }, { 3, 500 }, { 4, 400 }, { 11, 1200 } } } },
        { "31edo.scl",              { "31 equal divisions of octave", 31, { { 0, 38.70968 }, { 17, 696.77419 }, { 30, 1200 } } } },
        { "31edo_dos_lineends.scl", { "31 equal divisions of octave", 31, { { 0, 38.70968 }, { 17, 696.77419 }, { 30, 1200 } } } },
        { "6-exact.scl",            { "HD2 06-12 - Harmonic division of 2: Harmonics 06-12", 6, { { 0, ratioCents (7.0 / 6) }, { 2, ratioCents (1.5) }, { 4, ratioCents (11.0 / 6) }, { 5, 1200 } } } },
        { "ED3-17.scl",             { "ED3-17 - Equal division of harmonic 3 into 17 parts", 17, { { 0, 111.87971 }, { 15, 1790.07529 }, { 16, ratioCents (3) } } } },
        { "ED4-17.scl",             { "ED4-17 - Equal division of harmonic 4 into 17 parts", 17, { { 0, 141.17647 }, { 15, 2258.82353 }, { 16, 2400 } } } },
        { "carlos-alpha.scl",       { "Carlos Alpha 78 cent scale", 1, { { 0, 78 } } } },
        { "marvel12.scl",           { "Marvel[12] hobbit in 197-tET", 12, { { 0, 115.73604 }, { 9, 968.52792 }, { 11, 1200 } } } },
        { "zeus22.scl",             { "Zeus[22] hobbit (121/120&176/175) in POTE tuning", 22, { { 0, 47.21796 }, { 20, 1152.78204 }, { 21, 1200 } } } },
        { "kbm-fix-012023/ed4-4.scl",  { "All the n/1 up to 5", 4, { { 0, 1200 }, { 1, ratioCents (3) }, { 2, 2400 }, { 3, ratioCents (5) } } } },
        { "kbm-fix-012023/exact4.scl", { "Exact 4", 4, { { 0, ratioCents (1.25) }, { 1, ratioCents (1.5) }, { 2, ratioCents (1.75) }, { 3, 1200 } } } },
        { "kbm-wrapping-7822/31edo2.scl", { "31edo2", 31, { { 0, 38.70968 }, { 30, 1200 } } } },
        // Bad files: a line without a pitch is skipped, extra lines after the last pitch are ignored.
        { "bad/badnote.scl",        { "ED3-17 - Equal division of harmonic 3 into 17 parts", 16, { { 5, 671.27824 }, { 6, 895.03765 }, { 15, ratioCents (3) } } } },
        { "bad/blanknote.scl",      { "ED3-17 - Equal division of harmonic 3 into 17 parts", 16, { { 5, 671.27824 }, { 6, 895.03765 }, { 15, ratioCents (3) } } } },
        { "bad/missingnote.scl",    { "ED3-17 - Equal division of harmonic 3 into 17 parts", 16, { { 7, 895.03765 }, { 8, 1118.79706 }, { 15, ratioCents (3) } } } },
        { "bad/extraline.scl",      { "ED3-17 - Equal division of harmonic 3 into 17 parts", 17, { { 16, ratioCents (3) } } } },
    };

    return table;
}

TEST (ScalaCorpus, EveryScaleFileLoadsWithThePitchesItStates)
{
    const auto files = filesWithExtension ("*.scl");
    // Without this floor an empty or misplaced data directory would let the loop run zero times
    // and the test pass.
    ASSERT_GE (files.size(), 20u);

    for (auto& file : files)
    {
        const auto path = relativePath (file);
        SCOPED_TRACE (path);

        const auto found = goodScales().find (path);
        ASSERT_NE (found, goodScales().end()) << "every scale file of the corpus needs its expectation";
        const auto& expected = found->second;

        TuningEngine engine;
        ASSERT_TRUE (engine.loadSclFile (file));
        EXPECT_EQ (engine.getScaleName(), juce::String (expected.name));
        EXPECT_EQ (engine.getDegreeCount(), expected.count);
        // A successful scale-file load is expected to leave the engine on temperament index 10,
        // the same value the fuzz test checks after each accepted scale load.
        EXPECT_EQ (engine.getTemperamentIndex(), 10);
        EXPECT_TRUE (tableIsUsable (engine));

        const auto intervals = engine.getIntervals();
        // The intervals hold the unison plus one entry per degree, so a 31-degree file gives 32
        // values.
        ASSERT_EQ ((int) intervals.size(), expected.count + 1);
        EXPECT_EQ (intervals[0], 0.0);

        // Expected indices count file pitches from zero while intervals[0] is the unison, hence
        // the +1: pitch 17 of 31edo.scl is intervals[18] = 18·1200/31 ≈ 696.77419.
        for (auto& [index, cents] : expected.pitches)
            EXPECT_NEAR (intervals[(size_t) index + 1], cents, 1e-9) << "pitch " << index;

        // Equal divisions hold every step, not only the ones listed.
        if (path.contains ("31edo"))
        {
            // Matches 31edo.scl, 31edo_dos_lineends.scl and kbm-wrapping-7822/31edo2.scl, all of
            // 31 degrees; the looser 1e-5 tolerance allows for pitches stored with five decimals,
            // e.g. step 1 is 38.70968 against 1200/31 = 38.709677….
            for (int i = 1; i <= 31; ++i)
                EXPECT_NEAR (intervals[(size_t) i], i * 1200.0 / 31.0, 1e-5) << i;
        }
    }
}

//==============================================================================
struct KbmExpectation
{
    // The header values in the order a .kbm file gives them; mapSize 0 means the linear mapping
    // with no key lines.
    int mapSize, firstNote, lastNote, middleNote, referenceNote, formalOctave;
    double referenceHz;     // the frequency the reference note sounds at
    // One scale degree per key of the repeating pattern, -1 for a key left unmapped.
    std::vector<int> keys;
};

// Builds the mapping where key i plays degree i, e.g. identity (4) is 0 1 2 3.
std::vector<int> identity (int n)
{
    std::vector<int> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back (i);
    return keys;
}

const std::map<juce::String, KbmExpectation>& goodMappings()
{
    // Short name for an unmapped key so the key lists line up as in the files.
    constexpr int x = -1;
    // Keyed like goodScales; the 37 entries here plus the one refused file make the 38 mapping
    // files the test requires. Entries with mapSize 0 have empty key lists.
    static const std::map<juce::String, KbmExpectation> table {
        { "128.kbm",                              { 0, 0, 127, 0, 60, 127, 261.6256, {} } },
        { "31-edo.kbm",                           { 31, 0, 127, 60, 83, 31, 440.0, identity (31) } },
        { "31edo_meantone.kbm",                   { 12, 0, 127, 69, 69, 31, 440.0, { 0, 3, 5, 8, 10, 13, 16, 18, 21, 23, 26, 29 } } },
        { "empty-note61.kbm",                     { 0, 0, 127, 61, 61, 12, 280.0, {} } },
        { "empty-note69.kbm",                     { 0, 0, 127, 60, 69, 12, 452.0, {} } },
        { "empty-note69-dosle.kbm",               { 0, 0, 127, 60, 69, 12, 452.0, {} } },
        { "liwung-tbn.kbm",                       { 5, 0, 127, 61, 61, 5, 295.029, identity (5) } },
        { "mapping-a440-constant.kbm",            { 12, 0, 127, 60, 69, 12, 440.0, identity (12) } },
        { "mapping-a442-7-to-12.kbm",             { 12, 0, 127, 59, 69, 7, 442.0, { 0, 1, x, 2, x, 3, 4, x, 5, x, 6, x } } },
        { "mapping-allkeys-from-59-a440.kbm",     { 12, 0, 127, 59, 69, 12, 440.0, identity (12) } },
        { "mapping-n60-250.kbm",                  { 0, 0, 127, 60, 60, 12, 250.0, {} } },
        { "mapping-n60-fifths.kbm",               { 2, 0, 127, 60, 60, 12, 250.0, { 0, 7 } } },
        { "mapping-note53-to-430-408.kbm",        { 0, 0, 127, 60, 53, 12, 430.408, {} } },
        { "mapping-note54-to-259-6.kbm",          { 0, 0, 127, 60, 54, 12, 259.6, {} } },
        { "mapping-whitekeys-a440.kbm",           { 12, 0, 127, 60, 69, 7, 440.0, { 0, x, 1, x, 2, 3, x, 4, x, 5, x, 6 } } },
        { "mapping-whitekeys-c261.kbm",           { 12, 0, 127, 60, 60, 12, 261.62556528, { 0, x, 1, x, 2, 3, x, 4, x, 5, x, 6 } } },
        { "mapping-whitekeys-from-48-a440.kbm",   { 12, 0, 127, 48, 69, 7, 440.0, { 0, x, 1, x, 2, 3, x, 4, x, 5, x, 6 } } },
        { "mapping-whitekeys-from-59-a440.kbm",   { 12, 0, 127, 59, 69, 12, 440.0, { 0, x, 2, x, 4, 5, x, 7, x, 9, x, 11 } } },
        { "mapping-whitekeysalt-from-59-a440.kbm", { 12, 0, 127, 59, 69, 12, 440.0, { 0, x, 1, x, 2, 3, x, 4, x, 5, x, 6 } } },
        { "maqamat.kbm",                          { 16, 0, 127, 60, 60, 16, 261.6256, identity (16) } },
        { "piano.kbm",                            { 0, 21, 108, 21, 69, 88, 440.0, {} } },
        { "rast.kbm",                             { 12, 0, 127, 60, 60, 12, 261.6256, identity (12) } },
        { "shuffle-a440-constant.kbm",            { 12, 0, 127, 60, 69, 12, 440.0, { 0, 2, 1, 3, 4, 6, 5, 7, 8, 9, 11, 10 } } },
        { "kbm-fix-012023/eightnote-c-100.kbm",   { 8, 0, 127, 60, 60, 4, 100.0, identity (8) } },
        { "kbm-fix-012023/empty-c-100.kbm",       { 0, 0, 127, 60, 60, 12, 100.0, {} } },
        { "kbm-fix-012023/fournote-c-100.kbm",    { 4, 0, 127, 60, 60, 4, 100.0, identity (4) } },
        { "kbm-fix-012023/sixnote-c-100.kbm",     { 6, 0, 127, 60, 60, 4, 100.0, { 0, 1, 3, 4, 5, 7 } } },
        { "kbm-fix-012023/threenote-c-100.kbm",   { 3, 0, 127, 60, 60, 4, 100.0, { 0, 1, 3 } } },
        { "kbm-fix-012023/threenote-c-100-from-1.kbm", { 3, 1, 127, 59, 60, 4, 100.0, { 0, 1, 3 } } },
        { "kbm-fix-012023/twelve-c-100.kbm",      { 12, 0, 127, 60, 60, 4, 100.0, identity (12) } },
        { "kbm-wrapping-7822/31edo2-subset.kbm",  { 12, 0, 127, 69, 60, 31, 400.0, { 0, 3, 5, 8, 10, 13, 16, 18, 21, 23, 26, 28 } } },
        { "kbm-wrapping-7822/31edo2-subset-57.kbm", { 12, 0, 127, 57, 60, 31, 400.0, { 0, 3, 5, 8, 10, 13, 16, 18, 21, 23, 26, 28 } } },
        // Bad files read without harm: blank and garbage key lines, missing and extra keys.
        { "bad/blank-line.kbm",                   { 12, 0, 127, 60, 69, 12, 440.0, { 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 11 } } },
        { "bad/empty-extra.kbm",                  { 0, 0, 127, 61, 61, 12, 280.0, {} } },
        { "bad/extraline-long.kbm",               { 12, 0, 127, 60, 69, 12, 440.0, identity (12) } },
        { "bad/garbage-key.kbm",                  { 12, 0, 127, 60, 69, 12, 440.0, { 0, 1, 2, 3, 0, 5, 6, 7, 8, 9, 10, 11 } } },
        { "bad/missing-note.kbm",                 { 12, 0, 127, 60, 69, 12, 440.0, { 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 11 } } },
    };

    return table;
}

// Mapping files that must fail to load; the test checks that such a failure leaves the engine
// exactly as it was.
const std::set<juce::String> refusedMappings { "bad/empty-bad.kbm" };    // no formal-octave line

TEST (ScalaCorpus, EveryMappingFileLoadsOrIsRefusedWithoutHarm)
{
    const auto files = filesWithExtension ("*.kbm");
    // 37 expected loads plus one refusal; fewer files means the corpus was not found in full.
    ASSERT_GE (files.size(), 38u);

    for (auto& file : files)
    {
        const auto path = relativePath (file);
        SCOPED_TRACE (path);

        TuningEngine engine;
        // Each mapping is loaded against the same 12-degree scale of 100-cent steps, from 0 to
        // 1200, so the table's reference frequencies can be checked without depending on any scale
        // file.
        engine.setScale ({ 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 }, "12");

        if (refusedMappings.count (path) != 0)
        {
            // Snapshot of the whole engine state, so any field a failed load touched shows up in
            // the difference text.
            const auto before = EngineState::of (engine);
            EXPECT_FALSE (engine.loadKbmFile (file));
            EXPECT_EQ (EngineState::of (engine).differenceFrom (before), "");
            continue;
        }

        const auto found = goodMappings().find (path);
        ASSERT_NE (found, goodMappings().end()) << "every mapping file of the corpus needs its expectation";
        const auto& e = found->second;

        // The expected mapping is built from the table; mappingEnabled is set because a successful
        // .kbm load is expected to switch mapping on.
        KeyboardMapping expected;
        expected.mapSize = e.mapSize;
        expected.firstNote = e.firstNote;
        expected.lastNote = e.lastNote;
        expected.middleNote = e.middleNote;
        expected.referenceNote = e.referenceNote;
        expected.formalOctave = e.formalOctave;
        expected.keys = e.keys;
        expected.mappingEnabled = true;

        ASSERT_TRUE (engine.loadKbmFile (file));
        EXPECT_EQ (tessavine::test::mappingDifference (engine.getKeyboardMapping(), expected), "");
        EXPECT_TRUE (tableIsUsable (engine));

        // The reference note sounds at the file's frequency unless it is outside the
        // retuned range or on an unmapped key.
        const auto refKey = e.referenceNote - e.middleNote;
        // Positive modulo of the key offset from the middle note. For
        // kbm-wrapping-7822/31edo2-subset.kbm, middle 69 and reference 60 give refKey -9, (-9 % 12
        // + 12) % 12 = 3, and keys[3] = 8 is mapped, so the check runs; a linear mapping always
        // checks.
        const auto refPos = e.keys.empty() ? 0 : ((refKey % (int) e.keys.size()) + (int) e.keys.size()) % (int) e.keys.size();
        if (e.keys.empty() || e.keys[(size_t) refPos] >= 0)
        {
            // The tolerance scales with the frequency, one part in a billion of the stated Hz.
            EXPECT_NEAR (engine.getNoteFrequency (e.referenceNote), e.referenceHz, 1e-9 * e.referenceHz);
        }
    }

    // Guards the refusal branch: if a refused file were renamed or removed, the loop above would
    // never reach it and no failure would show.
    for (auto& path : refusedMappings)
        EXPECT_TRUE (dataFile (path.toRawUTF8()).existsAsFile()) << path;
}

//==============================================================================
// Frequencies worked out by hand from the files: pitch ratios of the scale, the keys of
// the mapping, and the reference note at its frequency.
struct PairCase
{
    // Paths are relative to the data directory and passed to dataFile.
    const char* scale;
    const char* mapping;
    std::vector<std::pair<int, double>> notes;  // (MIDI note, Hz)
};

// Frequency ratio of one 31-EDO step; raising it to the power n gives n steps, so edo31^31 is 2.
const double edo31 = std::pow (2.0, 1.0 / 31.0);
// Frequency ratio of one 12-TET semitone.
const double semitone = std::pow (2.0, 1.0 / 12.0);

// Each note is worked out as the reference frequency times the scale ratio of its degree times the
// period per repetition of the key pattern. With exact4.scl and four keys from note 60 = 100 Hz,
// note 65 is one repetition up plus key 1, giving 2·125 = 250, and note 59 is key 3 of the
// repetition below, giving 175/2 = 87.5.
const PairCase pairCases[] {
    // Scale 1 5/4 3/2 7/4 2; four keys from note 60 = 100 Hz.
    { "kbm-fix-012023/exact4.scl", "kbm-fix-012023/fournote-c-100.kbm",
      { { 60, 100 }, { 61, 125 }, { 62, 150 }, { 63, 175 }, { 64, 200 }, { 65, 250 }, { 59, 87.5 }, { 56, 50 }, { 52, 25 } } },
    // Three keys playing degrees 0, 1 and 3: each repetition of three keys is one octave.
    { "kbm-fix-012023/exact4.scl", "kbm-fix-012023/threenote-c-100.kbm",
      { { 60, 100 }, { 61, 125 }, { 62, 175 }, { 63, 200 }, { 64, 250 }, { 65, 350 }, { 59, 87.5 }, { 57, 50 } } },
    // The same from middle note 59, notes from 1 up retuned: 59 is degree 0, so note 60 (key 1) is 100 Hz.
    { "kbm-fix-012023/exact4.scl", "kbm-fix-012023/threenote-c-100-from-1.kbm",
      { { 60, 100 }, { 59, 80 }, { 61, 140 }, { 62, 160 }, { 0, 440 * std::pow (2.0, -69.0 / 12) } } },
    // Map size 0: the linear mapping, four keys to the octave.
    { "kbm-fix-012023/exact4.scl", "kbm-fix-012023/empty-c-100.kbm",
      { { 60, 100 }, { 61, 125 }, { 62, 150 }, { 63, 175 }, { 64, 200 }, { 68, 400 }, { 56, 50 }, { 57, 62.5 } } },
    // 31-EDO on the meantone keys, A = 440 Hz on note 69 (middle note too).
    { "31edo.scl", "31edo_meantone.kbm",
      { { 69, 440 }, { 70, 440 * std::pow (edo31, 3) }, { 72, 440 * std::pow (edo31, 8) }, { 81, 880 },
        { 68, 440 * std::pow (edo31, -2) }, { 57, 220 }, { 60, 440 * std::pow (edo31, 8 - 31) } } },
    // 31-EDO, linear mapping, note 60 = 250 Hz: 31 keys to the octave.
    { "31edo.scl", "mapping-n60-250.kbm",
      { { 60, 250 }, { 61, 250 * edo31 }, { 91, 500 }, { 59, 250 / edo31 }, { 29, 125 }, { 127, 250 * std::pow (edo31, 67) } } },
    // 12 equal on the white keys from C = 261.6255653 Hz; black keys unmapped sound at 12-TET, A = 440.
    { "12-intune.scl", "mapping-whitekeys-c261.kbm",
      { { 60, 261.62556528 }, { 62, 261.62556528 * semitone }, { 64, 261.62556528 * std::pow (semitone, 2) },
        { 65, 261.62556528 * std::pow (semitone, 3) }, { 71, 261.62556528 * std::pow (semitone, 6) },
        { 72, 2 * 261.62556528 }, { 61, 440 * std::pow (2.0, -8.0 / 12) }, { 70, 440 * std::pow (semitone, 1) } } },
    // Key for key from note 0, note 60 = 261.6256 Hz.
    { "12-intune.scl", "128.kbm",
      { { 60, 261.6256 }, { 69, 261.6256 * std::pow (semitone, 9) }, { 0, 261.6256 / 32 }, { 127, 261.6256 * std::pow (semitone, 67) } } },
    // ED3-17, linear from note 60; note 54 (six keys below) = 259.6 Hz. Degree 11 of the
    // repetition below sits at 1230.67677 - 1901.955 cents.
    { "ED3-17.scl", "mapping-note54-to-259-6.kbm",
      { { 54, 259.6 }, { 60, 259.6 * std::pow (2.0, (ratioCents (3) - 1230.67677) / 1200) },
        { 77, 3 * 259.6 * std::pow (2.0, (ratioCents (3) - 1230.67677) / 1200) } } },
    // Reference 400 Hz lies in the master-tune range: it becomes the master tune. Note 60
    // is key 3 of the repetition below note 69 (degree 8); note 72 is its octave.
    { "kbm-wrapping-7822/31edo2.scl", "kbm-wrapping-7822/31edo2-subset.kbm",
      { { 60, 400 }, { 72, 800 }, { 69, 400 * std::pow (edo31, 31 - 8) }, { 70, 400 * std::pow (edo31, 31 - 8 + 3) } } },
    // Six keys on degrees 0 1 3 4 5 7 of a four-note scale: degrees 4 and above clamp to the period.
    { "kbm-fix-012023/exact4.scl", "kbm-fix-012023/sixnote-c-100.kbm",
      { { 60, 100 }, { 61, 125 }, { 62, 175 }, { 63, 200 }, { 64, 200 }, { 65, 200 }, { 66, 200 } } },
};

TEST (ScalaCorpus, ScaleAndMappingPairsGiveTheFrequenciesWorkedOutByHand)
{
    for (auto& c : pairCases)
    {
        // Names both files in any failure, since one scale file appears in several pairs.
        SCOPED_TRACE (juce::String (c.scale) + " with " + c.mapping);

        // Either order of loading gives the same table.
        TuningEngine scaleFirst, mappingFirst;
        // The four loads use two engines, so a frequency that depended on which file came first
        // would fail one of the two checks below.
        ASSERT_TRUE (scaleFirst.loadSclFile (dataFile (c.scale)));
        ASSERT_TRUE (scaleFirst.loadKbmFile (dataFile (c.mapping)));
        ASSERT_TRUE (mappingFirst.loadKbmFile (dataFile (c.mapping)));
        ASSERT_TRUE (mappingFirst.loadSclFile (dataFile (c.scale)));

        for (auto& [note, hz] : c.notes)
        {
            // Relative tolerance of one part per million of the expected frequency.
            EXPECT_NEAR (scaleFirst.getNoteFrequency (note), hz, 1e-6 * hz) << "note " << note;
            EXPECT_NEAR (mappingFirst.getNoteFrequency (note), hz, 1e-6 * hz) << "note " << note;
        }

        // Only the scale-first engine is checked for a usable table; both give the same
        // frequencies above.
        EXPECT_TRUE (tableIsUsable (scaleFirst));
    }
}

//==============================================================================
TEST (ScalaCorpus, EveryFileReadsBackFromWhatTheEngineWrites)
{
    // Round trip of each scale: the engine's own .scl text, written to a scratch file and loaded
    // again, must give the same name and intervals.
    for (auto& file : filesWithExtension ("*.scl"))
    {
        SCOPED_TRACE (relativePath (file));
        TuningEngine original, copy;
        tessavine::test::ScratchFile scratch ("copy.scl");

        ASSERT_TRUE (original.loadSclFile (file));
        ASSERT_TRUE (copy.loadSclFile (scratch.write (original.createSclText())));
        EXPECT_EQ (copy.getScaleName(), original.getScaleName());

        const auto a = original.getIntervals(), b = copy.getIntervals();
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR (b[i], a[i], 0.5e-6);
    }

    for (auto& file : filesWithExtension ("*.kbm"))
    {
        SCOPED_TRACE (relativePath (file));
        TuningEngine original, copy;
        // Both engines load the same scale, so any difference in frequencies below comes from the
        // mapping alone; the return values are not checked because 31edo.scl is already tested
        // above.
        original.loadSclFile (dataFile ("31edo.scl"));
        copy.loadSclFile (dataFile ("31edo.scl"));
        tessavine::test::ScratchFile scratch ("copy.kbm");

        // Files the engine refuses have nothing to write back and are skipped.
        if (! original.loadKbmFile (file))
            continue;

        ASSERT_TRUE (copy.loadKbmFile (scratch.write (original.createKbmText())));
        // Writing the reloaded mapping must give the same text again, so nothing is lost or
        // changed on a second pass.
        EXPECT_EQ (copy.createKbmText(), original.createKbmText());

        // Every MIDI note is compared, not only the reference note, to one part in a hundred
        // million.
        for (int n = 0; n < TuningEngine::numNotes; ++n)
            EXPECT_NEAR (copy.getNoteFrequency (n), original.getNoteFrequency (n), 1e-8 * original.getNoteFrequency (n)) << n;
    }
}

TEST (ScalaCorpus, LicenceTravelsWithTheFiles)
{
    // The corpus is shipped with its licence file; the test fails if the file is missing or lacks
    // the expected grant wording.
    const auto licence = dataFile ("LICENSE-of-these-files.md");
    ASSERT_TRUE (licence.existsAsFile());
    EXPECT_TRUE (licence.loadFileAsString().contains ("Permission is hereby granted"));
}
} // namespace
