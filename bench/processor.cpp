// The whole instrument at work: processBlock at 48 kHz in 512-sample blocks (the default sound
// and the worst case), the cost of constructing a processor, and the process's peak memory once
// every wavetable bank exists.
//
// "realTimeFactor" is the share of one core that processing takes: time spent per second of audio.

#include "common/Parameters.h"
#include "processor/PluginProcessor.h"
#include "synth/WavetableBanks.h"
#include "JuceBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

using namespace tessavine;

using P = tessavine::Parameter;
using tessavine::parameterId;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void set (TessavineAudioProcessor& processor, const char* identifier, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (identifier);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<TessavineAudioProcessor> makePrepared()
{
    auto processor = std::make_unique<TessavineAudioProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// Eight held notes, one per voice, then processing continues for a while so that every voice
// has reached its sustain and the measured blocks show the steady sound.
void holdEightNotes (TessavineAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < 8; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * i, (juce::uint8) 100), i);

    processor.processBlock (buffer, midi);
    midi.clear();

    for (int i = 0; i < 200; ++i)
        processor.processBlock (buffer, midi);
}

void runBlocks (benchmark::State& state, TessavineAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realTimeFactor"] = audioSeconds > 0.0 ? elapsed.count() / audioSeconds : 0.0;
}

void processBlockDefaultSound (benchmark::State& state)
{
    auto processor = makePrepared();
    holdEightNotes (*processor);
    runBlocks (state, *processor);
}

// Eight voices of twelve slots with both octave layers and both oscillators, every effect on,
// the filter LFO moving and both position LFOs sweeping.
void processBlockWorstCase (benchmark::State& state)
{
    WavetableBanks::prewarmAllBanks();
    auto processor = makePrepared();

    for (auto [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { parameterId (P::voiceCount), 12.0f }, { parameterId (P::complexity), 1.0f }, { parameterId (P::spacing), 1.0f }, { parameterId (P::inversion), 1.0f },
             { parameterId (P::wavetableBank), 2.0f }, { parameterId (P::wavetableBank2), 12.0f }, { parameterId (P::gainB), 1.0f },
             { parameterId (P::lfoDepth), 0.5f }, { parameterId (P::lfoDepth2), 0.5f }, { parameterId (P::lfoRate), 5.0f }, { parameterId (P::lfoRate2), 3.0f },
             { parameterId (P::filterLfoDepth), 1.0f }, { parameterId (P::velocityToFilter), 0.5f }, { parameterId (P::releaseTime), 10.0f },
             { parameterId (P::chorusMix), 0.5f }, { parameterId (P::delayMix), 0.5f }, { parameterId (P::delayFeedback), 0.9f }, { parameterId (P::delayMode), 1.0f },
             { parameterId (P::eqLowGain), 3.0f }, { parameterId (P::eqMidGain), -4.0f }, { parameterId (P::eqHighGain), 2.0f },
             { parameterId (P::reverbMix), 0.5f }, { parameterId (P::reverbPredelay), 50.0f } })
        set (*processor, id, value);

    holdEightNotes (*processor);
    runBlocks (state, *processor);
}

void constructProcessor (benchmark::State& state)
{
    WavetableBanks::getBank (0);   // built once per process; a host pays for it only once

    for (auto _ : state)
    {
        auto processor = std::make_unique<TessavineAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}

// The process's resident-memory peak in MiB, as the kernel reports it.
double peakResidentMiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;

    return 0.0;
}

// A prepared processor starts the generation of all banks; its destructor waits for it.
void peakMemoryWithAllBanks (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = makePrepared();
        holdEightNotes (*processor);
        processor.reset();
    }

    for (int bank = 0; bank < WavetableBanks::numBanks; ++bank)
        if (! WavetableBanks::isBankReady (bank))
            state.SkipWithError ("a bank was not built");

    state.counters["peakMiB"] = peakResidentMiB();
    state.counters["banksMiB"] = (double) WavetableBanks::numBanks * WavetableBanks::samplesPerBank * sizeof (float) / (1024.0 * 1024.0);
}
} // namespace

BENCHMARK (processBlockDefaultSound)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockWorstCase)->Unit (benchmark::kMicrosecond);
BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond);
BENCHMARK (peakMemoryWithAllBanks)->Unit (benchmark::kMillisecond)->Iterations (1);

int main (int argc, char** argv)
{
    return tessavine::bench::runBenchmarksWithJuce (argc, argv);
}
