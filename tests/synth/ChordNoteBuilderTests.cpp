/*
 * Checks `buildChordNotes` against a table of cases, then with separate property tests. Each table
 * case gives a pressed key, key root, degree list, step count and mode, together with the expected
 * notes and, optionally, octaves. The other tests check the threshold of each generation slot (and
 * how Drop-2 carries thresholds when it reorders), the single-entry result, that the pressed key
 * stays first across every key and root, and that extreme inputs still produce twelve entries. The
 * helpers `run`, `notesOf` and `octavesOf` turn a chord into plain vectors, so a mismatch prints
 * as a whole list.
 */
#include "synth/ChordNoteBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessavine;

namespace
{
// Pitch offsets within a 12-step period, measured from the key root.
const std::vector<int> majorScale { 0, 2, 4, 5, 7, 9, 11 };

struct ChordCase
{
    std::string name;
    int note;
    int keyRoot;
    std::vector<int> degrees;
    int steps;
    int mode;
    std::vector<int> notes;
    // Compared position by position with the chord's `octave` fields.
    std::vector<int> octaves;   // empty: not checked
};

// An arithmetic run: `run (60, 4)` gives 60, 64, … 104, and `run (0, 1, 19)` gives 0 to 18.
std::vector<int> run (int first, int step, int count = 12)
{
    std::vector<int> v;

    for (int i = 0; i < count; ++i)
        v.push_back (first + i * step);

    return v;
}

std::vector<int> notesOf (const ChordNoteList& chord)
{
    std::vector<int> v;

    for (auto& n : chord)
        v.push_back (n.note);

    return v;
}

std::vector<int> octavesOf (const ChordNoteList& chord)
{
    std::vector<int> v;

    for (auto& n : chord)
        v.push_back (n.octave);

    return v;
}

class ChordTable : public ::testing::TestWithParam<ChordCase> {};

TEST_P (ChordTable, BuildsTheChord)
{
    const auto& c = GetParam();
    // `steps` is the number of pitch steps per period: 12 in most cases, and 19 in the large-scale
    // cases.
    const auto chord = buildChordNotes (c.note, c.keyRoot, c.degrees, c.steps, c.mode);

    EXPECT_EQ (notesOf (chord), c.notes);

    if (! c.octaves.empty())
    {
        EXPECT_EQ (octavesOf (chord), c.octaves);
    }
}

// Expected octaves for cases where every note stays in octave 0.
const std::vector<int> zeros (12, 0);

// Test names come from `param.name`, which gtest requires to be unique and made only of letters,
// digits and underscores. For example, "Thirds" expects 60, 64, 68 in octave 0, then 72, 76, 80 in
// octave 1, one octave per twelve semitones above the key. The last rows with empty degrees or
// zero or negative steps expect only the pressed key, in octave 0.
INSTANTIATE_TEST_SUITE_P (Voicings, ChordTable, ::testing::Values (
    ChordCase { "Close", 60, 0, majorScale, 12, 1, { 60, 62, 64, 65, 67, 69, 71, 60, 62, 64, 65, 67 }, zeros },
    ChordCase { "Open", 60, 0, majorScale, 12, 2, { 60, 74, 64, 77, 67, 81, 71, 72, 62, 76, 65, 79 },
                { 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1 } },
    ChordCase { "Free", 60, 0, majorScale, 12, 0, { 60, 60, 62, 62, 64, 64, 65, 79, 79, 81, 81, 83 },
                { 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1 } },
    ChordCase { "DropTwo", 60, 0, majorScale, 12, 3, { 60, 60, 62, 62, 64, 64, 65, 65, 67, 67, 57, 71 },
                { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0 } },
    ChordCase { "Thirds", 60, 0, majorScale, 12, 4, run (60, 4), { 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3 } },
    ChordCase { "Quartal", 60, 0, majorScale, 12, 5, run (60, 5), { 0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4 } },
    ChordCase { "Quintal", 60, 0, majorScale, 12, 6, run (60, 7), { 0, 0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6 } },
    ChordCase { "UnknownModeIsFree", 60, 0, majorScale, 12, 7, { 60, 60, 62, 62, 64, 64, 65, 79, 79, 81, 81, 83 }, {} },
    ChordCase { "NegativeModeIsFree", 60, 0, majorScale, 12, -1, { 60, 60, 62, 62, 64, 64, 65, 79, 79, 81, 81, 83 }, {} },
    ChordCase { "CloseFromDegreeFour", 64, 0, majorScale, 12, 1, { 64, 65, 67, 69, 71, 72, 74, 64, 65, 67, 69, 71 }, {} },
    ChordCase { "TieGoesToFirstListed", 61, 0, majorScale, 12, 1, { 61, 63, 65, 66, 68, 70, 72, 61, 63, 65, 66, 68 }, {} },
    ChordCase { "KeyRootShiftsThePeriod", 50, 5, { 0, 4, 7 }, 12, 1, { 50, 55, 59, 50, 55, 59, 50, 55, 59, 50, 55, 59 }, {} },
    ChordCase { "KeyBelowReferenceWraps", 47, 0, majorScale, 12, 1, { 47, 48, 50, 52, 53, 55, 57, 47, 48, 50, 52, 53 }, {} },
    ChordCase { "SingleDegreeClose", 60, 0, { 0 }, 12, 1, std::vector<int> (12, 60), {} },
    ChordCase { "SingleDegreeDropTwo", 60, 0, { 0 }, 12, 3,
                { 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 48, 60 }, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0 } },
    ChordCase { "SingleDegreeFree", 60, 0, { 0 }, 12, 0, run (60, 12), run (0, 1) },
    ChordCase { "ThirdsStepsOne", 60, 0, { 0 }, 1, 4, run (60, 1), run (0, 1) },
    ChordCase { "QuintalStepsTwo", 60, 0, { 0 }, 2, 6, run (60, 1), { 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5 } },
    ChordCase { "ThirdsStepsNineteen", 60, 0, { 0 }, 19, 4, run (60, 6), {} },
    ChordCase { "QuartalStepsNineteen", 60, 0, { 0 }, 19, 5, run (60, 8), {} },
    ChordCase { "QuintalStepsNineteen", 60, 0, { 0 }, 19, 6, run (60, 11), { 0, 0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6 } },
    ChordCase { "FreeWithTwelveDegrees", 60, 0, run (0, 1), 12, 0, run (60, 1), zeros },
    ChordCase { "FreeWithMoreThanTwelveDegrees", 60, 0, run (0, 1, 19), 19, 0, run (60, 1), zeros },
    ChordCase { "CloseNearestInLargeScale", 70, 0, { 0, 5, 11, 16 }, 19, 1, { 70, 75, 78, 83, 70, 75, 78, 83, 70, 75, 78, 83 }, {} },
    ChordCase { "OpenWithFewDegrees", 60, 0, { 0, 7 }, 12, 2, { 60, 79, 60, 79, 60, 79, 60, 79, 60, 79, 60, 79 }, {} },
    ChordCase { "EmptyDegreeList", 60, 0, {}, 12, 1, { 60 }, { 0 } },
    ChordCase { "ZeroSteps", 60, 0, majorScale, 0, 1, { 60 }, { 0 } },
    ChordCase { "NegativeSteps", 61, 0, majorScale, -5, 4, { 61 }, { 0 } },
    // Key 3 ties between degrees 2 and 4; 2 wins, and the dropped 12 goes below the pressed key.
    ChordCase { "DropTwoBelowZero", 3, 0, majorScale, 12, 3, { 3, 3, 5, 5, 6, 6, 8, 8, 10, 10, 0, 13 }, {} },
    // Unchecked degree values: 40 wins with a negative distance, and the others come out negative.
    ChordCase { "DegreesOutOfRangeGoThroughTheArithmetic", 60, 0, { 40, -30, 7 }, 12, 1,
                { 2, 39, 60, 2, 39, 60, 2, 39, 60, 2, 39, 60 }, {} }
), [] (const auto& info) { return info.param.name; });

// Slot `i` gets `i / 12 * 0.85`; for example, slot 3 gives 3 / 12 * 0.85 = 0.2125. Mode 3 is
// skipped because Drop-2 reorders its entries.
TEST (ChordNoteBuilder, ThresholdsFollowTheGenerationSlot)
{
    const float expected[] = { 0.0f, 0.0708333f, 0.1416667f, 0.2125f, 0.2833334f, 0.3541667f,
                               0.425f, 0.4958333f, 0.5666667f, 0.6375f, 0.7083333f, 0.7791667f };

    for (int mode = 0; mode <= 6; ++mode)
    {
        if (mode == 3)
            continue;

        const auto chord = buildChordNotes (60, 0, majorScale, 12, mode);
        // `ASSERT` rather than `EXPECT`, so the loop below never indexes past a short result.
        ASSERT_EQ (chord.size(), 12);

        for (int i = 0; i < 12; ++i)
        {
            EXPECT_NEAR (chord[i].threshold, expected[i], 1.0e-6f) << "mode " << mode << " slot " << i;
            // Exact equality: the builder must evaluate the same float expression in the same
            // order, not just a close one.
            EXPECT_EQ (chord[i].threshold, (float) i / 12.0f * 0.85f);
        }
    }

    // "Drop-2" sorts the entries with their thresholds: equal notes keep generation order.
    const auto dropTwo = buildChordNotes (60, 0, majorScale, 12, 3);
    // Position `i` holds the entry generated in slot `slotOrder[i]`; for example, position 1 has
    // slot 7's threshold, 7 / 12 * 0.85 ≈ 0.4958.
    const int slotOrder[] = { 0, 7, 1, 8, 2, 9, 3, 10, 4, 11, 5, 6 };

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (dropTwo[i].threshold, (float) slotOrder[i] / 12.0f * 0.85f) << "position " << i;
}

TEST (ChordNoteBuilder, SingleNoteResultHasZeroThreshold)
{
    // An empty degree list collapses to the key alone, even in Open mode (2).
    const auto chord = buildChordNotes (60, 0, std::vector<int> {}, 12, 2);
    ASSERT_EQ (chord.size(), 1);
    EXPECT_EQ (chord[0], (ChordNote { 60, 0, 0.0f }));
}

TEST (ChordNoteBuilder, PressedKeyIsAlwaysFirst)
{
    const std::vector<std::vector<int>> degreeSets { majorScale, { 0, 4, 7 }, { 3 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } };

    // "Drop-2" sorts, so only the other modes keep the pressed key in front.
    const int modes[] = { 0, 1, 2, 4, 5, 6 };

    // 4 degree sets × 6 modes × 128 keys × 12 roots gives 36,864 calls. `ASSERT` stops at the
    // first failure instead of flooding the output.
    for (const auto& degrees : degreeSets)
        for (auto mode : modes)
            for (int key = 0; key < 128; ++key)
                for (int root = 0; root < 12; ++root)
                    ASSERT_EQ (buildChordNotes (key, root, degrees, 12, mode)[0].note, key)
                        << "key " << key << " root " << root << " mode " << mode;
}

TEST (ChordNoteBuilder, ExtremeInputsGiveTwelveEntries)
{
    // The extreme int degrees, step counts up to `INT_MAX`, and modes from -2 to 8 (out of range
    // on both sides) are checked only for size, not for note values.
    const std::vector<int> wild { 2147483647, -2147483647 - 1, 0, 5 };
    const int stepCounts[] = { 1, 7, 12, 1000, 2147483647 };

    for (auto steps : stepCounts)
        for (int mode = -2; mode <= 8; ++mode)
            EXPECT_EQ (buildChordNotes (64, 11, wild, steps, mode).size(), 12);
}
} // namespace
