// Oscillator throughput in oscillator-samples per second (items_per_second).

#include "synth/WavetableBanks.h"
#include "synth/WavetableOscillator.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tessavine;

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

// One oscillator adding into a stereo block, at the frequency given in Hz.
void renderAdd (benchmark::State& state)
{
    WavetableOscillator osc;
    osc.setBank (WavetableBanks::getBank (2));
    osc.setFramePosition (0.37f);
    osc.start ((float) state.range (0), sampleRate);

    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        osc.renderAdd (left.data(), right.data(), blockSize, 0.3f, 0.2f);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

// A chord layer as a voice plays it: twelve oscillators a few semitones apart into one block.
void renderAddChordLayer (benchmark::State& state)
{
    OscillatorBank bank;

    for (int i = 0; i < bank.size(); ++i)
    {
        bank[i].setBank (WavetableBanks::getBank (0));
        bank[i].setFramePosition (0.1f + 0.07f * (float) i);
        bank[i].start (220.0f * (float) (1 + i) / 3.0f, sampleRate);
    }

    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        for (auto& osc : bank)
            osc.renderAdd (left.data(), right.data(), blockSize, 0.05f, 0.04f);

        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize * bank.size());
}

// Both gains 0: only the phase moves on, step by step.
void renderAddSilent (benchmark::State& state)
{
    WavetableOscillator osc;
    osc.start (440.0f, sampleRate);
    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        osc.renderAdd (left.data(), right.data(), blockSize, 0.0f, 0.0f);
        benchmark::DoNotOptimize (osc.getPhase());
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

void advancePhase (benchmark::State& state)
{
    WavetableOscillator osc;
    osc.start (440.0f, sampleRate);

    for (auto _ : state)
    {
        osc.advancePhase (blockSize);
        benchmark::DoNotOptimize (osc.getPhase());
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

BENCHMARK (renderAdd)->Name ("Oscillator/renderAdd")->Arg (55)->Arg (220)->Arg (440)->Arg (1760)->Arg (7040);
BENCHMARK (renderAddChordLayer)->Name ("Oscillator/renderAddChordLayer");
BENCHMARK (renderAddSilent)->Name ("Oscillator/renderAddSilent");
BENCHMARK (advancePhase)->Name ("Oscillator/advancePhase");
} // namespace

BENCHMARK_MAIN();
