// The equaliser stage on a stereo 512-sample block at 48 kHz: with steady settings (the usual
// case), and with "EQ Mid Freq" jumping between 8000 and 200 Hz every block, the worst case for
// a glide, which rebuilds coefficients every 32 samples.

#include "effects/EffectStages.h"

#include <benchmark/benchmark.h>

using namespace tessavine;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> noise()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    return buffer;
}

void runEq (benchmark::State& state, bool jumpEveryBlock)
{
    ThreeBandEq eq;
    eq.setLowGain (3.0f);
    eq.setMidGain (12.0f);
    eq.setMidFreq (8000.0f);
    eq.setHighGain (-3.0f);
    eq.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    eq.reset();

    const auto input = noise();
    juce::AudioBuffer<float> buffer (2, blockSize);
    bool high = true;

    for (auto _ : state)
    {
        if (jumpEveryBlock)
        {
            high = ! high;
            eq.setMidFreq (high ? 8000.0f : 200.0f);
        }

        buffer.makeCopyOf (input, true);
        eq.process (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_EqSteadySettings (benchmark::State& state)   { runEq (state, false); }
void BM_EqMidFreqJumpEveryBlock (benchmark::State& state) { runEq (state, true); }
} // namespace

BENCHMARK (BM_EqSteadySettings);
BENCHMARK (BM_EqMidFreqJumpEveryBlock);

BENCHMARK_MAIN();
