#include "effects/EffectStages.h"

namespace tessavine
{
namespace
{
// Keeps a fixed filter frequency below Nyquist at low sample rates, where the biquad and TPT
// formulas would otherwise blow up; at 22.05 kHz and above the frequencies used here pass as they are.
float belowNyquist (float hz, float sampleRate) noexcept
{
    return juce::jmin (hz, 0.49f * sampleRate);
}

juce::dsp::ProcessSpec monoSpec (juce::dsp::ProcessSpec spec) noexcept
{
    spec.numChannels = 1;
    return spec;
}

float* rightChannel (juce::dsp::AudioBlock<float>& block) noexcept
{
    return block.getChannelPointer (block.getNumChannels() > 1 ? 1 : 0);
}
} // namespace

//==============================================================================
StereoDelayEffect::StereoDelayEffect()
    : lineL (maxDelaySamples + lineHeadroom),
      lineR (maxDelaySamples + lineHeadroom)
{
}

void StereoDelayEffect::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;

    // Each line carries one side only, so one channel each is enough.
    lineL.prepare (monoSpec (spec));
    lineR.prepare (monoSpec (spec));

    for (auto* filter : { &feedbackFilterL, &feedbackFilterR })
    {
        filter->prepare (monoSpec (spec));
        filter->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filter->setCutoffFrequency (belowNyquist (8000.0f, sampleRate));
    }

    mixer.prepare (spec);
    delaySamples = sampleRate * 0.375f;
}

void StereoDelayEffect::reset()
{
    lineL.reset();
    lineR.reset();
    feedbackFilterL.reset();
    feedbackFilterR.reset();
    mixer.reset();
    lastOutL = lastOutR = 0.0f;
}

void StereoDelayEffect::setMix (float proportion)
{
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, proportion));
}

void StereoDelayEffect::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = block.getNumSamples();

    if (block.getNumChannels() == 0 || numSamples == 0)
        return;

    mixer.pushDrySamples (block);

    auto* left = block.getChannelPointer (0);
    auto* right = rightChannel (block);
    const auto delay = juce::jlimit (0.0f, (float) maxDelaySamples, delaySamples);
    const auto pingPong = mode != 0;

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto x = right[i];

        lineL.pushSample (0, feedback * (pingPong ? lastOutR : lastOutL) + left[i]);
        lineR.pushSample (0, feedback * (pingPong ? lastOutL : lastOutR) + x);

        const auto yL = lineL.popSample (0, delay);
        const auto yR = lineR.popSample (0, delay);

        // Only what is fed back passes the low-pass; the echoes themselves stay bright.
        lastOutL = feedbackFilterL.processSample (0, yL);
        lastOutR = feedbackFilterR.processSample (0, yR);

        left[i] = yL;
        right[i] = yR;
    }

    feedbackFilterL.snapToZero();
    feedbackFilterR.snapToZero();
    mixer.mixWetSamples (block);
}

//==============================================================================
void ThreeBandEq::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    lowShelf.prepare (spec);
    peakFilter.prepare (spec);
    highShelf.prepare (spec);
    lastLowGainDb = -999.0f;
    updateCoefficients();
}

void ThreeBandEq::reset() noexcept
{
    lowShelf.reset();
    peakFilter.reset();
    highShelf.reset();
}

float ThreeBandEq::gainFactor (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

void ThreeBandEq::updateCoefficients() noexcept
{
    if (lowGainDb == lastLowGainDb && midGainDb == lastMidGainDb
        && midFreq == lastMidFreq && highGainDb == lastHighGainDb)
        return;

    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    const double rate = sampleRate;

    // Assigning an array reuses each band's coefficient storage, so nothing is allocated here,
    // and every channel's filter picks up the new set at its next sample without losing state.
    *lowShelf.state = Array::makeLowShelf (rate, belowNyquist (200.0f, sampleRate), 0.707f, gainFactor (lowGainDb));
    *peakFilter.state = Array::makePeakFilter (rate, belowNyquist (midFreq, sampleRate), 1.0f, gainFactor (midGainDb));
    *highShelf.state = Array::makeHighShelf (rate, belowNyquist (8000.0f, sampleRate), 0.707f, gainFactor (highGainDb));

    lastLowGainDb = lowGainDb;
    lastMidGainDb = midGainDb;
    lastMidFreq = midFreq;
    lastHighGainDb = highGainDb;
    ++coefficientBuilds;
}

void ThreeBandEq::process (juce::dsp::AudioBlock<float> block) noexcept
{
    updateCoefficients();

    juce::dsp::ProcessContextReplacing<float> context (block);
    lowShelf.process (context);
    peakFilter.process (context);
    highShelf.process (context);
}

std::array<float, 5> ThreeBandEq::getBandCoefficients (int band) const noexcept
{
    const auto& state = band == 0 ? lowShelf.state : (band == 1 ? peakFilter.state : highShelf.state);
    const auto& raw = state->coefficients;
    std::array<float, 5> result {};

    for (int i = 0; i < juce::jmin (5, raw.size()); ++i)
        result[(size_t) i] = raw[i];

    return result;
}

//==============================================================================
ReverbEffect::ReverbEffect()
    : predelayL (maxPredelaySamples),
      predelayR (maxPredelaySamples)
{
}

void ReverbEffect::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    reverbCore.prepare (spec);
    predelayL.prepare (monoSpec (spec));
    predelayR.prepare (monoSpec (spec));
    mixer.prepare (spec);
    lastRoomSize = -1.0f;
    updateParameters();
}

void ReverbEffect::reset() noexcept
{
    reverbCore.reset();
    predelayL.reset();
    predelayR.reset();
    mixer.reset();
}

void ReverbEffect::updateParameters() noexcept
{
    if (roomSize == lastRoomSize && damping == lastDamping)
        return;

    juce::dsp::Reverb::Parameters parameters;
    parameters.roomSize = roomSize;
    parameters.damping = damping;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverbCore.setParameters (parameters);

    lastRoomSize = roomSize;
    lastDamping = damping;
    ++parameterUpdates;
}

void ReverbEffect::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    updateParameters();
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, mix));
    mixer.pushDrySamples (block);

    const auto delay = predelayMs * 0.001f * sampleRate;

    if (delay > 0.0f)
    {
        auto* left = block.getChannelPointer (0);
        auto* right = rightChannel (block);
        const auto clamped = juce::jmin (delay, (float) maxPredelaySamples);

        for (size_t i = 0; i < numSamples; ++i)
        {
            predelayL.pushSample (0, left[i]);
            predelayR.pushSample (0, right[i]);
            left[i] = predelayL.popSample (0, clamped);
            right[i] = predelayR.popSample (0, clamped);
        }
    }

    if (numChannels == 1 || numChannels == 2)
        reverbCore.process (juce::dsp::ProcessContextReplacing<float> (block));

    mixer.mixWetSamples (block);
}
} // namespace tessavine
