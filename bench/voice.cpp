// Cost of rendering the wavetable voices, as a real-time factor: CPU seconds per second of
// audio at 48 kHz ("rtf"; 0.15 is 15 % of one core). The oscillator throughput is measured in
// the same run, since the voices spend nearly all their time in the oscillators.

#include "synth/WavetableBanks.h"
#include "synth/WavetableVoice.h"
#include "tuning/TuningEngine.h"

#include <benchmark/benchmark.h>

#include <numeric>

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
    explicit VoiceBench (int numVoices)
    {
        WavetableBanks::getBank (0);
        WavetableBanks::getBank (1);

        synth.addSound (new WavetableSound());

        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new WavetableVoice());

        synth.setCurrentPlaybackSampleRate (sampleRate);

        for (int i = 0; i < numVoices; ++i)
            voice (i).prepareVoice (blockSize);

        std::iota (degrees.begin(), degrees.end(), 0);
        tuning.setTemperament (defaultTemperamentIndex);
    }

    WavetableVoice& voice (int i) { return *static_cast<WavetableVoice*> (synth.getVoice (i)); }

    /** One second of audio: every voice starts a twelve-slot chord without octave layers,
        then both layers glide in. Over the second the base, upper and lower layers of every
        slot all sound (the base weight stays above the silence floor until about 1.15 s). */
    void renderOneSecond (juce::AudioBuffer<float>& buffer)
    {
        layerChance = 0.0f;
        configure (0.0f);

        for (int i = 0; i < synth.getNumVoices(); ++i)
            synth.noteOn (1, 48 + 3 * i, 0.8f);

        layerChance = 1.0f;
        auto lfoPhase = 0.0f;

        for (int done = 0; done < samplesPerSecond; done += blockSize)
        {
            const auto n = std::min (blockSize, samplesPerSecond - done);
            configure (lfoPhase);
            synth.renderNextBlock (buffer, noMidi, 0, n);
            lfoPhase = std::fmod (lfoPhase + 0.02f, 6.2831855f);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    /** True when the last second really sounded every layer of every slot of every voice. */
    bool everyLayerSounded()
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
        {
            auto& v = voice (i);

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

    void stopAll() { synth.allNotesOff (0, false); }

private:
    WavetableVoice::ChordSettings chord()
    {
        WavetableVoice::ChordSettings settings;
        settings.voiceCount = 12;
        settings.complexity = 1.0f;
        settings.enabledDegrees = &degrees;
        settings.upperLayerChance = layerChance;
        settings.lowerLayerChance = layerChance;
        settings.strumMs = 0.0f;
        settings.tuningEngine = &tuning;
        settings.random = &random;
        return settings;
    }

    void configure (float lfoPhase)
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
        {
            auto& v = voice (i);
            v.setWavetableA (0);
            v.applyPositionLfoA (0.5f, lfoPhase, 0.3f);
            v.setWavetableB (1);
            v.applyPositionLfoB (0.4f, lfoPhase, 0.2f);
            v.setGainA (0.8f);
            v.setGainB (0.6f);
            v.setStereoSpread (0.7f);
            v.setEnvelope (0.01f, 0.1f, 1.0f, 0.5f);
            v.setChordSettings (chord());
        }
    }

    juce::Synthesiser synth;
    TuningEngine tuning;
    juce::Random random { 42 };
    std::vector<int> degrees = std::vector<int> (12);
    float layerChance = 0.0f;
    juce::MidiBuffer noMidi;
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
