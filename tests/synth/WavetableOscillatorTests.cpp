/*
 * Checks WavetableOscillator against hand-worked expectations and against LiteralOscillator, a
 * plain floor-and-modulo reading of the same algorithm. Every rendering test sets a fixed-seed
 * random bank with setBank, calls start to fix the increment and mip level, then calls renderAdd,
 * which adds into the caller's left and right buffers and moves the phase on. Results are compared
 * bit for bit, not with tolerances. Further cases cover mip thresholds, bank defaults, group
 * rendering against members rendered one by one, advancePhase, counts and gains of zero, unusable
 * sample rates and a null bank.
 */
#include "synth/WavetableOscillator.h"
#include "synth/WavetableBanks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace tessavine;

namespace
{
// A bank of random samples: a wrong index or a wrong frame shows at once.
const float* noiseBank()
{
    // Built once, on first use. The fixed seed gives every run and every test the same samples.
    static const std::vector<float> bank = []
    {
        std::vector<float> b (WavetableBanks::samplesPerBank);
        std::mt19937 rng (2101);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

        for (auto& s : b)
            s = dist (rng);

        return b;
    }();

    return bank.data();
}

// Points at the first sample of the given frame in the given mip level, using the bank's own
// layout.
const float* frameOf (const float* bank, int mip, int frame)
{
    return bank + WavetableBanks::frameOffset (mip, frame);
}

// The oscillator exactly as the algorithm reads: std::floor everywhere, modulo on the index.
struct LiteralOscillator
{
    float phase = 0.0f, increment = 0.0f, framePosition = 0.5f;
    int mipLevel = 0;
    const float* bank = nullptr;

    void renderAdd (float* left, float* right, int count, float leftGain, float rightGain)
    {
        if (count <= 0)
            return;

        // The position maps onto frames 0 to 255. At 0.5, c is 127.5, so f0 is 127, f1 is 128 and
        // frameFraction is 0.5. At 1.0, f0 and f1 are both 255, because f1 is clamped.
        const float c = framePosition * 255.0f;
        const int f0 = (int) c;
        const int f1 = std::min (f0 + 1, 255);
        const float frameFraction = c - f0;
        // The layout is 256 frames of 2048 samples per mip level.
        const float* frame0 = bank + ((std::size_t) mipLevel * 256 + (std::size_t) f0) * 2048;
        const float* frame1 = bank + ((std::size_t) mipLevel * 256 + (std::size_t) f1) * 2048;

        for (int j = 0; j < count; ++j)
        {
            const float d = phase * 2048.0f;
            // The modulo wraps the index. i1 wraps as well, so i0 = 2047 interpolates towards
            // sample 0 of the same frame.
            const int i0 = ((int) d) % 2048;
            const int i1 = (i0 + 1) % 2048;
            const float fraction = d - std::floor (d);
            const float a = frame0[i0] + (frame0[i1] - frame0[i0]) * fraction;
            const float b = frame1[i0] + (frame1[i1] - frame1[i0]) * fraction;
            // Each frame is interpolated along the phase first, and the two results are then
            // blended by the frame fraction.
            const float s = a + (b - a) * frameFraction;
            left[j] += s * leftGain;
            right[j] += s * rightGain;
            const float x = phase + increment;
            // Wrapping by floor keeps the phase in [0, 1) for negative increments too. From 0 with
            // -300 / 48000 = -0.00625, x is -0.00625, floor gives -1 and the phase becomes
            // 0.99375.
            phase = x - std::floor (x);
        }
    }
};

// Compares bit patterns rather than using ==, so -0.0 and +0.0 count as different.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

//==============================================================================
struct MipCase { float frequency; int mipLevel; };

class MipLevels : public ::testing::TestWithParam<MipCase> {};

// The level chosen by start must agree with the static mapping for the same frequency.
TEST_P (MipLevels, FollowTheThresholds)
{
    WavetableOscillator osc;
    osc.start (GetParam().frequency, 48000.0);
    EXPECT_EQ (osc.getMipLevel(), GetParam().mipLevel);
    EXPECT_EQ (WavetableOscillator::mipLevelForFrequency (GetParam().frequency), GetParam().mipLevel);
}

// The expected levels fit thresholds at 40 Hz times powers of two: 40 gives 1, 80 gives 2, 10240
// gives 9 and 20480 gives 10. Levels cap at 10, a negative frequency gives 0 and NaN gives the top
// level.
INSTANTIATE_TEST_SUITE_P (Oscillator, MipLevels, ::testing::Values (
    MipCase { 0.0f, 0 }, MipCase { 39.9f, 0 }, MipCase { 40.0f, 1 }, MipCase { 79.99f, 1 }, MipCase { 80.0f, 2 },
    MipCase { 261.63f, 3 }, MipCase { 440.0f, 4 }, MipCase { 5119.0f, 7 }, MipCase { 10240.0f, 9 },
    MipCase { 20479.0f, 9 }, MipCase { 20480.0f, 10 }, MipCase { 1.0e9f, 10 }, MipCase { -5.0f, 0 },
    MipCase { std::numeric_limits<float>::quiet_NaN(), 10 }));

TEST (WavetableOscillator, StartsFromTheDefaults)
{
    OscillatorBank oscillators;
    // An OscillatorBank holds twelve oscillators, each starting at phase 0 on bank 0 with a
    // frequency of 440 and a frame position of 0.5.
    EXPECT_EQ (oscillators.size(), 12);

    for (auto& osc : oscillators)
    {
        EXPECT_EQ (osc.getPhase(), 0.0f);
        EXPECT_EQ (osc.getPhaseIncrement(), 0.0f);
        EXPECT_EQ (osc.getFrequency(), 440.0f);
        EXPECT_EQ (osc.getFramePosition(), 0.5f);
        EXPECT_EQ (osc.getMipLevel(), 0);
        EXPECT_EQ (osc.getBank(), WavetableBanks::getBank (0));
    }

    auto& osc = oscillators[3];
    osc.setFramePosition (0.25f);
    osc.setBank (noiseBank());
    osc.start (261.63f, 44100.0);
    EXPECT_EQ (osc.getPhaseIncrement(), (float) (261.63f / 44100.0));
    EXPECT_EQ (osc.getFrequency(), 261.63f);
    EXPECT_EQ (osc.getFramePosition(), 0.25f);
    EXPECT_EQ (osc.getBank(), noiseBank());
    // Changing one member leaves its neighbour on the default bank.
    EXPECT_EQ (oscillators[4].getBank(), WavetableBanks::getBank (0));
}

//==============================================================================
// At frequency = rate / 2048 every output sample is one stored sample, in order, wrapping
// round the frame; the rate picks the mip level.
struct ReadOutCase { double sampleRate; int mipLevel; float position; int frame; };

class ExactReadOut : public ::testing::TestWithParam<ReadOutCase> {};

TEST_P (ExactReadOut, PlaysTheStoredSamples)
{
    const auto& c = GetParam();
    WavetableOscillator osc;
    osc.setBank (noiseBank());
    osc.setFramePosition (c.position);
    // Frequency rate / 2048 makes the increment exactly 1/2048, so the phase times 2048 is an
    // exact integer and the interpolation fraction is 0. For example, 204800 / 2048 = 100 Hz
    // selects mip 2.
    osc.start ((float) (c.sampleRate / 2048.0), c.sampleRate);
    ASSERT_EQ (osc.getMipLevel(), c.mipLevel);
    ASSERT_EQ (osc.getPhaseIncrement(), 1.0f / 2048.0f);

    // Two full cycles plus 100 samples, so the wrap back to sample 0 is crossed twice.
    constexpr int count = 2048 * 2 + 100;
    std::vector<float> left (count, 0.0f), right (count, 0.0f);

    // In two calls, so that the phase carries over.
    osc.renderAdd (left.data(), right.data(), 1000, 1.0f, 0.5f);
    // Starts where the first call stopped, so any phase lost between calls would shift every later
    // sample.
    osc.renderAdd (left.data() + 1000, right.data() + 1000, count - 1000, 1.0f, 0.5f);

    const auto* frame = frameOf (noiseBank(), c.mipLevel, c.frame);

    for (int j = 0; j < count; ++j)
    {
        ASSERT_EQ (left[(std::size_t) j], frame[j % 2048]) << "sample " << j;
        ASSERT_EQ (right[(std::size_t) j], frame[j % 2048] * 0.5f) << "sample " << j;
    }
}

// The out-of-range cases show the position being clamped: 2.0 reads frame 255, while -3.0 and NaN
// read frame 0.
INSTANTIATE_TEST_SUITE_P (Oscillator, ExactReadOut, ::testing::Values (
    ReadOutCase { 48000.0, 0, 0.0f, 0 }, ReadOutCase { 48000.0, 0, 1.0f, 255 },
    ReadOutCase { 44100.0, 0, 1.0f, 255 }, ReadOutCase { 204800.0, 2, 0.0f, 0 },
    ReadOutCase { 2048.0 * 25000.0, 10, 1.0f, 255 }, ReadOutCase { 48000.0, 0, 2.0f, 255 },
    ReadOutCase { 48000.0, 0, -3.0f, 0 }, ReadOutCase { 48000.0, 0, std::numeric_limits<float>::quiet_NaN(), 0 }));

TEST (WavetableOscillator, HalfPositionBlendsFrames127And128)
{
    WavetableOscillator osc;
    osc.setBank (noiseBank());
    osc.setFramePosition (0.5f);
    osc.start (48000.0f / 2048.0f, 48000.0);

    std::vector<float> left (2048, 0.0f), right (2048, 0.0f);
    osc.renderAdd (left.data(), right.data(), 2048, 1.0f, 1.0f);

    const auto* a = frameOf (noiseBank(), 0, 127);
    const auto* b = frameOf (noiseBank(), 0, 128);
    // 0.5 * 255 is exactly 127.5 in float, so the frame fraction is exactly 0.5 and the expected
    // value can be computed in the test.
    const auto frameFraction = 0.5f * 255.0f - 127.0f;
    ASSERT_EQ (frameFraction, 0.5f);

    for (int s = 0; s < 2048; ++s)
        ASSERT_EQ (left[(std::size_t) s], a[s] + (b[s] - a[s]) * 0.5f) << "sample " << s;
}

//==============================================================================
// Bit for bit the literal algorithm, over frequencies that take every path: increments below
// one, at one and above, frame positions between frames, several calls in a row.
struct RenderCase { float frequency; double sampleRate; float position; float leftGain, rightGain; };

class MatchesLiteral : public ::testing::TestWithParam<RenderCase> {};

TEST_P (MatchesLiteral, BitForBit)
{
    const auto& c = GetParam();
    WavetableOscillator osc;
    osc.setBank (noiseBank());
    osc.setFramePosition (c.position);
    osc.start (c.frequency, c.sampleRate);

    LiteralOscillator ref;
    ref.bank = noiseBank();
    ref.framePosition = c.position;
    ref.increment = (float) ((double) c.frequency / c.sampleRate);
    // Copied from the oscillator, so this test checks rendering only; mip selection is checked by
    // MipLevels.
    ref.mipLevel = osc.getMipLevel();

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    // The uneven and large sizes put block edges at many points in the cycle, and the phase must
    // carry across each of them.
    const int blockSizes[] = { 1, 7, 64, 512, 333, 4096, 2 };

    for (auto n : blockSizes)
    {
        std::vector<float> left ((std::size_t) n), right ((std::size_t) n);

        // The buffers start with random content, so renderAdd must add to what is there, not
        // overwrite it.
        for (auto& s : left)
            s = dist (rng);

        for (auto& s : right)
            s = dist (rng);

        auto refLeft = left, refRight = right;
        osc.renderAdd (left.data(), right.data(), n, c.leftGain, c.rightGain);
        ref.renderAdd (refLeft.data(), refRight.data(), n, c.leftGain, c.rightGain);

        for (std::size_t j = 0; j < (std::size_t) n; ++j)
        {
            ASSERT_TRUE (sameBits (left[j], refLeft[j])) << "block " << n << " sample " << j;
            ASSERT_TRUE (sameBits (right[j], refRight[j])) << "block " << n << " sample " << j;
        }

        // The phase must match too, or the next block would drift.
        ASSERT_TRUE (sameBits (osc.getPhase(), ref.phase)) << "block " << n;
    }
}

// 48000 at 48000 gives an increment of exactly 1, so the phase returns to the same value every
// sample. 1e7 at 44100 advances about 226.8 cycles per sample, and a frequency of 0 never moves.
INSTANTIATE_TEST_SUITE_P (Oscillator, MatchesLiteral, ::testing::Values (
    RenderCase { 440.0f, 48000.0, 0.5f, 0.7f, 0.3f },
    RenderCase { 261.63f, 44100.0, 0.1234f, 1.0f, 1.0f },
    RenderCase { 27.5f, 96000.0, 0.999f, 0.25f, -0.5f },
    RenderCase { 4186.01f, 48000.0, 0.0f, 0.5f, 0.5f },
    RenderCase { 13289.75f, 44100.0, 0.77f, 1.0f, 0.0f },
    RenderCase { 0.0f, 48000.0, 0.3f, 1.0f, 1.0f },
    RenderCase { 48000.0f, 48000.0, 0.6f, 1.0f, 1.0f },      // increment exactly 1
    RenderCase { 70001.3f, 48000.0, 0.6f, 1.0f, 1.0f },      // increment above 1
    RenderCase { 1.0e7f, 44100.0, 0.2f, 0.5f, 0.5f },
    RenderCase { -300.0f, 48000.0, 0.4f, 1.0f, 1.0f }));     // negative increment

//==============================================================================
// A group renders exactly what its members render one after another, whatever they play.
struct MemberSetting { float frequency, position, leftGain, rightGain; };

struct GroupCase
{
    const char* name;
    std::vector<MemberSetting> members;
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo (const GroupCase& c, std::ostream* os) { *os << c.name; }

class GroupRender : public ::testing::TestWithParam<GroupCase> {};

TEST_P (GroupRender, MatchesTheMembersOneByOneBitForBit)
{
    const auto& c = GetParam();
    std::vector<WavetableOscillator> group (c.members.size());

    for (std::size_t m = 0; m < group.size(); ++m)
    {
        group[m].setBank (noiseBank());
        group[m].setFramePosition (c.members[m].position);
        group[m].start (c.members[m].frequency, 48000.0);
    }

    // A copy taken after start, so both sets begin from identical phases and positions.
    auto oneByOne = group;

    // Other oscillators to fetch for, high and low, on other frames.
    std::vector<WavetableOscillator> next (6);

    for (std::size_t u = 0; u < next.size(); ++u)
    {
        next[u].setBank (noiseBank());
        next[u].setFramePosition (0.17f * (float) u);
        // The frequencies run 55, 110, and so on up to 1760 Hz; positions step by 0.17 to reach
        // other frames.
        next[u].start (55.0f * (float) (1 << u), 48000.0);
    }

    std::vector<const WavetableOscillator*> upcoming;

    for (auto& u : next)
        upcoming.push_back (&u);

    std::mt19937 rng (12);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    // Sizes just below, at and above 8, plus odd and large ones.
    const int blockSizes[] = { 1, 7, 8, 9, 64, 333, 2048, 4096, 2 };
    int call = 0;

    for (auto n : blockSizes)
    {
        std::vector<float> left ((std::size_t) n), right ((std::size_t) n);

        for (auto& s : left)
            s = dist (rng);

        for (auto& s : right)
            s = dist (rng);

        auto refLeft = left, refRight = right;

        // Rebuilt each call from pointers into group. group is never resized, so the pointers stay
        // valid.
        std::vector<WavetableOscillator::GroupMember> members;

        for (std::size_t m = 0; m < group.size(); ++m)
            members.push_back ({ &group[m], c.members[m].leftGain, c.members[m].rightGain });

        // The last argument cycles 0 through 6 and never exceeds the six pointers in upcoming. The
        // output must match whatever value it takes.
        WavetableOscillator::renderAddGroup (members.data(), (int) members.size(), left.data(), right.data(), n,
                                             upcoming.data(), (int) (call++ % 7));

        // The reference adds each member's samples in member order. Float addition is not
        // associative, so the group must give exactly these sums.
        for (std::size_t m = 0; m < oneByOne.size(); ++m)
            oneByOne[m].renderAdd (refLeft.data(), refRight.data(), n, c.members[m].leftGain, c.members[m].rightGain);

        for (std::size_t j = 0; j < (std::size_t) n; ++j)
        {
            ASSERT_TRUE (sameBits (left[j], refLeft[j])) << "block " << n << " sample " << j;
            ASSERT_TRUE (sameBits (right[j], refRight[j])) << "block " << n << " sample " << j;
        }

        for (std::size_t m = 0; m < group.size(); ++m)
        {
            ASSERT_TRUE (sameBits (group[m].getPhase(), oneByOne[m].getPhase())) << "block " << n << " member " << m;

            // The frames move between calls, as the position LFOs move them.
            const auto moved = std::fmod (group[m].getFramePosition() + 0.031f, 1.0f);
            group[m].setFramePosition (moved);
            oneByOne[m].setFramePosition (moved);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Oscillator, GroupRender, ::testing::Values (
    GroupCase { "one", { { 220.0f, 0.5f, 0.7f, 0.3f } } },
    GroupCase { "AAndBOfALayer", { { 261.63f, 0.25f, 0.5f, 0.4f }, { 261.63f, 0.8f, 0.3f, 0.2f } } },
    GroupCase { "TwoLayersHighAndLow",
                { { 3520.0f, 0.1f, 0.2f, 0.0f }, { 3520.0f, 0.9f, 0.1f, 0.3f },
                  { 32.7f, 0.5f, 0.6f, 0.6f }, { 32.7f, 1.0f, -0.4f, 0.25f } } },
    GroupCase { "SixWithASilentMember",
                { { 110.0f, 0.0f, 0.5f, 0.5f }, { 110.0f, 0.3f, 0.0f, 0.0f }, { 440.0f, 0.6f, 0.25f, 0.75f },
                  { 440.0f, 0.61f, 0.75f, 0.25f }, { 13289.75f, 0.99f, 1.0f, 1.0f }, { 18000.0f, 0.45f, 0.3f, 0.1f } } },
    GroupCase { "AStandingAndAnAboveOneIncrement",
                { { 0.0f, 0.3f, 1.0f, 1.0f }, { 70001.3f, 0.6f, 0.5f, 0.5f }, { 880.0f, 0.2f, 0.5f, 0.5f } } },
    GroupCase { "ANegativeIncrement", { { 440.0f, 0.4f, 1.0f, 1.0f }, { -300.0f, 0.4f, 1.0f, 1.0f } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (WavetableOscillator, GroupCountsOfZeroOrLessDoNothing)
{
    WavetableOscillator osc;
    osc.setBank (noiseBank());
    osc.start (440.0f, 48000.0);
    float left = 0.25f, right = -0.5f;
    // The first member of a group.
    const WavetableOscillator::GroupMember member { &osc, 1.0f, 1.0f };

    for (auto n : { 0, -5 })
        WavetableOscillator::renderAddGroup (&member, 1, &left, &right, n, nullptr, 0);

    EXPECT_EQ (left, 0.25f);
    EXPECT_EQ (right, -0.5f);
    // The phase stays at its starting 0.
    EXPECT_EQ (osc.getPhase(), 0.0f);
}

//==============================================================================
TEST (WavetableOscillator, ZeroGainsLeaveBuffersAndMoveThePhase)
{
    WavetableOscillator silent, sounding;

    for (auto* osc : { &silent, &sounding })
    {
        osc->setBank (noiseBank());
        osc->start (440.0f, 48000.0);
    }

    // The right buffer holds -0.0. Adding a zero product would turn it into +0.0, which sameBits
    // catches, so a zero-gain render must leave the buffer untouched.
    std::vector<float> left (500, 0.25f), right (500, -0.0f), scratchL (500), scratchR (500);

    for (int block = 0; block < 50; ++block)
    {
        silent.renderAdd (left.data(), right.data(), 500, 0.0f, -0.0f);
        sounding.renderAdd (scratchL.data(), scratchR.data(), 500, 1.0f, 1.0f);
        // A silent oscillator still advances exactly as a sounding one does.
        ASSERT_TRUE (sameBits (silent.getPhase(), sounding.getPhase())) << "block " << block;
    }

    for (std::size_t j = 0; j < 500; ++j)
    {
        ASSERT_TRUE (sameBits (left[j], 0.25f));
        ASSERT_TRUE (sameBits (right[j], -0.0f));
    }
}

TEST (WavetableOscillator, CountsOfZeroOrLessDoNothing)
{
    WavetableOscillator osc;
    osc.setBank (noiseBank());
    osc.start (440.0f, 48000.0);
    // Moves the phase off 0 first, so "unchanged" is not trivially true.
    osc.advancePhase (100);
    const auto phase = osc.getPhase();

    float left[1] = { 0.5f }, right[1] = { 0.5f };
    osc.renderAdd (left, right, 0, 1.0f, 1.0f);
    osc.renderAdd (left, right, -5, 1.0f, 1.0f);
    // advancePhase with a count of 0 must also leave the phase alone.
    osc.advancePhase (0);

    EXPECT_EQ (osc.getPhase(), phase);
    EXPECT_EQ (left[0], 0.5f);
    EXPECT_EQ (right[0], 0.5f);
}

struct AdvanceCase { float frequency; double sampleRate; int count; };

class AdvancePhase : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P (AdvancePhase, LandsWhereRenderingWould)
{
    const auto& c = GetParam();
    WavetableOscillator advanced, rendered;

    for (auto* osc : { &advanced, &rendered })
    {
        osc->setBank (noiseBank());
        osc->start (c.frequency, c.sampleRate);
    }

    std::vector<float> left ((std::size_t) c.count), right ((std::size_t) c.count);

    for (int block = 0; block < 4; ++block)
    {
        advanced.advancePhase (c.count);
        rendered.renderAdd (left.data(), right.data(), c.count, 1.0f, 1.0f);

        // The same place in the cycle, up to the rounding of count single steps.
        const auto difference = std::abs (advanced.getPhase() - rendered.getPhase());
        EXPECT_LT (std::min (difference, 1.0f - difference), 2.0e-4f) << "block " << block;
        EXPECT_GE (advanced.getPhase(), 0.0f);
        EXPECT_LT (advanced.getPhase(), 1.0f);
    }

    // One multiply-add, not count steps.
    WavetableOscillator once;
    once.start (c.frequency, c.sampleRate);
    once.advancePhase (c.count);
    // From phase 0, advancePhase is expected to compute count * increment + phase and keep the
    // fraction. With 512 steps at 440 / 48000 that is about 4.6933, leaving a phase of about
    // 0.6933.
    const auto x = (float) c.count * once.getPhaseIncrement() + 0.0f;
    EXPECT_EQ (once.getPhase(), x - std::floor (x));
}

INSTANTIATE_TEST_SUITE_P (Oscillator, AdvancePhase, ::testing::Values (
    AdvanceCase { 440.0f, 48000.0, 512 }, AdvanceCase { 261.63f, 44100.0, 37 },
    AdvanceCase { 8000.0f, 48000.0, 1024 }, AdvanceCase { 55.0f, 96000.0, 1 }));

TEST (WavetableOscillator, UnusableSampleRateStaysFinite)
{
    // 440 / 1e-320 exceeds the double range, so like a zero rate it must give an increment of 0,
    // not an infinity.
    const double rates[] = { 0.0, -0.0, 1.0e-320 };

    for (auto rate : rates)
    {
        WavetableOscillator osc;
        osc.start (440.0f, rate);
        EXPECT_EQ (osc.getPhaseIncrement(), 0.0f);

        std::vector<float> left (256, 0.0f), right (256, 0.0f);
        osc.renderAdd (left.data(), right.data(), 256, 1.0f, 1.0f);
        // With a zero increment, even a count of 2^30 leaves the phase finite.
        osc.advancePhase (1 << 30);

        for (auto s : left)
            ASSERT_TRUE (std::isfinite (s));

        EXPECT_TRUE (std::isfinite (osc.getPhase()));
    }

    // A huge but finite increment times a huge count overflows: the phase stays usable.
    WavetableOscillator fast;
    // 3e38 still fits a float as an increment, but 2e9 times it overflows float.
    fast.start (3.0e38f, 1.0);
    ASSERT_TRUE (std::isfinite (fast.getPhaseIncrement()));
    fast.advancePhase (2000000000);
    EXPECT_TRUE (std::isfinite (fast.getPhase()));
}

TEST (WavetableOscillator, NullBankIsIgnored)
{
    WavetableOscillator osc;
    osc.setBank (noiseBank());
    // A null bank is ignored, and the previous bank stays set.
    osc.setBank (nullptr);
    EXPECT_EQ (osc.getBank(), noiseBank());
}
} // namespace
