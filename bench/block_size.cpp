// What the host's buffer size costs: processBlock of the default sound and of the worst case at
// 48 kHz, in blocks of 32 to 2048 samples, all in one run so that the figures compare.
//
// "rtf" is CPU seconds per second of audio (0.15 is 15 % of one core), from the thread's CPU
// time, so that time the scheduler gives to other processes does not count. On a shared machine
// run it with --benchmark_repetitions=5 --benchmark_report_aggregates_only and read the medians.

#include "common/Parameters.h"
#include "processor/PluginProcessor.h"
#include "synth/WavetableBanks.h"
#include "JuceBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

using namespace tessavine;

using P = tessavine::Parameter;
using tessavine::parameterId;

namespace
{
constexpr double sampleRate = 48000.0;

// Long enough for every voice to pass its attack and its layers to settle.
constexpr int warmUpSamples = 2 * 48000;

void set (TessavineAudioProcessor& processor, const char* identifier, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (identifier);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Eight voices of twelve slots with both octave layers and both oscillators, every effect on,
// the filter LFO moving and both position LFOs sweeping: the frames change every block.
void makeWorstCase (TessavineAudioProcessor& processor)
{
    for (auto [parameter, value] : std::initializer_list<std::pair<P, float>> {
             { P::voiceCount, 12.0f }, { P::complexity, 1.0f }, { P::spacing, 1.0f }, { P::inversion, 1.0f },
             { P::wavetableBank, 2.0f }, { P::wavetableBank2, 12.0f }, { P::gainB, 1.0f },
             { P::lfoDepth, 0.5f }, { P::lfoDepth2, 0.5f }, { P::lfoRate, 5.0f }, { P::lfoRate2, 3.0f },
             { P::filterLfoDepth, 1.0f }, { P::velocityToFilter, 0.5f }, { P::releaseTime, 10.0f },
             { P::chorusMix, 0.5f }, { P::delayMix, 0.5f }, { P::delayFeedback, 0.9f }, { P::delayMode, 1.0f },
             { P::eqLowGain, 3.0f }, { P::eqMidGain, -4.0f }, { P::eqHighGain, 2.0f },
             { P::reverbMix, 0.5f }, { P::reverbPredelay, 50.0f } })
        set (processor, parameterId (parameter), value);
}

void processBlocks (benchmark::State& state, bool worstCase, int blockSize)
{
    auto processor = std::make_unique<TessavineAudioProcessor>();
    processor->getRandom().setSeed (1234);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    if (worstCase)
        makeWorstCase (*processor);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Eight held keys, then the steady sound.
    for (int i = 0; i < 8; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * i, (juce::uint8) 100), i);

    for (int done = 0; done < warmUpSamples; done += blockSize)
    {
        processor->processBlock (buffer, midi);
        midi.clear();
    }

    for (auto _ : state)
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Audio seconds per iteration, inverted over the CPU time: CPU seconds per audio second.
    state.counters["rtf"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every block size renders the same stretch of audio, so that all of them measure the same sound.
constexpr int measuredSamples = 4 * 48000;

void registerAll()
{
    for (auto worstCase : { false, true })
    {
        for (int size = 32; size <= 2048; size *= 2)
        {
            const auto name = std::string (worstCase ? "worstCase" : "defaultSound") + "/block:" + std::to_string (size);
            benchmark::RegisterBenchmark (name.c_str(), processBlocks, worstCase, size)
                ->Iterations (measuredSamples / size)
                ->Unit (benchmark::kMicrosecond);
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    return tessavine::bench::runBenchmarksWithJuce (argc, argv, []
    {
        // Every bank before the first measurement: a processor's background build would
        // otherwise run alongside the first figures.
        WavetableBanks::prewarmAllBanks();
        registerAll();
    });
}
