#pragma once

#include "synth/WavetableBanks.h"
#include "synth/WavetableVoice.h"
#include "tuning/TuningEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

using namespace tessavine;

namespace tessavine::test
{
constexpr int sineBank = 9;

/** Everything the processor hands a voice every block, with test-friendly defaults:
    a pure sine, no random detune, no strum, no octave layers, a fast attack. */
struct Settings
{
    int bankA = sineBank, bankB = sineBank;
    float positionA = 0.5f, positionB = 0.5f;
    float lfoPhaseA = 0.0f, lfoPhaseB = 0.0f, lfoDepthA = 0.0f, lfoDepthB = 0.0f;
    float gainA = 1.0f, gainB = 0.0f;
    float stereoSpread = 0.5f;
    float attack = 0.001f, decay = 0.1f, sustain = 1.0f, release = 0.5f;
    int voiceCount = 12;
    float complexity = 1.0f;
    int keyRoot = 0;
    std::vector<int> degrees { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    int degreeCount = 12;
    float upperLayerChance = 0.0f, lowerLayerChance = 0.0f;
    float detuneCents = 0.0f, strumMs = 0.0f;
    int voicingMode = 1; // "Close"
    bool configured = true;
    bool useTuning = true;
    bool useRandom = true;
};

/** A juce::Synthesiser with one WavetableSound and its voices, driven the way the
    processor drives it: every block first sets up every voice, then renders. */
struct Rig
{
    explicit Rig (double sampleRate = 48000.0, int blockSize = 512, int numVoices = 1, juce::int64 seed = 1234)
        : rate (sampleRate), block (blockSize), random (seed)
    {
        WavetableBanks::getBank (sineBank); // make sure the non-blocking switch finds it ready

        synth.addSound (new WavetableSound());

        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new WavetableVoice());

        if (sampleRate > 0.0)
            synth.setCurrentPlaybackSampleRate (sampleRate);

        for (int i = 0; i < numVoices; ++i)
            voice (i).prepareVoice (blockSize);

        tuning.setTemperament (defaultTemperamentIndex); // as the processor starts
        configure();
    }

    /** Turns on everything random and layered: detune, strum, both octave layers, oscillator B. */
    void useEverySoundFeature()
    {
        settings.detuneCents = 10.0f;
        settings.strumMs = 20.0f;
        settings.upperLayerChance = 0.4f;
        settings.lowerLayerChance = 0.4f;
        settings.gainB = 0.5f;
        settings.bankB = 0;
        settings.release = 0.05f;
    }

    WavetableVoice& voice (int index = 0)
    {
        return *static_cast<WavetableVoice*> (synth.getVoice (index));
    }

    void configure()
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
        {
            auto& v = voice (i);
            v.setWavetableA (settings.bankA);
            v.applyPositionLfoA (settings.positionA, settings.lfoPhaseA, settings.lfoDepthA);
            v.setWavetableB (settings.bankB);
            v.applyPositionLfoB (settings.positionB, settings.lfoPhaseB, settings.lfoDepthB);
            v.setGainA (settings.gainA);
            v.setGainB (settings.gainB);
            v.setStereoSpread (settings.stereoSpread);
            v.setEnvelope (settings.attack, settings.decay, settings.sustain, settings.release);
            WavetableVoice::ChordSettings chord;
            chord.voiceCount = settings.voiceCount;
            chord.complexity = settings.complexity;
            chord.keyRoot = settings.keyRoot;
            chord.voicingMode = settings.voicingMode;
            chord.enabledDegrees = settings.configured ? &settings.degrees : nullptr;
            chord.degreeCount = settings.degreeCount;
            chord.upperLayerChance = settings.upperLayerChance;
            chord.lowerLayerChance = settings.lowerLayerChance;
            chord.detuneCents = settings.detuneCents;
            chord.strumMs = settings.strumMs;
            chord.tuningEngine = settings.useTuning ? &tuning : nullptr;
            chord.random = settings.useRandom ? &random : nullptr;
            v.setChordSettings (chord);
        }
    }

    /** Sets the voices up, as a block does before its MIDI, and plays the key. */
    void noteOn (int key, float velocity = 1.0f)
    {
        configure();
        synth.noteOn (1, key, velocity);
    }

    void noteOff (int key, bool tailOff = true)     { synth.noteOff (1, key, 1.0f, tailOff); }

    /** Renders one block of numSamples at startSample of `out`, as the processor does: the
        voices set up from the settings first, then the MIDI (positions within `out`).
    */
    void renderBlock (juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi, int startSample, int numSamples)
    {
        configure();
        synth.renderNextBlock (out, midi, startSample, numSamples);
    }

    /** Renders numSamples into `out` (appending), block by block, setting the voices up before each block. */
    void render (juce::AudioBuffer<float>& out, int startSample, int numSamples)
    {
        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (block, numSamples - done);
            renderBlock (out, noMidi, startSample + done, n);
            done += n;
        }
    }

    /** Renders a fresh stereo buffer of numSamples. */
    juce::AudioBuffer<float> render (int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> out (numChannels, numSamples);
        out.clear();
        render (out, 0, numSamples);
        return out;
    }

    double rate;
    int block;
    juce::Synthesiser synth;
    TuningEngine tuning;
    juce::Random random;
    Settings settings;
    juce::MidiBuffer noMidi;
};

//==============================================================================
inline double centsBetween (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}

/** Amplitude of the sinusoid at `hz` in x (Hann-windowed single-bin DFT). */
inline double amplitudeAt (const float* x, int n, double hz, double rate)
{
    std::complex<double> sum;
    double windowSum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
        const auto phase = -2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        sum += w * (double) x[i] * std::complex<double> (std::cos (phase), std::sin (phase));
        windowSum += w;
    }

    return 2.0 * std::abs (sum) / windowSum;
}

/** Magnitude spectrum of the first 2^order samples of x, Hann-windowed. */
inline std::vector<float> spectrum (const float* x, int order)
{
    juce::dsp::FFT fft (order);
    const auto size = fft.getSize();
    std::vector<float> data ((size_t) size * 2, 0.0f);

    for (int i = 0; i < size; ++i)
        data[(size_t) i] = x[i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (size - 1)));

    fft.performFrequencyOnlyForwardTransform (data.data());
    data.resize ((size_t) size / 2);
    return data;
}

/** Frequencies of the `count` strongest local maxima of a magnitude spectrum, refined by
    parabolic interpolation of the log magnitude. */
inline std::vector<double> strongestPeaks (const std::vector<float>& mags, int count, double rate, int fftSize)
{
    std::vector<int> maxima;

    for (size_t i = 2; i + 2 < mags.size(); ++i)
        if (mags[i] > mags[i - 1] && mags[i] >= mags[i + 1])
            maxima.push_back ((int) i);

    std::sort (maxima.begin(), maxima.end(), [&] (int a, int b) { return mags[(size_t) a] > mags[(size_t) b]; });
    maxima.resize (std::min (maxima.size(), (size_t) count));

    std::vector<double> hz;

    for (auto bin : maxima)
    {
        const auto a = std::log (mags[(size_t) bin - 1] + 1e-12);
        const auto b = std::log (mags[(size_t) bin] + 1e-12);
        const auto c = std::log (mags[(size_t) bin + 1] + 1e-12);
        const auto delta = 0.5 * (a - c) / (a - 2.0 * b + c);
        hz.push_back ((bin + delta) * rate / fftSize);
    }

    std::sort (hz.begin(), hz.end());
    return hz;
}

inline float maxAbs (const float* x, int n)
{
    float m = 0.0f;

    for (int i = 0; i < n; ++i)
        m = std::max (m, std::abs (x[i]));

    return m;
}

/** Index of the last sample whose magnitude is above `floor`, or -1. */
inline int lastSampleAbove (const float* x, int n, float floor = 0.0f)
{
    for (int i = n; --i >= 0;)
        if (std::abs (x[i]) > floor)
            return i;

    return -1;
}
} // namespace tessavine::test
