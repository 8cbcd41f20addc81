/*
 * Drives SignalChain block by block. Each block, startBlock takes a ParameterValues snapshot with
 * the rate, the block length and the MIDI, and then process runs the buffer through the stages
 * with the same snapshot. ChainRig prepares a stereo chain at 48 kHz with 512-sample blocks and
 * feeds it a continuous 220 Hz tone. identical compares rendered output bit for bit, and some
 * tests read the chain's state or its delay stage directly.
 */
#include "effects/SignalChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tessavine;

/*
    The signal chain driven directly: a snapshot of parameter values in, a buffer through.
*/

namespace
{
using P = tessavine::Parameter;
using Values = tessavine::ParameterValues;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct ChainRig
{
    // Prepares the chain with the initial snapshot. Tests may change values afterwards, and the
    // next block passes the changes in.
    explicit ChainRig (Values initial = Values::defaults()) : values (initial)
    {
        chain.prepare ({ rate, (juce::uint32) blockSize, 2 }, values);
    }

    /** One block of a 220 Hz tone through the chain (the tone carries on between blocks). */
    juce::AudioBuffer<float> block (const juce::MidiBuffer& midi = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        // sample keeps counting across calls, so the 0.5-amplitude sine continues without a phase
        // jump between blocks.
        for (int i = 0; i < blockSize; ++i, ++sample)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.5f * (float) std::sin (sample * 220.0 * juce::MathConstants<double>::twoPi / rate));

        chain.startBlock (values, rate, blockSize, midi);
        chain.process (values, buffer);
        return buffer;
    }

    // Concatenates the given number of consecutive blocks into one buffer.
    juce::AudioBuffer<float> render (int blocks)
    {
        juce::AudioBuffer<float> out (2, blocks * blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            const auto piece = block();

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * blockSize, piece, ch, 0, blockSize);
        }

        return out;
    }

    Values values;
    SignalChain chain;
    long sample = 0;
};

// Compares a's channels and length bit for bit, so b must be at least as large as a.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

struct Setting { P parameter; float value; };

// A stage runs only when not bypassed (a bypass value strictly above 0.5) and above its mix or
// gain threshold; one that does not run leaves the sound exactly as a bypassed one.
TEST (SignalChain, BypassAndThresholdsDecideWhetherAStageRuns)
{
    // Each case renders 8 blocks with its settings, and again with its bypass parameter set to 1.
    // The two outputs differ exactly when the stage runs.
    struct Case { const char* name; std::vector<Setting> settings; P bypass; bool runs; };
    const std::vector<Case> cases {
        { "chorus bypass 0.5", { { P::chorusBypass, 0.5f }, { P::chorusMix, 0.5f } }, P::chorusBypass, true },
        { "chorus bypass 0.51", { { P::chorusBypass, 0.51f }, { P::chorusMix, 0.5f } }, P::chorusBypass, false },
        { "chorus mix 0.001", { { P::chorusMix, 0.001f } }, P::chorusBypass, false },
        { "chorus mix 0.0011", { { P::chorusMix, 0.0011f } }, P::chorusBypass, true },
        { "delay mix 0.001", { { P::delayMix, 0.001f } }, P::delayBypass, false },
        { "delay mix 0.0011", { { P::delayMix, 0.0011f } }, P::delayBypass, true },
        { "eq gains at 0.1 dB", { { P::eqLowGain, 0.1f }, { P::eqMidGain, -0.1f } }, P::eqBypass, false },
        { "eq mid gain 0.11 dB", { { P::eqMidGain, 0.11f } }, P::eqBypass, true },
        { "reverb bypass 0.51", { { P::reverbBypass, 0.51f }, { P::reverbMix, 0.5f } }, P::reverbBypass, false },
        { "reverb mix 0.0011", { { P::reverbMix, 0.0011f } }, P::reverbBypass, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto values = Values::defaults();

        for (const auto& s : c.settings)
            values.set (s.parameter, s.value);

        auto bypassed = values;
        bypassed.set (c.bypass, 1.0f);

        ChainRig tested (values), reference (bypassed);
        EXPECT_EQ (! identical (tested.render (8), reference.render (8)), c.runs);
    }
}

TEST (SignalChain, StagesBelowThresholdTakeTheirSettingsBypassedOnesDoNot)
{
    // A delay mix of 0.001 is at the threshold, so the stage does not run, yet the 1 s time still
    // reaches it as 48000 samples.
    auto values = Values::defaults();
    values.set (P::delayMix, 0.001f);
    values.set (P::delayTime, 1.0f);
    ChainRig quiet (values);
    quiet.block();
    EXPECT_FLOAT_EQ (quiet.chain.getDelayStage().getDelaySamples(), 48000.0f);

    values.set (P::delayMix, 0.5f);
    // Bypassed with a mix above the threshold, the delay ignores the 1 s time.
    values.set (P::delayBypass, 1.0f);
    ChainRig bypassed (values);
    bypassed.block();
    EXPECT_FLOAT_EQ (bypassed.chain.getDelayStage().getDelaySamples(), 18000.0f) << "the time prepare() left";
}

// The LFOs advance by rate x block length; their block-start phase places the wavetable
// positions, clamped to 0..1.
TEST (SignalChain, LfosAdvancePerBlockAndPlaceThePositions)
{
    auto values = Values::defaults();
    values.set (P::lfoRate, 1.5f);      // a quarter turn in 8000 samples
    values.set (P::lfoRate2, 3.0f);
    values.set (P::lfoDepth, 0.8f);
    values.set (P::wavetablePos, 0.5f);
    values.set (P::lfoDepth2, 0.1f);
    values.set (P::wavetablePos2, 0.2f);

    SignalChain chain;
    // With 8000-sample blocks at 1.5 Hz, one block advances 8000 × 1.5 / 48000 = 0.25 turn, or
    // π/2. LFO B at 3 Hz advances π.
    chain.prepare ({ rate, 8000, 2 }, values);

    // The first block starts at phase 0, where position A equals its base value of 0.5.
    const auto first = chain.startBlock (values, rate, 8000, {});
    EXPECT_EQ (first.phaseA, 0.0f);
    EXPECT_FLOAT_EQ (first.positionA, 0.5f);

    const auto second = chain.startBlock (values, rate, 8000, {});
    EXPECT_NEAR (second.phaseA, juce::MathConstants<float>::halfPi, 1.0e-5f);
    EXPECT_NEAR (second.phaseB, juce::MathConstants<float>::pi, 1.0e-5f);
    EXPECT_EQ (second.positionA, 1.0f) << "0.5 + 0.8 is clamped";
    // Position B stays near 0.2 because the sine of π is 0. This fits position = base + depth ×
    // sine of the block-start phase.
    EXPECT_NEAR (second.positionB, 0.2f, 1.0e-5f);

    const auto stillness = chain.getState();
    // A sample rate of 0 leaves the LFO phase where it was.
    chain.startBlock (values, 0.0, 8000, {});
    EXPECT_EQ (chain.getState().lfoPhaseA, stillness.lfoPhaseA) << "no rate: the LFOs stand still";
}

// The cutoff: the snapshot's value, lowered by the last note-on's velocity, moved two octaves
// either way by LFO A, and kept within the cutoff parameter's range.
TEST (SignalChain, CutoffFollowsVelocityAndLfoWithinItsLimits)
{
    struct Case { const char* name; float cutoff, velocityAmount, lfoDepth; juce::uint8 velocity; float expected; };
    const std::vector<Case> cases {
        { "plain", 1000.0f, 0.0f, 0.0f, 127, 1000.0f },
        { "half velocity, full amount", 1000.0f, 1.0f, 0.0f, 64, 1000.0f * (64.0f / 127.0f) },
        { "LFO at its peak, full depth", 1000.0f, 0.0f, 1.0f, 127, 4000.0f },
        { "LFO peak clamped to 20 kHz", 8000.0f, 0.0f, 1.0f, 127, 20000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto values = Values::defaults();
        values.set (P::filterCutoff, c.cutoff);
        values.set (P::velocityToFilter, c.velocityAmount);
        values.set (P::filterLfoDepth, c.lfoDepth);
        // A rate of 1.5 Hz makes the 8000-sample startBlock carry LFO A to a quarter turn, its
        // peak.
        values.set (P::lfoRate, 1.5f);

        SignalChain chain;
        chain.prepare ({ rate, 8000, 2 }, values);
        juce::MidiBuffer noteOn;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, c.velocity), 0);

        juce::AudioBuffer<float> buffer (2, 32);
        buffer.clear();

        chain.startBlock (values, rate, 8000, noteOn);      // LFO A from 0 to a quarter turn

        for (int i = 0; i < 1000; ++i)                      // the cutoff smoother settles
        {
            chain.process (values, buffer);
            if (i == 0)
                chain.startBlock (values, rate, 0, {});     // stay at the quarter turn
        }

        // The cutoff must be within 0.1% of the expected value. Velocity 64 at full amount gives
        // 1000 × 64/127 ≈ 504 Hz. Full LFO depth at the peak raises 1000 Hz by two octaves to 4000
        // Hz, and 8000 Hz would reach 32000 Hz, which is held at 20000.
        EXPECT_NEAR (chain.getState().filterCutoff, c.expected, c.expected * 1.0e-3f);
    }
}

TEST (SignalChain, MasterGainGlidesOver20Milliseconds)
{
    ChainRig rig;
    // The first block runs at the starting gain of 1, then the volume target changes to 0.5.
    rig.block();
    rig.values.set (P::masterVolume, 0.5f);
    rig.block();

    const auto state = rig.chain.getState();
    EXPECT_FLOAT_EQ (state.masterGainTarget, 0.5f);
    // The gain ramps linearly over 960 samples (20 ms at 48 kHz). After 512 samples it has covered
    // 512/960 of the 0.5 step: 1 − 0.2667 ≈ 0.7333.
    EXPECT_NEAR (state.masterGain, 1.0f - 0.5f * (float) blockSize / 960.0f, 1.0e-4f);

    // Another 512 samples take the ramp past 960, so the gain sits exactly on its target.
    rig.block();
    EXPECT_FLOAT_EQ (rig.chain.getState().masterGain, 0.5f);
}

TEST (SignalChain, AnUnpreparedChainLeavesTheBufferAlone)
{
    // The chain is never prepared, so startBlock and process must leave the buffer unchanged. The
    // one non-zero sample checks this.
    SignalChain chain;
    auto values = Values::defaults();
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (1, 7, 0.25f);

    chain.startBlock (values, rate, 64, {});
    chain.process (values, buffer);
    EXPECT_EQ (buffer.getSample (1, 7), 0.25f);
}
} // namespace
