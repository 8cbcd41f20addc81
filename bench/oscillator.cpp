// Oscillator throughput in oscillator-samples per second (items_per_second).

#include "synth/WavetableBanks.h"
#include "synth/WavetableOscillator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace tessavine;

namespace
{
// Samples per render call; each items-per-second figure below counts this many samples per
// oscillator per iteration.
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

// One oscillator adding into a stereo block, at the frequency given in Hz.
void renderAdd (benchmark::State& state)
{
    WavetableOscillator osc;
    osc.setBank (WavetableBanks::getBank (2));
    osc.setFramePosition (0.37f);
    // The argument is the frequency in Hz, taken from the Arg list the benchmark is registered
    // with further down.
    osc.start ((float) state.range (0), sampleRate);

    // The buffers are never cleared between iterations; each call adds on top of the last, and
    // only the timing matters.
    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        osc.renderAdd (left.data(), right.data(), blockSize, 0.3f, 0.2f);
        // DoNotOptimize on both buffers and ClobberMemory force the added samples to be treated as
        // used, so the render cannot be dropped as dead work.
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    // Items are oscillator-samples: 1000 iterations count 512,000 items.
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

// A chord layer as a voice plays it: twelve oscillators a few semitones apart into one block.
void renderAddChordLayer (benchmark::State& state)
{
    OscillatorBank bank;

    for (int i = 0; i < bank.size(); ++i)
    {
        bank[i].setBank (WavetableBanks::getBank (0));
        // Frame positions are staggered 0.07 apart from 0.1, so the fourth oscillator (i = 3) sits
        // at 0.1 + 0.21 = 0.31.
        bank[i].setFramePosition (0.1f + 0.07f * (float) i);
        // Frequencies are 220 × (1 + i) / 3 Hz: i = 0 gives about 73.3 Hz, i = 2 gives 220 Hz and
        // i = 5 gives 440 Hz.
        bank[i].start (220.0f * (float) (1 + i) / 3.0f, sampleRate);
    }

    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        for (auto& osc : bank)
            osc.renderAdd (left.data(), right.data(), blockSize, 0.05f, 0.04f);

        // ClobberMemory makes the stores to both buffers count as observed, though only the left
        // pointer is passed to DoNotOptimize.
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    // The count is multiplied by the number of oscillators, so the rate stays per
    // oscillator-sample and can be compared with renderAdd.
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
        // Reading the phase after each block keeps the phase advance from being optimised away
        // when nothing is written.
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
        // The phase is moved on by a whole block without rendering, which gives a floor to compare
        // renderAddSilent against.
        osc.advancePhase (blockSize);
        benchmark::DoNotOptimize (osc.getPhase());
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

// A chord slot's sounding oscillators (the octave-up and octave-down layers, A and B) over a
// block, with the frames moving between blocks as the position LFOs move them: one after another
// with renderAdd() ("sequential") or in one pass with renderAddGroup() ("group"), the next
// slot's oscillators named for fetching.
void renderSlotOscillators (benchmark::State& state, bool together)
{
    // The two arguments come from slotArguments: oscillators per slot and samples per block.
    const auto groupSize = (int) state.range (0);
    const auto numSamples = (int) state.range (1);
    constexpr int numSlots = 12;
    const float* banks[] = { WavetableBanks::getBank (2), WavetableBanks::getBank (12) };

    // The oscillators are contiguous, and slot s owns indices s × groupSize up to (s + 1) ×
    // groupSize − 1.
    std::vector<WavetableOscillator> oscillators ((std::size_t) (numSlots * groupSize));

    for (std::size_t i = 0; i < oscillators.size(); ++i)
    {
        const auto slot = (int) i / groupSize;
        // Banks alternate by index parity: even indices read bank 2 and odd indices read bank 12.
        oscillators[i].setBank (banks[i % 2]);
        // Indices pair up: 0 and 1 start at 880 Hz, 2 and 3 at 55 Hz, and so on, each scaled by 1
        // + 0.06 × slot. For example, with groupSize 4 and i = 6 (slot 1), the frequency is 55 ×
        // 1.06 = 58.3 Hz.
        oscillators[i].start (((i / 2) % 2 == 0 ? 880.0f : 55.0f) * (1.0f + 0.06f * (float) slot), sampleRate);
    }

    std::vector<float> left ((std::size_t) numSamples), right ((std::size_t) numSamples);
    float position = 0.0f;

    for (auto _ : state)
    {
        // The position steps 0.02 per iteration and returns to 0 once it reaches 0.98, so the
        // frames change between blocks.
        position = position >= 0.98f ? 0.0f : position + 0.02f;

        for (std::size_t i = 0; i < oscillators.size(); ++i)
            oscillators[i].setFramePosition (std::fmod (position + 0.37f * (float) i, 1.0f));

        for (int slot = 0; slot < numSlots; ++slot)
        {
            auto* first = oscillators.data() + slot * groupSize;

            if (together)
            {
                // groupSize must not exceed maxGroupSize, because both arrays are that long.
                WavetableOscillator::GroupMember members[WavetableOscillator::maxGroupSize];
                const WavetableOscillator* upcoming[WavetableOscillator::maxGroupSize];
                // The last slot has no following slot, so it names no oscillators for fetching.
                const auto numUpcoming = slot + 1 < numSlots ? groupSize : 0;

                for (int m = 0; m < groupSize; ++m)
                {
                    // The gains are the same as on the sequential path, so the two variants do
                    // identical work and differ only in the call.
                    members[m] = { first + m, 0.05f, 0.04f };
                    upcoming[m] = first + groupSize + m;
                }

                WavetableOscillator::renderAddGroup (members, groupSize, left.data(), right.data(), numSamples,
                                                     upcoming, numUpcoming);
            }
            else
            {
                for (int m = 0; m < groupSize; ++m)
                    first[m].renderAdd (left.data(), right.data(), numSamples, 0.05f, 0.04f);
            }
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    // For groupSize 4 and 64-sample blocks, each iteration counts 64 × 12 × 4 = 3072
    // oscillator-samples.
    state.SetItemsProcessed ((int64_t) state.iterations() * numSamples * numSlots * groupSize);
}

void slotArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "oscillators", "block" });

    // Three group sizes times two block sizes give six runs for each variant.
    for (auto size : { 1, 2, 4 })
        for (auto block : { 64, 2048 })
            b->Args ({ size, block });
}

// The captured bool becomes the `together` parameter: false renders one oscillator at a time, true
// renders the slot as a group.
BENCHMARK_CAPTURE (renderSlotOscillators, sequential, false)->Name ("Oscillator/slot/sequential")->Apply (slotArguments);
BENCHMARK_CAPTURE (renderSlotOscillators, group, true)->Name ("Oscillator/slot/group")->Apply (slotArguments);

BENCHMARK (renderAdd)->Name ("Oscillator/renderAdd")->Arg (55)->Arg (220)->Arg (440)->Arg (1760)->Arg (7040);
BENCHMARK (renderAddChordLayer)->Name ("Oscillator/renderAddChordLayer");
BENCHMARK (renderAddSilent)->Name ("Oscillator/renderAddSilent");
BENCHMARK (advancePhase)->Name ("Oscillator/advancePhase");
} // namespace

BENCHMARK_MAIN();
