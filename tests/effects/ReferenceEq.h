#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

/**
    The equaliser as it was before its settings glided: each change swaps in all three new
    coefficient sets at once and every block runs through each band in one piece. With settings
    that do not change, the gliding equaliser must give exactly this output.
*/
struct ReferenceEq
{
    using Band = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    Band lowShelf, peakFilter, highShelf;
    float sampleRate = 44100.0f;
    float low = 0.0f, mid = 0.0f, midFreq = 1000.0f, high = 0.0f;
    float lastLow = -999.0f, lastMid = -999.0f, lastMidFreq = -999.0f, lastHigh = -999.0f;

    static float factor (float dB) { return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f; }
    static float belowNyquist (float hz, float rate) { return juce::jmin (hz, 0.49f * rate); }

    void set (float lowDb, float midDb, float hz, float highDb)
    {
        low = lowDb;
        mid = midDb;
        midFreq = hz;
        high = highDb;
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = (float) spec.sampleRate;
        lowShelf.prepare (spec);
        peakFilter.prepare (spec);
        highShelf.prepare (spec);
        lastLow = -999.0f;
        update();
    }

    void update()
    {
        if (low == lastLow && mid == lastMid && midFreq == lastMidFreq && high == lastHigh)
            return;

        using Array = juce::dsp::IIR::ArrayCoefficients<float>;
        const double rate = sampleRate;
        *lowShelf.state = Array::makeLowShelf (rate, belowNyquist (200.0f, sampleRate), 0.707f, factor (low));
        *peakFilter.state = Array::makePeakFilter (rate, belowNyquist (midFreq, sampleRate), 1.0f, factor (mid));
        *highShelf.state = Array::makeHighShelf (rate, belowNyquist (8000.0f, sampleRate), 0.707f, factor (high));
        lastLow = low;
        lastMid = mid;
        lastMidFreq = midFreq;
        lastHigh = high;
    }

    void process (juce::dsp::AudioBlock<float> block)
    {
        update();
        juce::dsp::ProcessContextReplacing<float> context (block);
        lowShelf.process (context);
        peakFilter.process (context);
        highShelf.process (context);
    }
};
