#include "effects/EffectStages.h"

#include <cmath>
#include <limits>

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

    for (auto* glide : { &lowGlide, &midGlide, &highGlide })
        glide->reset (spec.sampleRate, glideSeconds);

    midFreqGlide.reset (spec.sampleRate, glideSeconds);

    // The next build cannot be skipped: the rate changed, or the bands were never built.
    lastLowGainDb = lastMidGainDb = lastMidFreq = lastHighGainDb = std::numeric_limits<float>::quiet_NaN();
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

// A value that cannot be glided to (not finite, or no frequency) is still used as it is once the
// glides have settled, so a glide only ever runs between usable values.
void ThreeBandEq::setLowGain (float dB) noexcept
{
    lowGainDb = dB;

    if (std::isfinite (dB))
        lowGlide.setTargetValue (dB);
}

void ThreeBandEq::setMidGain (float dB) noexcept
{
    midGainDb = dB;

    if (std::isfinite (dB))
        midGlide.setTargetValue (dB);
}

void ThreeBandEq::setMidFreq (float hz) noexcept
{
    midFreq = hz;

    if (std::isfinite (hz) && hz > 0.0f)
        midFreqGlide.setTargetValue (hz);
}

void ThreeBandEq::setHighGain (float dB) noexcept
{
    highGainDb = dB;

    if (std::isfinite (dB))
        highGlide.setTargetValue (dB);
}

bool ThreeBandEq::isGliding() const noexcept
{
    return lowGlide.isSmoothing() || midGlide.isSmoothing() || highGlide.isSmoothing() || midFreqGlide.isSmoothing();
}

bool ThreeBandEq::isGlidingAudibly() const noexcept
{
    const auto audible = [] (const GainGlide& glide) { return std::abs (glide.getCurrentValue()) > 0.1f; };
    return isGliding() && (audible (lowGlide) || audible (midGlide) || audible (highGlide));
}

void ThreeBandEq::updateCoefficients() noexcept
{
    // A glide ends where it is headed; a value it cannot take leaves it at its last target.
    const auto settle = [] (auto& glide, float value, bool usable)
    {
        glide.setCurrentAndTargetValue (usable ? value : glide.getTargetValue());
    };

    settle (lowGlide, lowGainDb, std::isfinite (lowGainDb));
    settle (midGlide, midGainDb, std::isfinite (midGainDb));
    settle (highGlide, highGainDb, std::isfinite (highGainDb));
    settle (midFreqGlide, midFreq, std::isfinite (midFreq) && midFreq > 0.0f);

    buildBands (lowGainDb, midGainDb, midFreq, highGainDb);
}

void ThreeBandEq::buildBands (float low, float mid, float frequency, float high) noexcept
{
    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    const double rate = sampleRate;
    bool built = false;

    // Assigning an array reuses each band's coefficient storage, so nothing is allocated here,
    // and every channel's filter picks up the new set at its next sample without losing state.
    // A band is rebuilt only when its own values changed (a NaN never compares equal).
    if (low != lastLowGainDb)
    {
        *lowShelf.state = Array::makeLowShelf (rate, belowNyquist (200.0f, sampleRate), 0.707f, gainFactor (low));
        lastLowGainDb = low;
        built = true;
    }

    if (mid != lastMidGainDb || frequency != lastMidFreq)
    {
        *peakFilter.state = Array::makePeakFilter (rate, belowNyquist (frequency, sampleRate), 1.0f, gainFactor (mid));
        lastMidGainDb = mid;
        lastMidFreq = frequency;
        built = true;
    }

    if (high != lastHighGainDb)
    {
        *highShelf.state = Array::makeHighShelf (rate, belowNyquist (8000.0f, sampleRate), 0.707f, gainFactor (high));
        lastHighGainDb = high;
        built = true;
    }

    coefficientBuilds += built ? 1 : 0;
}

void ThreeBandEq::runBands (juce::dsp::AudioBlock<float> block) noexcept
{
    juce::dsp::ProcessContextReplacing<float> context (block);
    lowShelf.process (context);
    peakFilter.process (context);
    highShelf.process (context);
}

void ThreeBandEq::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    int start = 0;

    // While anything glides the block goes in short pieces, each with coefficients for the
    // values reached at its end; the rest of the block after the glides went in one piece.
    for (; start < numSamples && isGliding(); start += glideSubBlock)
    {
        const auto length = juce::jmin (glideSubBlock, numSamples - start);
        const auto low = lowGlide.skip (length);
        const auto mid = midGlide.skip (length);
        const auto high = highGlide.skip (length);
        const auto frequency = midFreqGlide.skip (length);

        buildBands (low, mid, frequency, high);
        runBands (block.getSubBlock ((size_t) start, (size_t) length));
    }

    if (start >= numSamples)
        return;

    buildBands (lowGainDb, midGainDb, midFreq, highGainDb);
    runBands (block.getSubBlock ((size_t) start));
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
