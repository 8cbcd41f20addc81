#include "synth/WavetableBanks.h"

#include "LiteralBankGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace tessavine;

namespace
{
constexpr double pi = 3.141592653589793;

// Index of the first sample whose bits differ, or -1.
long firstDifference (const float* a, const float* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return (long) i;

    return -1;
}

std::string describe (long sampleIndex)
{
    return "mip " + std::to_string (sampleIndex / (256 * 2048)) + " frame " + std::to_string ((sampleIndex / 2048) % 256)
         + " sample " + std::to_string (sampleIndex % 2048);
}

// One bank-sized block, reused: the fast generator is cheap, the memory is not.
class BankBuffer : public ::testing::Test
{
protected:
    const float* build (int bankIndex)
    {
        WavetableBanks::buildBank (buffer.get(), bankIndex);
        return buffer.get();
    }

    const float* build (std::vector<WavetablePartial> partials)
    {
        WavetableBanks::buildPartialBank (buffer.get(), partials.data(), (int) partials.size());
        return buffer.get();
    }

    static const float* frame (const float* bank, int mip, int f) { return bank + WavetableBanks::frameOffset (mip, f); }

    // Expects a frame to follow a function of x = 2 pi s / 2048, less the function's mean over the
    // frame, to within float rounding.
    template <typename Fn>
    static void expectFrame (const float* samples, Fn expected, const std::string& what)
    {
        double values[2048], mean = 0.0;

        for (int s = 0; s < 2048; ++s)
        {
            values[s] = expected (2.0 * pi * s / 2048.0);
            mean += values[s] / 2048.0;
        }

        for (int s = 0; s < 2048; ++s)
            ASSERT_NEAR (samples[s], values[s] - mean, 2.0e-7) << what << " sample " << s;
    }

    std::unique_ptr<float[]> buffer { new float[WavetableBanks::samplesPerBank] };
};

//==============================================================================
class FastGeneratorMatchesLiteral : public ::testing::TestWithParam<int> {};

TEST_P (FastGeneratorMatchesLiteral, SampleForSample)
{
    const auto index = GetParam();
    const auto expected = tessavine::test::literal::buildBank (index);

    std::vector<float> fast (WavetableBanks::samplesPerBank, -7.0f);
    WavetableBanks::buildBank (fast.data(), index);

    const auto at = firstDifference (fast.data(), expected.data(), expected.size());
    EXPECT_EQ (at, -1) << WavetableBanks::getBankName (index) << ": " << describe (at);
}

// 12 and 16 partials, sub-harmonics that survive at mip 10, phases of pi, a total weight
// below 1, and two partials present in every frame.
INSTANTIATE_TEST_SUITE_P (Banks, FastGeneratorMatchesLiteral, ::testing::Values (0, 2, 8, 11, 14, 18),
                          [] (const auto& info) { return std::to_string (info.param); });

//==============================================================================
struct TableCase { int index; const char* name; int size; };

TEST (WavetableBanks, PartialTablesHaveTheirNamesAndLengths)
{
    const TableCase cases[] = {
        { 0, "JI Harmonic", 12 }, { 1, "Warm Analog", 12 }, { 2, "Choir", 16 }, { 3, "Strings", 12 },
        { 4, "Glass", 12 }, { 5, "Evolving", 12 }, { 6, "Organ", 12 }, { 7, "Ethereal", 12 },
        { 8, "Dark Matter", 12 }, { 9, "Sine", 1 }, { 10, "Square", 12 }, { 11, "Triangle", 8 },
        { 12, "Spectral Cloud", 16 }, { 13, "Metallic Resonance", 12 }, { 14, "Formant Vowel", 12 },
        { 15, "Warm Sub", 10 }, { 16, "Soft Flute", 10 }, { 17, "Velvet Pad", 10 }, { 18, "Whisper", 14 },
        { 19, "Deep Haze", 12 }, { -1, "JI Harmonic", 12 }, { 20, "Deep Haze", 12 }
    };

    for (const auto& c : cases)
    {
        EXPECT_STREQ (WavetableBanks::getBankName (c.index), c.name) << c.index;
        EXPECT_EQ (WavetableBanks::getPartialTable (c.index).size, c.size) << c.name;
    }

    // Values are used as listed: four-decimal amplitudes, phase pi for the alternating signs.
    const auto triangle = WavetableBanks::getPartialTable (11);
    EXPECT_EQ (triangle.partials[1].amplitude, 0.1111);
    EXPECT_EQ (triangle.partials[1].phase, pi);
    EXPECT_EQ (triangle.partials[2].phase, 0.0);
    EXPECT_EQ (WavetableBanks::getPartialTable (10).partials[1].amplitude, 0.3333);
    EXPECT_EQ (WavetableBanks::getPartialTable (0).partials[11].ratio, 1.666667);
}

TEST (WavetableBanks, LayoutAndMipBases)
{
    EXPECT_EQ (WavetableBanks::samplesPerBank, (std::size_t) 5767168);
    EXPECT_EQ (WavetableBanks::samplesPerBank * sizeof (float), (std::size_t) 23068672);
    EXPECT_EQ (WavetableBanks::frameOffset (3, 17), ((std::size_t) 3 * 256 + 17) * 2048);

    const double bases[] = { 20, 40, 80, 160, 320, 640, 1280, 2560, 5120, 10240, 20480 };

    for (int m = 0; m < 11; ++m)
        EXPECT_EQ (WavetableBanks::mipBaseFrequency (m), bases[m]);
}

//==============================================================================
TEST_F (BankBuffer, FrameZeroOfSineStartedBanksIsAPureSine)
{
    // Every bank whose only always-present partial is (1, 0, 0, 1, 0).
    const int banks[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17 };

    for (auto index : banks)
    {
        const auto* bank = build (index);

        for (int mip = 0; mip < 10; ++mip)
            expectFrame (frame (bank, mip, 0), [] (double x) { return std::sin (x); },
                         std::string (WavetableBanks::getBankName (index)) + " mip " + std::to_string (mip));
    }
}

TEST_F (BankBuffer, FormantVowelDividesByItsTotalWeight)
{
    const auto* bank = build (14);

    for (int mip = 0; mip <= 8; ++mip)
        expectFrame (frame (bank, mip, 0), [] (double x) { return (std::sin (x) + 0.75 * std::sin (2 * x)) / 1.75; },
                     "mip " + std::to_string (mip));

    // At mip 9 the second partial is above the band limit.
    expectFrame (frame (bank, 9, 0), [] (double x) { return std::sin (x); }, "mip 9");

    // The third partial, window (0, 0.08), is absent from frame 0 and present from frame 1.
    const auto t = std::sin (((1.0 / 255.0) / 0.08) * pi * 0.5);
    const auto w3 = t * t * 0.6;
    ASSERT_GT (w3, 0.0001);
    expectFrame (frame (bank, 0, 1),
                 [w3] (double x) { return (std::sin (x) + 0.75 * std::sin (2 * x) + w3 * std::sin (3 * x)) / (1.75 + w3); },
                 "frame 1");
}

TEST_F (BankBuffer, WhisperKeepsATotalWeightBelowOne)
{
    const auto* bank = build (18);

    for (int mip = 0; mip <= 9; ++mip)
        expectFrame (frame (bank, mip, 0), [] (double x) { return 0.8 * std::sin (x); }, "mip " + std::to_string (mip));
}

TEST_F (BankBuffer, MipTenKeepsOnlySubHarmonics)
{
    for (int index = 0; index < WavetableBanks::numBanks; ++index)
    {
        const auto* bank = build (index);
        const auto table = WavetableBanks::getPartialTable (index);
        bool hasSubHarmonic = false;

        for (int k = 0; k < table.size; ++k)
            hasSubHarmonic = hasSubHarmonic || table.partials[k].ratio <= 0.52734375;

        const auto* mip10 = frame (bank, 10, 0);
        bool silent = true;

        for (std::size_t i = 0; i < WavetableBanks::samplesPerMipLevel; ++i)
            silent = silent && mip10[i] == 0.0f;

        EXPECT_EQ (silent, ! hasSubHarmonic) << WavetableBanks::getBankName (index);
    }

    // "Dark Matter" at full position: 0.5, 0.25, 0.333 and 0.125 at full weight, divided by 1.9.
    const auto* darkMatter = build (8);
    expectFrame (frame (darkMatter, 10, 255), [] (double x)
                 {
                     return (0.8 * std::sin (0.5 * x) + 0.5 * std::sin (0.25 * x) + 0.35 * std::sin (0.333 * x)
                             + 0.25 * std::sin (0.125 * x)) / 1.9;
                 }, "Dark Matter mip 10 frame 255");
}

// A frame with a mean would be looped as a constant offset: the output would carry DC.
TEST_F (BankBuffer, EveryFrameIsCentredAndStaysWithinOne)
{
    for (int index = 0; index < WavetableBanks::numBanks; ++index)
    {
        const auto* bank = build (index);
        float peak = 0.0f;
        double largestMean = 0.0;
        std::string where;

        for (int mip = 0; mip < WavetableBanks::numMipLevels; ++mip)
        {
            for (int f = 0; f < WavetableBanks::framesPerMipLevel; ++f)
            {
                const auto* samples = frame (bank, mip, f);
                double sum = 0.0;

                for (int s = 0; s < WavetableBanks::frameSize; ++s)
                {
                    sum += samples[s];
                    peak = std::max (peak, std::abs (samples[s]));
                }

                if (std::abs (sum / WavetableBanks::frameSize) > largestMean)
                {
                    largestMean = std::abs (sum / WavetableBanks::frameSize);
                    where = "mip " + std::to_string (mip) + " frame " + std::to_string (f);
                }
            }
        }

        EXPECT_LE (largestMean, 1.0e-6) << WavetableBanks::getBankName (index) << " at " << where;
        EXPECT_LE (peak, 1.0f) << WavetableBanks::getBankName (index);
        EXPECT_GT (peak, 0.5f) << WavetableBanks::getBankName (index);
    }
}

//==============================================================================
// Edge rules of the generator, on tables made for them.
TEST_F (BankBuffer, BandLimitAndWeightFloorAreInclusiveAsStated)
{
    // 0.52734375 x 2 x 20480 is exactly 21600: it stays in; a hair above, it is left out.
    auto* bank = build ({ { 0.52734375, 0, 0, 1, 0 } });
    EXPECT_NE (frame (bank, 10, 7)[100], 0.0f);

    bank = build ({ { 0.5273438, 0, 0, 1, 0 } });
    EXPECT_EQ (frame (bank, 10, 7)[100], 0.0f);
    EXPECT_NE (frame (bank, 9, 7)[100], 0.0f);

    // A weight of exactly 0.0001 adds nothing; just above, it adds its plain (undivided) share.
    bank = build ({ { 1, 0, 0, 0.0001, 0 } });
    EXPECT_EQ (frame (bank, 0, 0)[512], 0.0f);

    bank = build ({ { 1, 0, 0, 0.0002, 0 } });
    EXPECT_EQ (frame (bank, 0, 0)[512], (float) (0.0002 * std::sin (512 * (1.0 / 2048.0) * (2.0 * pi))));

    // Weights adding up to more than 1 divide the sum.
    bank = build ({ { 1, 0, 0, 1, 0 }, { 1, 0, 0, 1, 0 } });
    EXPECT_EQ (frame (bank, 0, 0)[512], 1.0f);

    // No partials at all: silence everywhere.
    bank = build (std::vector<WavetablePartial> {});
    EXPECT_EQ (frame (bank, 4, 200)[1234], 0.0f);
}

TEST_F (BankBuffer, MorphWindowFadesAlongSinSquared)
{
    // Window (0.2, 0.6): absent up to frame 51 (pos 0.2), full from frame 153 (pos 0.6).
    const auto* bank = build ({ { 2, 0.2, 0.6, 1, 0 } });
    const int s = 256;   // sin (2 x 2 pi x 256 / 2048) = 1
    EXPECT_EQ (frame (bank, 0, 51)[s], 0.0f);
    EXPECT_EQ (frame (bank, 0, 153)[s], 1.0f);
    EXPECT_EQ (frame (bank, 0, 255)[s], 1.0f);

    const auto pos = 100.0 / 255.0;
    const auto t = std::sin (((pos - 0.2) / 0.4) * pi * 0.5);
    EXPECT_NEAR (frame (bank, 0, 100)[s], t * t, 1.0e-7);
}

//==============================================================================
TEST (WavetableBanks, GetBankClampsAndReturnsTheSameBlock)
{
    const auto* first = WavetableBanks::getBank (0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (WavetableBanks::getBank (-1), first);
    EXPECT_EQ (WavetableBanks::getBank (0), first);
    EXPECT_EQ (WavetableBanks::getBankIfReady (0), first);
    EXPECT_EQ (WavetableBanks::getBankIfReady (-5), first);
    EXPECT_TRUE (WavetableBanks::isBankReady (0));

    const auto* last = WavetableBanks::getBank (20);
    EXPECT_EQ (WavetableBanks::getBank (19), last);
    EXPECT_EQ (WavetableBanks::getBankIfReady (1000), last);
    EXPECT_NE (first, last);

    // The process-wide bank holds exactly what the generator makes.
    std::vector<float> expected (WavetableBanks::samplesPerBank);
    WavetableBanks::buildBank (expected.data(), 19);
    EXPECT_EQ (firstDifference (last, expected.data(), expected.size()), -1);
}

//==============================================================================
// Stores with generators that count, block or fail, so that the build-once protocol shows.
std::array<std::atomic<int>, WavetableBanks::numBanks> buildCounts;

void countingGenerator (float* destination, int bankIndex)
{
    buildCounts[(std::size_t) bankIndex].fetch_add (1);

    // Widen the window in which a second caller can arrive while this one is building.
    for (int i = 0; i < 200; ++i)
        std::this_thread::yield();

    destination[0] = (float) bankIndex;
    destination[WavetableBanks::samplesPerBank - 1] = (float) bankIndex;
}

void resetCounts()
{
    for (auto& c : buildCounts)
        c = 0;
}

// The oscillators' reads are spread over hundreds of MiB: every bank starts on a 2 MiB boundary,
// so that it can sit on huge pages.
TEST (WavetableBankStore, BanksStartOnHugePageBoundaries)
{
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    WavetableBankStore store (countingGenerator);

    for (int bank : { 0, 7, 19 })
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (store.getBank (bank)) % hugePage, 0u) << "bank " << bank;

    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (WavetableBanks::getBank (0)) % hugePage, 0u);
}

TEST (WavetableBankStore, TwoThreadsAskingForOneBankBuildItOnce)
{
    for (int round = 0; round < 10; ++round)
    {
        resetCounts();
        WavetableBankStore store (countingGenerator);
        std::atomic<int> arrived { 0 };
        const float* results[2] = {};

        auto ask = [&] (int slot)
        {
            arrived.fetch_add (1);

            while (arrived.load() < 2)
                std::this_thread::yield();

            results[slot] = store.getBank (5);
        };

        std::thread a (ask, 0), b (ask, 1);
        a.join();
        b.join();

        ASSERT_NE (results[0], nullptr);
        EXPECT_EQ (results[0], results[1]);
        EXPECT_EQ (buildCounts[5].load(), 1);
        EXPECT_EQ (results[0][0], 5.0f);
        EXPECT_TRUE (store.isBankReady (5));
        EXPECT_FALSE (store.isBankReady (4));
    }
}

// A generator that holds the build until the test lets it go.
struct BuildGate
{
    std::mutex lock;
    std::condition_variable changed;
    bool started = false, released = false;
} gate;

void gatedGenerator (float* destination, int bankIndex)
{
    std::unique_lock<std::mutex> l (gate.lock);
    gate.started = true;
    gate.changed.notify_all();
    gate.changed.wait (l, [] { return gate.released; });
    destination[0] = (float) bankIndex;
}

TEST (WavetableBankStore, AudioThreadRequestNeverWaitsForABuild)
{
    gate.started = gate.released = false;
    WavetableBankStore store (gatedGenerator);
    const float* built = nullptr;
    std::thread builder ([&] { built = store.getBank (3); });

    {
        std::unique_lock<std::mutex> l (gate.lock);
        gate.changed.wait (l, [] { return gate.started; });
    }

    // Bank 3 is being built and bank 4 by nobody: both answers come at once.
    EXPECT_EQ (store.getBankIfReady (3), nullptr);
    EXPECT_FALSE (store.isBankReady (3));
    EXPECT_EQ (store.getBankIfReady (4), nullptr);

    {
        const std::lock_guard<std::mutex> l (gate.lock);
        gate.released = true;
    }

    gate.changed.notify_all();
    builder.join();

    ASSERT_NE (built, nullptr);
    EXPECT_EQ (store.getBankIfReady (3), built);
    EXPECT_EQ (built[0], 3.0f);
}

std::atomic<int> failuresLeft { 0 };

void failingGenerator (float* destination, int bankIndex)
{
    if (failuresLeft.fetch_sub (1) > 0)
        throw std::bad_alloc();

    destination[0] = (float) bankIndex;
}

TEST (WavetableBankStore, FailedBuildLeavesTheSlotForALaterTry)
{
    WavetableBankStore store (failingGenerator);
    failuresLeft = 1;

    EXPECT_THROW (store.getBank (7), std::bad_alloc);
    EXPECT_FALSE (store.isBankReady (7));
    EXPECT_EQ (store.getBankIfReady (7), nullptr);

    const auto* bank = store.getBank (7);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank[0], 7.0f);
    EXPECT_EQ (store.getBankIfReady (7), bank);
}

// The one test that holds all twenty banks (440 MiB): several threads prewarm while others ask.
TEST (WavetableBankStore, PrewarmBuildsEveryBankOnceWhateverTheRace)
{
    resetCounts();
    WavetableBankStore store (countingGenerator);
    const float* asked[WavetableBanks::numBanks] = {};

    std::thread prewarmA ([&] { store.prewarmAllBanks (3); });
    std::thread prewarmB ([&] { store.prewarmAllBanks (1); });
    std::thread asker ([&]
    {
        for (int i = WavetableBanks::numBanks - 1; i >= 0; --i)
            asked[i] = store.getBank (i);
    });

    prewarmA.join();
    prewarmB.join();
    asker.join();

    for (int i = 0; i < WavetableBanks::numBanks; ++i)
    {
        EXPECT_EQ (buildCounts[(std::size_t) i].load(), 1) << "bank " << i;
        EXPECT_TRUE (store.isBankReady (i));
        EXPECT_EQ (store.getBankIfReady (i), asked[i]);
        EXPECT_EQ (asked[i][0], (float) i);
    }

    store.prewarmAllBanks (2);

    for (int i = 0; i < WavetableBanks::numBanks; ++i)
        EXPECT_EQ (buildCounts[(std::size_t) i].load(), 1) << "bank " << i;
}

TEST (WavetableBankStore, PrewarmPassesOnAFailureAndALaterCallFinishes)
{
    WavetableBankStore store (failingGenerator);
    failuresLeft = 1;

    EXPECT_THROW (store.prewarmAllBanks (1), std::bad_alloc);

    // The failing bank is the first one taken; the thread that hit it stops, so with one
    // thread nothing else is built, and the next prewarm finishes the job.
    EXPECT_FALSE (store.isBankReady (0));
    store.prewarmAllBanks (1);

    for (int i = 0; i < WavetableBanks::numBanks; ++i)
        EXPECT_TRUE (store.isBankReady (i));
}
//==============================================================================
// The order in which a store's generator is called; the first build can be held until the test
// lets it go.
struct BuildOrder
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> banks;
    bool holdFirst = false, released = false;
} buildOrder;

void resetBuildOrder (bool holdFirst)
{
    const std::lock_guard<std::mutex> l (buildOrder.lock);
    buildOrder.banks.clear();
    buildOrder.holdFirst = holdFirst;
    buildOrder.released = false;
}

void orderedGenerator (float* destination, int bankIndex)
{
    std::unique_lock<std::mutex> l (buildOrder.lock);
    buildOrder.banks.push_back (bankIndex);
    buildOrder.changed.notify_all();

    if (buildOrder.holdFirst && buildOrder.banks.size() == 1)
        buildOrder.changed.wait (l, [] { return buildOrder.released; });

    destination[0] = (float) bankIndex;
}

// Every bank index from 0 to 19 that is not in `first`, after `first`.
std::vector<int> thenTheRest (std::vector<int> first)
{
    for (int i = 0; i < WavetableBanks::numBanks; ++i)
        if (std::find (first.begin(), first.end(), i) == first.end())
            first.push_back (i);

    return first;
}

TEST (WavetableBankStore, RequestedBanksAreBuiltFirstLatestRequestFirst)
{
    resetBuildOrder (false);
    WavetableBankStore store (orderedGenerator);
    store.getBank (3);

    store.requestBank (12);
    store.requestBank (3);    // ready already: changes nothing
    store.requestBank (25);   // clamped to 19
    store.requestBank (5);
    store.prewarmAllBanks (1);

    EXPECT_EQ (buildOrder.banks, thenTheRest ({ 3, 5, 19, 12 }));
}

TEST (WavetableBankStore, BankRequestedDuringTheBuildIsTakenNext)
{
    resetBuildOrder (true);
    WavetableBankStore store (orderedGenerator);
    std::thread builder ([&] { store.prewarmAllBanks (1); });

    {
        std::unique_lock<std::mutex> l (buildOrder.lock);
        buildOrder.changed.wait (l, [] { return ! buildOrder.banks.empty(); });
    }

    // Bank 0 is being built; the user picks 17 and then 9.
    store.requestBank (17);
    store.requestBank (9);

    {
        const std::lock_guard<std::mutex> l (buildOrder.lock);
        buildOrder.released = true;
    }

    buildOrder.changed.notify_all();
    builder.join();

    EXPECT_EQ (buildOrder.banks, thenTheRest ({ 0, 9, 17 }));

    for (int i = 0; i < WavetableBanks::numBanks; ++i)
        EXPECT_TRUE (store.isBankReady (i));
}
} // namespace
