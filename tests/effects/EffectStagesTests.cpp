/*
 * Checks three effect stages, StereoDelayEffect, ThreeBandEq and ReverbEffect, by running
 * impulses, tones and noise through them on JUCE audio buffers. Small helpers build process specs
 * and impulse buffers, cut a buffer into sub-blocks, and measure peaks, RMS and echo levels. Each
 * stage is configured, prepared and reset before any audio runs. The equaliser tests also count
 * coefficient rebuilds and compare the output with ReferenceEq and with JUCE's coefficient
 * factories. Table-driven tests loop over their cases under SCOPED_TRACE, so a failure names its
 * case.
 */
#include "effects/EffectStages.h"
#include "effects/ReferenceEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tessavine;

namespace
{
using Buffer = juce::AudioBuffer<float>;

// Builds a ProcessSpec in JUCE's field order: sample rate, maximum block size, channel count. The
// default block size of 512 matches runInBlocks.
juce::dsp::ProcessSpec makeSpec (double rate, int channels, int blockSize = 512)
{
    return { rate, (juce::uint32) blockSize, (juce::uint32) channels };
}

// Runs a stage over a whole buffer in blocks of at most blockSize samples, as the processor does.
template <typename Stage>
void runInBlocks (Stage& stage, Buffer& buffer, int blockSize = 512)
{
    // One AudioBlock wraps the whole buffer, so each sub-block is a view onto it and the stage
    // writes its output in place.
    juce::dsp::AudioBlock<float> whole (buffer);

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block takes what remains: 20000 samples in blocks of 512 give 39 full blocks
        // and a final block of 32 samples.
        const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
        stage.process (whole.getSubBlock ((size_t) start, (size_t) length));
    }
}

// Returns a cleared buffer with 1.0 at sample 0 on every channel, or only on channelWithImpulse
// when that is 0 or more.
Buffer impulse (int channels, int length, int channelWithImpulse = -1)
{
    Buffer buffer (channels, length);
    // The AudioBuffer constructor leaves its samples undefined, so the buffer is cleared before
    // the impulse is written.
    buffer.clear();

    for (int ch = 0; ch < channels; ++ch)
        if (channelWithImpulse < 0 || ch == channelWithImpulse)
            buffer.setSample (ch, 0, 1.0f);

    return buffer;
}

// Indices of the samples whose magnitude exceeds the threshold.
std::vector<int> peaks (const Buffer& buffer, int channel, float threshold = 0.05f)
{
    std::vector<int> result;

    // The comparison is strict: a sample of exactly 0.05 is not counted as a peak.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > threshold)
            result.push_back (i);

    return result;
}

// Sums the squares in double precision. The jmax keeps a length of 0 from dividing by zero, so an
// empty span gives 0.
float rms (const float* data, int length)
{
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
        sum += (double) data[i] * data[i];

    return (float) std::sqrt (sum / juce::jmax (1, length));
}

//==============================================================================
struct DelayStage
{
    StereoDelayEffect delay;

    // The mix is set before prepare, and feedback and mode after reset. The delay time stays at
    // what prepare leaves unless a test calls setTime.
    DelayStage (double rate, int channels, float mix, float feedback, int mode)
    {
        delay.setMix (mix);
        delay.prepare (makeSpec (rate, channels));
        delay.reset();
        delay.setFeedback (feedback);
        delay.setMode (mode);
    }
};

TEST (StereoDelayEffect, PrepareSetsTheDefaultTimeOf375Milliseconds)
{
    DelayStage stage (48000.0, 2, 1.0f, 0.0f, 0);
    // 375 ms at 48 kHz is 0.375 × 48000 = 18000 samples.
    EXPECT_FLOAT_EQ (stage.delay.getDelaySamples(), 18000.0f);

    // With a fully wet mix and no feedback, the dry impulse at sample 0 is removed, so the echo at
    // 18000 is the only peak on each channel.
    auto buffer = impulse (2, 20000);
    runInBlocks (stage.delay, buffer);

    EXPECT_EQ (peaks (buffer, 0), std::vector<int> ({ 18000 }));
    EXPECT_EQ (peaks (buffer, 1), std::vector<int> ({ 18000 }));
}

// Peak magnitude in the 20 samples from where the k-th echo of a delay of d samples begins.
float echoLevel (const Buffer& buffer, int channel, int d, int k)
{
    // getMagnitude gives the largest absolute value in the window. For example, d = 100 and k = 2
    // looks at samples 200 to 219.
    return buffer.getMagnitude (channel, k * d, 20);
}

struct EchoCase
{
    const char* name;
    int mode;
    float feedback;
    const char* sides;     // side of echoes 1, 2 and 3: 'L', 'R' or '-' for none
};

// A left-only impulse with a 100-sample delay: the first echo always returns on its own side;
// further repeats stay there in "Normal" and alternate in "PingPong" (any mode other than 0).
TEST (StereoDelayEffect, EchoTimesAndSides)
{
    const std::vector<EchoCase> cases {
        { "normal, no feedback", 0, 0.0f, "L--" },
        { "ping-pong, no feedback", 1, 0.0f, "L--" },
        { "normal, feedback", 0, 0.5f, "LLL" },
        { "ping-pong, feedback", 1, 0.5f, "LRL" },
        { "mode 2 is ping-pong", 2, 0.5f, "LRL" },
    };

    constexpr int d = 100;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayStage stage (48000.0, 2, 1.0f, c.feedback, c.mode);
        // setTime takes seconds, so 100 / 48000 s asks for a delay of exactly 100 samples.
        stage.delay.setTime ((float) d / 48000.0f);

        // The impulse is on the left channel only, and the buffer is four delays long, so echoes 1
        // to 3 start at 100, 200 and 300.
        auto buffer = impulse (2, 4 * d, 0);
        // Blocks of 64 samples mean each 100-sample delay spans more than one process call.
        runInBlocks (stage.delay, buffer, 64);

        // Before the first echo both channels must be silent, because a mix of 1 leaves no dry
        // signal.
        EXPECT_LT (buffer.getMagnitude (0, 0, d - 1), 1.0e-4f);
        EXPECT_LT (buffer.getMagnitude (1, 0, d - 1), 1.0e-4f);

        for (int k = 1; k <= 3; ++k)
        {
            const auto side = c.sides[k - 1];
            // A channel's level must exceed 0.01 exactly when the case string names that side. A
            // '-' requires both channels to be quiet.
            EXPECT_EQ (echoLevel (buffer, 0, d, k) > 0.01f, side == 'L') << "echo " << k;
            EXPECT_EQ (echoLevel (buffer, 1, d, k) > 0.01f, side == 'R') << "echo " << k;
        }
    }
}

TEST (StereoDelayEffect, FeedbackPassesTheLowPassButTheFirstEchoDoesNot)
{
    DelayStage stage (48000.0, 2, 1.0f, 0.9f, 0);
    // A 1000-sample delay with feedback 0.9: the first echo lands at 1000 and the second starts at
    // 2000.
    stage.delay.setTime (1000.0f / 48000.0f);

    auto buffer = impulse (2, 2100, 0);
    runInBlocks (stage.delay, buffer);

    // The first echo is a single sample of about 1.0, and the 900 samples after it are exactly
    // zero, so no filtering smears it.
    EXPECT_NEAR (buffer.getSample (0, 1000), 1.0f, 1.0e-4f);
    EXPECT_EQ (buffer.getMagnitude (0, 1001, 900), 0.0f);

    // The second echo is the low-passed first one: smeared, so its peak stays below 0.9.
    const auto second = echoLevel (buffer, 0, 1000, 2);
    // Above 0.05 shows that feedback produced a second echo. Below 0.891 (0.9 × 0.99) shows its
    // energy is spread over several samples rather than arriving as one scaled copy.
    EXPECT_GT (second, 0.05f);
    EXPECT_LT (second, 0.9f * 0.99f);
}

// JUCE 7.0.5's Lagrange line leaks the newest sample at delays just below its maximum. Nothing
// may come out at sample 0 with a fully wet mix, whatever the delay; the echo lands where asked.
TEST (StereoDelayEffect, DelaysNearTheMaximumLeakNothing)
{
    // Each case gives the sample rate, the requested delay in seconds, and the sample where the
    // first echo should appear.
    struct Case { double rate; float seconds; int expectedEcho; };
    const std::vector<Case> cases {
        { 96000.0, 191999.5f / 96000.0f, 191999 },
        { 96000.0, 191999.04f / 96000.0f, 191999 },
        { 96000.0, 2.0f, 192000 },
        { 192000.0, 2.0f, 192000 },     // above 1 s at 192 kHz is held at 1 s
        { 192000.0, 0.5f, 96000 },
    };

    for (const auto& c : cases)
    {
        // The trace labels each case by its requested delay in samples, for example 191999.5.
        SCOPED_TRACE (c.seconds * (float) c.rate);
        DelayStage stage (c.rate, 2, 1.0f, 0.0f, 0);
        stage.delay.setTime (c.seconds);

        // 192100 samples cover the latest expected echo at 192000, plus a margin.
        auto buffer = impulse (2, 192100);
        runInBlocks (stage.delay, buffer);

        // Both channels must read exactly zero at sample 0, so no input reaches the output without
        // delay.
        EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
        EXPECT_EQ (buffer.getSample (1, 0), 0.0f);

        const auto found = peaks (buffer, 0, 0.2f);
        ASSERT_FALSE (found.empty());
        // The first sample above 0.2 may be one sample away from the expected position, which
        // allows for fractional delays such as 191999.5.
        EXPECT_LE (std::abs (found.front() - c.expectedEcho), 1);
    }
}

TEST (StereoDelayEffect, MonoBlockCarriesTheEcho)
{
    // A single channel in mode 1 (ping-pong) with no feedback: the echo still comes back on that
    // channel, at sample 50.
    DelayStage stage (44100.0, 1, 1.0f, 0.0f, 1);
    stage.delay.setTime (50.0f / 44100.0f);

    auto buffer = impulse (1, 200);
    runInBlocks (stage.delay, buffer);

    EXPECT_EQ (peaks (buffer, 0), std::vector<int> ({ 50 }));
}

TEST (StereoDelayEffect, MixBlendsDryAndWetLinearly)
{
    // The dry gain is 1 − mix and the wet gain is mix. At mix 0.25, sample 0 reads 0.75 and the
    // echo at sample 10 reads 0.25.
    for (auto mix : { 0.0f, 0.25f, 1.0f })
    {
        SCOPED_TRACE (mix);
        DelayStage stage (48000.0, 2, mix, 0.0f, 0);
        stage.delay.setTime (10.0f / 48000.0f);

        auto buffer = impulse (2, 64);
        runInBlocks (stage.delay, buffer);

        EXPECT_NEAR (buffer.getSample (0, 0), 1.0f - mix, 1.0e-6f);
        EXPECT_NEAR (buffer.getSample (1, 10), mix, 1.0e-4f);
    }
}

TEST (StereoDelayEffect, MixIsClampedToTheUnitRange)
{
    // A mix of −1 behaves as 0 (sample 0 stays at 1), and a mix of 3 behaves as 1 (sample 0
    // becomes 0).
    for (auto [mix, expectedWet] : std::vector<std::pair<float, float>> { { -1.0f, 0.0f }, { 3.0f, 1.0f } })
    {
        DelayStage stage (48000.0, 2, mix, 0.0f, 0);
        stage.delay.setTime (10.0f / 48000.0f);
        auto buffer = impulse (2, 64);
        runInBlocks (stage.delay, buffer);
        EXPECT_NEAR (buffer.getSample (0, 0), 1.0f - expectedWet, 1.0e-6f);
    }
}

//==============================================================================
TEST (ThreeBandEq, GainFactors)
{
    // The expected values follow 10^(dB/20): −12 dB gives about 0.2512 and +12 dB about 3.981.
    // −100 dB gives exactly 0, while −99.9 dB still gives a small positive factor.
    EXPECT_EQ (ThreeBandEq::gainFactor (0.0f), 1.0f);
    EXPECT_NEAR (ThreeBandEq::gainFactor (-12.0f), 0.2511886f, 1.0e-6f);
    EXPECT_NEAR (ThreeBandEq::gainFactor (12.0f), 3.9810717f, 1.0e-5f);
    EXPECT_EQ (ThreeBandEq::gainFactor (-100.0f), 0.0f);
    EXPECT_GT (ThreeBandEq::gainFactor (-99.9f), 0.0f);
}

TEST (ThreeBandEq, RebuildsOnlyWhenASettingChanged)
{
    // getCoefficientBuildCount counts coefficient rebuilds, and an equaliser that has not been
    // prepared has made none.
    ThreeBandEq eq;
    EXPECT_EQ (eq.getCoefficientBuildCount(), 0);

    eq.prepare (makeSpec (48000.0, 2));
    EXPECT_EQ (eq.getCoefficientBuildCount(), 1) << "prepare always builds";

    eq.updateCoefficients();
    EXPECT_EQ (eq.getCoefficientBuildCount(), 1) << "same four values build nothing";

    eq.prepare (makeSpec (44100.0, 2));
    EXPECT_EQ (eq.getCoefficientBuildCount(), 2) << "a new prepare builds again";

    eq.setMidFreq (2000.0f);
    eq.updateCoefficients();
    EXPECT_EQ (eq.getCoefficientBuildCount(), 3);

    // Setting the same mid frequency again, and a high gain equal to its current value, changes
    // nothing, so the count stays at 3.
    eq.setMidFreq (2000.0f);
    eq.setHighGain (0.0f);
    eq.updateCoefficients();
    EXPECT_EQ (eq.getCoefficientBuildCount(), 3);

    // NaN never equals itself, so each update sees a changed low gain. Two updates make two
    // builds, taking the count from 3 to 5.
    eq.setLowGain (std::numeric_limits<float>::quiet_NaN());
    eq.updateCoefficients();
    eq.updateCoefficients();
    EXPECT_EQ (eq.getCoefficientBuildCount(), 5) << "a NaN never compares equal";
}

// The allocation-free rebuild must give exactly what JUCE's own coefficient factories give.
TEST (ThreeBandEq, CoefficientsMatchJuceFactories)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // The settings are given before prepare, which builds all three bands from them.
    ThreeBandEq eq;
    eq.setLowGain (-7.5f);
    eq.setMidGain (4.2f);
    eq.setMidFreq (3150.0f);
    eq.setHighGain (11.0f);
    eq.prepare (makeSpec (44100.0, 2));

    // The expected bands are a low shelf at 200 Hz with Q 0.707, a peak at the mid frequency with
    // Q 1, and a high shelf at 8000 Hz with Q 0.707. Each takes its gain from gainFactor.
    const Coefficients::Ptr expected[] {
        Coefficients::makeLowShelf (44100.0, 200.0f, 0.707f, ThreeBandEq::gainFactor (-7.5f)),
        Coefficients::makePeakFilter (44100.0, 3150.0f, 1.0f, ThreeBandEq::gainFactor (4.2f)),
        Coefficients::makeHighShelf (44100.0, 8000.0f, 0.707f, ThreeBandEq::gainFactor (11.0f)),
    };

    for (int band = 0; band < 3; ++band)
    {
        const auto actual = eq.getBandCoefficients (band);

        // EXPECT_EQ rather than EXPECT_NEAR: each of the five stored coefficients must match bit
        // for bit.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (actual[(size_t) i], expected[band]->coefficients[i]) << "band " << band << " coefficient " << i;
    }
}

// Each case holds the three band gains in dB, the mid frequency, the test tone, and the level
// change expected at that tone.
struct EqToneCase
{
    const char* name;
    float low, mid, midFreq, high;
    float toneHz;
    float expectedGainDb;
};

TEST (ThreeBandEq, BandsShapeTones)
{
    const std::vector<EqToneCase> cases {
        { "flat", 0.0f, 0.0f, 1000.0f, 0.0f, 1000.0f, 0.0f },
        { "low shelf boost at 30 Hz", 12.0f, 0.0f, 1000.0f, 0.0f, 30.0f, 12.0f },
        { "low shelf cut leaves 5 kHz", -12.0f, 0.0f, 1000.0f, 0.0f, 5000.0f, 0.0f },
        { "peak at its centre", 0.0f, 6.0f, 2500.0f, 0.0f, 2500.0f, 6.0f },
        { "high shelf cut at 18 kHz", 0.0f, 0.0f, 1000.0f, -12.0f, 18000.0f, -12.0f },
    };

    constexpr double rate = 48000.0;
    // One second of tone at 48 kHz.
    constexpr int length = 48000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ThreeBandEq eq;
        eq.setLowGain (c.low);
        eq.setMidGain (c.mid);
        eq.setMidFreq (c.midFreq);
        eq.setHighGain (c.high);
        eq.prepare (makeSpec (rate, 2));
        eq.reset();

        Buffer buffer (2, length);

        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float) std::sin (juce::MathConstants<double>::twoPi * c.toneHz * i / rate));

        // Levels are measured over the second half only, after the filters' start-up transient.
        // The input level is taken once, from channel 0, because both channels carry the same
        // tone.
        const auto inputLevel = rms (buffer.getReadPointer (0, length / 2), length / 2);
        runInBlocks (eq, buffer);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto outputLevel = rms (buffer.getReadPointer (ch, length / 2), length / 2);
            // The output-to-input RMS ratio, in dB, must be within 0.5 dB of the expected change.
            // For example, a +12 dB boost is a ratio near 3.98.
            EXPECT_NEAR (juce::Decibels::gainToDecibels (outputLevel / inputLevel), c.expectedGainDb, 0.5f);
        }
    }
}

TEST (ThreeBandEq, StaysStableAtLowSampleRates)
{
    for (auto rate : { 22050.0, 16000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        ThreeBandEq eq;
        // An 8000 Hz mid frequency is at or above Nyquist at these rates (4000 Hz at 8 kHz). The
        // high shelf also sits at 8000 Hz, and both bands are boosted by 12 dB.
        eq.setMidFreq (8000.0f);
        eq.setMidGain (12.0f);
        eq.setHighGain (12.0f);
        eq.prepare (makeSpec (rate, 1));

        // A fixed seed makes the noise the same on every run.
        juce::Random random (1);
        Buffer buffer (1, 8192);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);

        runInBlocks (eq, buffer);

        // ASSERT stops at the first sample that is not finite or reaches a magnitude of 100, and
        // reports its index.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::abs (buffer.getSample (0, i)) < 100.0f) << i;
    }
}

// Steady settings keep the output of the equaliser before its settings glided, bit for bit,
// whatever the block sizes; so do settings given before prepare().
TEST (ThreeBandEq, SteadySettingsGiveTheOutputOfTheUnglidedBands)
{
    struct Case { const char* name; float low, mid, midFreq, high; double rate; int channels; };
    const std::vector<Case> cases {
        { "all bands", 4.5f, 12.0f, 200.0f, -6.0f, 48000.0, 2 },
        { "flat but run", 0.0f, 0.0f, 1000.0f, 0.0f, 44100.0, 2 },
        { "mid above nyquist share", -3.0f, 9.0f, 8000.0f, 2.0f, 16000.0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ThreeBandEq eq;
        ReferenceEq reference;
        eq.setLowGain (c.low);
        eq.setMidGain (c.mid);
        eq.setMidFreq (c.midFreq);
        eq.setHighGain (c.high);
        // The reference gets the same four settings, and both equalisers receive them before
        // prepare with the same spec.
        reference.set (c.low, c.mid, c.midFreq, c.high);
        eq.prepare (makeSpec (c.rate, c.channels));
        reference.prepare (makeSpec (c.rate, c.channels));

        juce::Random random (3);
        Buffer a (c.channels, 20000), b (c.channels, 20000);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                a.setSample (ch, i, random.nextFloat() - 0.5f);

        // b starts as an exact copy of a, so any difference in the output comes from the two
        // equalisers.
        b.makeCopyOf (a);
        juce::dsp::AudioBlock<float> blockA (a), blockB (b);

        for (int start = 0; start < a.getNumSamples();)
        {
            // Block lengths are random from 1 to 700 samples, with the last one cut to what
            // remains, so block boundaries fall at arbitrary positions.
            const auto length = juce::jmin (1 + random.nextInt (700), a.getNumSamples() - start);

            // The processor hands the settings over every block.
            eq.setLowGain (c.low);
            eq.setMidGain (c.mid);
            eq.setMidFreq (c.midFreq);
            eq.setHighGain (c.high);

            eq.process (blockA.getSubBlock ((size_t) start, (size_t) length));
            reference.process (blockB.getSubBlock ((size_t) start, (size_t) length));
            start += length;
        }

        // memcmp compares bit patterns, which is stricter than float equality: +0 and −0 would
        // count as different.
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()), 0)
                << "channel " << ch;
    }
}

// A change reaches its band over about 20 ms, with new coefficients at least every 32 samples,
// and ends exactly on the coefficients of the new setting.
TEST (ThreeBandEq, ChangesGlideInStepsOfAtMost32Samples)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    constexpr double rate = 48000.0;
    // The glide length in samples, rounded down. For example, a glideSeconds of 0.02 gives 960
    // samples at 48 kHz.
    const auto glideSamples = (int) std::floor (rate * ThreeBandEq::glideSeconds);

    struct Case { const char* name; int band; float low, mid, midFreq, high; };
    const std::vector<Case> cases {
        { "mid frequency 8000 to 200 Hz", 1, 0.0f, 12.0f, 200.0f, 0.0f },
        { "mid gain +12 to -12 dB", 1, 0.0f, -12.0f, 8000.0f, 0.0f },
        { "low gain 0 to +12 dB", 0, 12.0f, 12.0f, 8000.0f, 0.0f },
        { "high gain 0 to -12 dB", 2, 0.0f, 12.0f, 8000.0f, -12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ThreeBandEq eq;
        // Every case starts from a mid band at +12 dB and 8000 Hz. prepare builds those
        // coefficients directly, and before records the tested band.
        eq.setMidGain (12.0f);
        eq.setMidFreq (8000.0f);
        eq.prepare (makeSpec (rate, 2));
        const auto before = eq.getBandCoefficients (c.band);

        eq.setLowGain (c.low);
        eq.setMidGain (c.mid);
        eq.setMidFreq (c.midFreq);
        eq.setHighGain (c.high);

        const Coefficients::Ptr target[] {
            Coefficients::makeLowShelf (rate, 200.0f, 0.707f, ThreeBandEq::gainFactor (c.low)),
            Coefficients::makePeakFilter (rate, c.midFreq, 1.0f, ThreeBandEq::gainFactor (c.mid)),
            Coefficients::makeHighShelf (rate, 8000.0f, 0.707f, ThreeBandEq::gainFactor (c.high)),
        };

        // Compares all five coefficients exactly with the factory's target for the band under
        // test.
        const auto isTarget = [&] (const std::array<float, 5>& k)
        {
            for (int i = 0; i < 5; ++i)
                if (k[(size_t) i] != target[c.band]->coefficients[i])
                    return false;
            return true;
        };

        // Blocks of 96 samples: three rebuilds per block, each set different from the last.
        Buffer buffer (2, 96);
        auto previous = before;
        int processed = 0, sets = 0;

        // The loop runs until the band reaches its target, capped at four glide lengths so that a
        // glide which never ends still stops. Each pass processes a cleared 96-sample block.
        while (! isTarget (previous) && processed < 4 * glideSamples)
        {
            buffer.clear();
            eq.process (juce::dsp::AudioBlock<float> (buffer));
            processed += buffer.getNumSamples();

            const auto now = eq.getBandCoefficients (c.band);
            // std::array compares all five values, so each block must bring at least one changed
            // coefficient.
            EXPECT_NE (now, previous) << "no new coefficients after " << processed << " samples";
            previous = now;
            ++sets;
        }

        EXPECT_TRUE (isTarget (previous));
        // The glide must end within one 96-sample block either side of glideSamples.
        EXPECT_GE (processed, glideSamples - 96) << "the glide takes about 20 ms";
        EXPECT_LE (processed, glideSamples + 96);
        // Leaving out the build made by prepare, there must be at least one build per
        // glideSubBlock samples. For example, 960 glide samples in steps of 32 need at least 30
        // builds.
        EXPECT_GE (eq.getCoefficientBuildCount() - 1, glideSamples / ThreeBandEq::glideSubBlock) << "a build per 32 samples";
    }
}

// Going back to 0 dB ends the glide on the exact flat coefficients; while the gains pass through
// audible values the stage asks to keep running.
TEST (ThreeBandEq, GlideBackToFlatIsAudibleUntilItEnds)
{
    ThreeBandEq eq;
    // The gain moves from +12 dB to 0: not gliding once prepared, gliding right after the change,
    // still gliding after 480 samples, and done after 960.
    eq.setMidGain (12.0f);
    eq.prepare (makeSpec (48000.0, 2));
    EXPECT_FALSE (eq.isGlidingAudibly()) << "settled";

    eq.setMidGain (0.0f);
    EXPECT_TRUE (eq.isGlidingAudibly());

    Buffer buffer (2, 480);
    buffer.clear();
    eq.process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_TRUE (eq.isGlidingAudibly()) << "half way";

    eq.process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_FALSE (eq.isGlidingAudibly());

    // The flat target is a unity-gain peak at 1000 Hz, the mid frequency in use because it was
    // never set. The mid band must end on it exactly.
    const auto flat = juce::dsp::IIR::Coefficients<float>::makePeakFilter (48000.0, 1000.0f, 1.0f, 1.0f);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (eq.getBandCoefficients (1)[(size_t) i], flat->coefficients[i]);

    // A 0.05 dB low gain and a mid-frequency move at 0 dB mid gain only glide among inaudible
    // gains, so the stage does not ask to run.
    ThreeBandEq quiet;
    quiet.prepare (makeSpec (48000.0, 2));
    quiet.setLowGain (0.05f);
    quiet.setMidFreq (3000.0f);
    EXPECT_FALSE (quiet.isGlidingAudibly()) << "a glide among inaudible gains does not need the stage";
}

//==============================================================================
struct ReverbStage
{
    ReverbEffect reverb;

    // The mix and the pre-delay (in milliseconds) are set before prepare, and reset then clears
    // the stage's history.
    ReverbStage (double rate, int channels, float mix, float predelayMs)
    {
        reverb.setMix (mix);
        reverb.setPredelay (predelayMs);
        reverb.prepare (makeSpec (rate, channels));
        reverb.reset();
    }
};

TEST (ReverbEffect, ParametersReachTheReverberatorOnlyWhenSizeOrDampingChange)
{
    ReverbStage stage (48000.0, 2, 0.5f, 10.0f);
    // Preparing the stage hands its parameters to the reverberator once.
    EXPECT_EQ (stage.reverb.getParameterUpdateCount(), 1);

    Buffer buffer (2, 256);
    buffer.clear();
    runInBlocks (stage.reverb, buffer);
    EXPECT_EQ (stage.reverb.getParameterUpdateCount(), 1);

    stage.reverb.setPredelay (50.0f);
    stage.reverb.setMix (0.9f);
    runInBlocks (stage.reverb, buffer);
    EXPECT_EQ (stage.reverb.getParameterUpdateCount(), 1) << "pre-delay and mix do not touch the reverberator";

    // A room-size change reaches the reverberator during the next process call, taking the count
    // to 2.
    stage.reverb.setRoomSize (0.8f);
    runInBlocks (stage.reverb, buffer);
    EXPECT_EQ (stage.reverb.getParameterUpdateCount(), 2);

    stage.reverb.setDamping (0.1f);
    // Damping is pushed through updateParameters before running, taking the count to 3.
    stage.reverb.updateParameters();
    runInBlocks (stage.reverb, buffer);
    EXPECT_EQ (stage.reverb.getParameterUpdateCount(), 3);
}

// Wet only: an impulse becomes a tail on every channel of a mono or stereo block, while any
// other channel count gets just the pre-delayed impulse.
TEST (ReverbEffect, MonoAndStereoReverberateOtherLayoutsOnlyPreDelay)
{
    for (int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (channels);
        // Fully wet, with a 10 ms pre-delay: 480 samples at 48 kHz.
        ReverbStage stage (48000.0, channels, 1.0f, 10.0f);

        auto buffer = impulse (channels, 9600);
        runInBlocks (stage.reverb, buffer);

        for (int ch = 0; ch < channels; ++ch)
        {
            // The low threshold of 1e-4 picks up the quiet samples of the tail.
            const auto found = peaks (buffer, ch, 1.0e-4f);

            if (channels == 3)
            {
                // Only left and right pass the pre-delay; a third channel comes out as it went in.
                const auto expected = ch < 2 ? 480 : 0;
                // Exactly one sample per channel is above the threshold, at full level: moved to
                // 480 on the first two channels and left at 0 on the third.
                EXPECT_EQ (found, std::vector<int> ({ expected }));
                EXPECT_NEAR (buffer.getSample (ch, expected), 1.0f, 1.0e-4f);
            }
            else
            {
                ASSERT_FALSE (found.empty());
                EXPECT_GE (found.front(), 480) << "nothing before the pre-delay";
                EXPECT_GT (found.size(), 100u) << "a reverberant tail";
            }
        }
    }
}

TEST (ReverbEffect, PredelayCapacityHolds200MillisecondsUpTo96kHz)
{
    struct Case { double rate; float ms; int expected; };
    const std::vector<Case> cases {
        { 96000.0, 200.0f, 19200 },
        { 44100.0, 200.0f, 8820 },
        { 192000.0, 200.0f, 19200 },     // held at the line's capacity
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        // Three channels, so only the pre-delay acts and the impulse comes out as one sample. 200
        // ms is 19200 samples at 96 kHz and 8820 at 44.1 kHz. At 192 kHz it would be 38400, which
        // is held at 19200.
        ReverbStage stage (c.rate, 3, 1.0f, c.ms);
        auto buffer = impulse (3, 20000);
        runInBlocks (stage.reverb, buffer);
        const auto found = peaks (buffer, 0, 0.2f);
        ASSERT_FALSE (found.empty());
        EXPECT_LE (std::abs (found.front() - c.expected), 1);
    }
}

TEST (ReverbEffect, ZeroPredelayLeavesTheLinesAsTheyWere)
{
    // 10 ms is 480 samples, so after 100 samples the impulse is still held in the pre-delay.
    ReverbStage stage (48000.0, 3, 1.0f, 10.0f);

    auto buffer = impulse (3, 100);
    runInBlocks (stage.reverb, buffer);
    EXPECT_TRUE (peaks (buffer, 0).empty()) << "still inside the pre-delay";

    // With zero pre-delay, 1000 samples of silence go through and the held impulse does not come
    // out.
    stage.reverb.setPredelay (0.0f);
    Buffer silence (3, 1000);
    silence.clear();
    runInBlocks (stage.reverb, silence);
    EXPECT_TRUE (peaks (silence, 0).empty());

    stage.reverb.setPredelay (10.0f);
    Buffer rest (3, 1000);
    rest.clear();
    runInBlocks (stage.reverb, rest);
    // Back at 10 ms, the impulse has already spent 100 of its 480 samples, so it appears at 480 −
    // 100 = 380.
    EXPECT_EQ (peaks (rest, 0), std::vector<int> ({ 380 })) << "the held impulse comes out where it left off";
}
} // namespace
