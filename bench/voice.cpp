// Cost of rendering the wavetable voices, as a real-time factor: CPU seconds per second of
// audio at 48 kHz ("rtf"; 0.15 is 15 % of one core). The oscillator throughput is measured in
// the same run, since the voices spend nearly all their time in the oscillators.

#include "support/VoiceRig.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tessavine;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int samplesPerSecond = 48000;

/** A synthesiser with `numVoices` voices set up as the processor sets them up, every slot of
    every chord sounding with both oscillators. */
class VoiceBench
{
public:
    explicit VoiceBench (int numVoices) : rig (sampleRate, blockSize, numVoices, 42)
    {
        WavetableBanks::getBank (0);
        WavetableBanks::getBank (1);

        const WavetableVoice::ChordSettings defaults;
        auto& s = rig.settings;
        s.bankA = 0;
        s.bankB = 1;
        s.positionA = 0.5f;
        s.positionB = 0.4f;
        s.lfoDepthA = 0.3f;
        s.lfoDepthB = 0.2f;
        s.gainA = 0.8f;
        s.gainB = 0.6f;
        s.stereoSpread = 0.7f;
        s.attack = 0.01f;
        s.decay = 0.1f;
        s.sustain = 1.0f;
        s.release = 0.5f;
        s.voiceCount = 12;
        s.complexity = 1.0f;
        s.voicingMode = defaults.voicingMode;
        s.detuneCents = defaults.detuneCents;
        s.strumMs = 0.0f;
    }

    /** One second of audio: every voice starts a twelve-slot chord without octave layers,
        then both layers glide in. Over the second the base, upper and lower layers of every
        slot all sound (the base weight stays above the silence floor until about 1.15 s). */
    void renderOneSecond (juce::AudioBuffer<float>& buffer)
    {
        setLayerChance (0.0f);
        setLfoPhase (0.0f);
        rig.configure();

        for (int i = 0; i < rig.synth.getNumVoices(); ++i)
            rig.synth.noteOn (1, 48 + 3 * i, 0.8f);

        setLayerChance (1.0f);
        auto lfoPhase = 0.0f;

        for (int done = 0; done < samplesPerSecond; done += blockSize)
        {
            const auto n = std::min (blockSize, samplesPerSecond - done);
            setLfoPhase (lfoPhase);
            rig.renderBlock (buffer, rig.noMidi, 0, n);
            lfoPhase = std::fmod (lfoPhase + 0.02f, 6.2831855f);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    /** True when the last second really sounded every layer of every slot of every voice. */
    bool everyLayerSounded()
    {
        for (int i = 0; i < rig.synth.getNumVoices(); ++i)
        {
            auto& v = rig.voice (i);

            if (v.getSlotCount() != WavetableVoice::maxSlots)
                return false;

            for (int slot = 0; slot < v.getSlotCount(); ++slot)
            {
                const auto up = v.getUpperGate (slot), down = v.getLowerGate (slot);

                if ((1.0f - up) * (1.0f - down) < 0.0001f || up < 0.0001f || down < 0.0001f
                    || v.getVoiceCountGate (slot) < 1.0f || v.getComplexityGate (slot) < 1.0f)
                    return false;
            }
        }

        return true;
    }

    void stopAll() { rig.synth.allNotesOff (0, false); }

private:
    void setLayerChance (float chance)
    {
        rig.settings.upperLayerChance = chance;
        rig.settings.lowerLayerChance = chance;
    }

    void setLfoPhase (float phase)
    {
        rig.settings.lfoPhaseA = phase;
        rig.settings.lfoPhaseB = phase;
    }

    tessavine::test::Rig rig;
};

void renderVoices (benchmark::State& state)
{
    const auto numVoices = (int) state.range (0);
    VoiceBench bench (numVoices);
    juce::AudioBuffer<float> buffer (2, blockSize);
    bool allSounding = true;

    for (auto _ : state)
    {
        buffer.clear();
        bench.renderOneSecond (buffer);
        allSounding = allSounding && bench.everyLayerSounded();
        bench.stopAll();
    }

    if (! allSounding)
        state.SkipWithError ("not every layer of every slot sounded");

    // CPU seconds per second of audio.
    state.counters["rtf"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    // Oscillators that read the wavetable: 12 slots x 3 layers x 2 per voice.
    state.counters["osc_samples_per_s"] = benchmark::Counter (numVoices * 72.0 * samplesPerSecond,
                                                              benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK (renderVoices)->Arg (1)->Arg (8)->ArgName ("voices")->Unit (benchmark::kMillisecond);

// One oscillator adding a 512-sample block into a stereo pair, as a sounding layer does.
void oscillatorRenderAdd (benchmark::State& state)
{
    WavetableOscillator oscillator;
    oscillator.setBank (WavetableBanks::getBank (0));
    oscillator.setFramePosition (0.5f);
    oscillator.start ((float) state.range (0), sampleRate);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

    for (auto _ : state)
    {
        oscillator.renderAdd (left.data(), right.data(), blockSize, 0.3f, 0.2f);
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    state.counters["osc_samples_per_s"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK (oscillatorRenderAdd)->Arg (110)->Arg (440)->Arg (1760)->ArgName ("hz");
} // namespace

BENCHMARK_MAIN();
