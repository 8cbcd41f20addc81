/*
 * Runs the instrument's processing after the voices: prepare() sets up the filter, the smoothers
 * and the chorus, delay, equaliser and reverb from the parameter values. Per block, startBlock()
 * advances both LFOs and returns their start phases and wavetable positions. process() then runs
 * the filter, the effects in the order chorus, delay, equaliser, reverb, and finally the master
 * gain. startBlock() must come first in each block, since runFilter() reads the start phase and
 * increment it stores. getState() reports the LFO, velocity and smoother values.
 */
#include "effects/SignalChain.h"

#include <cmath>

namespace tessavine
{
using P = Parameter;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The chorus's fixed settings.
constexpr float chorusCentreDelayMs = 7.0f;

// The filter's resonance: a Butterworth response.
constexpr float filterResonance = 0.707f;

// How far the filter LFO moves the cutoff at full depth, in octaves either way.
constexpr float filterLfoOctaves = 2.0f;
} // namespace

void SignalChain::prepare (const juce::dsp::ProcessSpec& spec, const ParameterValues& p)
{
    sampleRate = spec.sampleRate;
    preparedChannels = (int) spec.numChannels;

    filter.prepare (spec);
    filter.reset();
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setResonance (filterResonance);
    lastFilterCutoff = filter.getCutoffFrequency();

    // The smoothers start at the current parameter values, so the first block after prepare does
    // not ramp in from zero.
    masterGainSmoother.reset (sampleRate, smoothingSeconds);
    masterGainSmoother.setCurrentAndTargetValue (p[P::masterVolume]);
    cutoffSmoother.reset (sampleRate, smoothingSeconds);
    cutoffSmoother.setCurrentAndTargetValue (p[P::filterCutoff]);

    resetLfos();

    chorus.prepare (spec);
    chorus.reset();
    chorus.setCentreDelay (chorusCentreDelayMs);
    chorus.setFeedback (0.0f);

    delay.prepare (spec);
    delay.reset();
    // The equaliser's settings are given before its prepare(), which builds the coefficients from
    // them at once without a glide.
    eq.setLowGain (p[P::eqLowGain]);
    eq.setMidGain (p[P::eqMidGain]);
    eq.setMidFreq (p[P::eqMidFreq]);
    eq.setHighGain (p[P::eqHighGain]);
    eq.prepare (spec);
    eq.reset();
    reverb.prepare (spec);
    reverb.reset();

    // Read by runEffects(), so the first block after prepare settles any equaliser glide.
    firstBlockSincePrepare = true;
}

SignalChain::LfoStart SignalChain::startBlock (const ParameterValues& p, double hostSampleRate,
                                               int numSamples, const juce::MidiBuffer& midi) noexcept
{
    // Without a rate the LFOs stand still rather than turning their phases into NaN.
    lfoIncrementA = hostSampleRate > 0.0 ? p[P::lfoRate] * twoPi / hostSampleRate : 0.0;
    lfoIncrementB = hostSampleRate > 0.0 ? p[P::lfoRate2] * twoPi / hostSampleRate : 0.0;

    LfoStart start;
    // The start phase is kept so runFilter() sweeps the cutoff from the same phase the wavetable
    // position was taken from.
    start.phaseA = blockStartPhaseA = (float) lfoPhaseA;
    start.phaseB = (float) lfoPhaseB;

    // The phase moves by the whole block here. For example, 1 Hz at 48 kHz over 480 samples adds
    // 0.0628 rad; fmod keeps it below 2π.
    lfoPhaseA = std::fmod (lfoPhaseA + lfoIncrementA * numSamples, twoPi);
    lfoPhaseB = std::fmod (lfoPhaseB + lfoIncrementB * numSamples, twoPi);

    // The position is sin(phase) × depth + base, clamped. With sin = 1, depth 0.3 and base 0.8 it
    // gives 1.1, which is held at 1.0.
    start.positionA = juce::jlimit (0.0f, 1.0f, std::sin (start.phaseA) * p[P::lfoDepth] + p[P::wavetablePos]);
    start.positionB = juce::jlimit (0.0f, 1.0f, std::sin (start.phaseB) * p[P::lfoDepth2] + p[P::wavetablePos2]);

    // Only note-ons count, and the last one in the buffer wins; the velocity is kept across blocks
    // without notes.
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();

        if (message.isNoteOn())
            lastNoteVelocity = message.getFloatVelocity();
    }

    return start;
}

void SignalChain::process (const ParameterValues& p, juce::AudioBuffer<float>& buffer) noexcept
{
    // Before any prepare() there is nothing to run, so the buffer passes untouched.
    if (preparedChannels <= 0)
        return;

    const auto numSamples = buffer.getNumSamples();

    // The voices fill the first two channels; a buffer with more than were prepared keeps the
    // rest as the synthesiser left it.
    auto block = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, (size_t) juce::jmin (buffer.getNumChannels(), preparedChannels));

    runFilter (p, block);
    runEffects (p, block);

    masterGainSmoother.setTargetValue (p[P::masterVolume]);
    // The gain applies to every channel of the buffer, including any beyond the prepared ones.
    masterGainSmoother.applyGain (buffer, numSamples);
    firstBlockSincePrepare = false;
}

void SignalChain::runFilter (const ParameterValues& p, juce::dsp::AudioBlock<float> block) noexcept
{
    auto cutoff = p[P::filterCutoff];
    const auto velocityToFilter = p[P::velocityToFilter];
    const auto depth = p[P::filterLfoDepth];

    // At full velocity the cutoff is unchanged. With amount 0.5 and velocity 0.4 the factor is 1 −
    // 0.5 × 0.6 = 0.7, so 1000 Hz becomes 700 Hz.
    if (velocityToFilter > 0.0f)
        cutoff *= 1.0f - velocityToFilter * (1.0f - lastNoteVelocity);

    cutoffSmoother.setTargetValue (cutoff);

    const auto& cutoffRange = specOf (P::filterCutoff).range;
    const auto maxCutoff = maxCutoffRatio * (float) sampleRate;
    const auto numSamples = (int) block.getNumSamples();
    double angle = blockStartPhaseA;

    // The cutoff changes once per filterSubBlock samples, and each piece uses the smoothed value
    // reached at its end.
    for (int start = 0; start < numSamples; start += filterSubBlock)
    {
        const auto length = juce::jmin (filterSubBlock, numSamples - start);
        const auto smoothed = cutoffSmoother.skip (length);
        auto frequency = smoothed;

        // At depth 0.5 and sin = 1 the factor is 2^1, doubling the cutoff. The result stays inside
        // the parameter's range and is then held below maxCutoffRatio times the rate.
        if (depth > 0.0f)
            frequency = juce::jlimit (cutoffRange.start, cutoffRange.end,
                                      smoothed * std::exp2 (filterLfoOctaves * depth * std::sin ((float) angle)));

        lastFilterCutoff = juce::jmin (frequency, maxCutoff);
        filter.setCutoffFrequency (lastFilterCutoff);

        auto sub = block.getSubBlock ((size_t) start, (size_t) length);
        filter.process (juce::dsp::ProcessContextReplacing<float> (sub));

        // This uses the same increment startBlock() used, so the sweep follows LFO A sample for
        // sample.
        angle += length * lfoIncrementA;
    }
}

void SignalChain::runEffects (const ParameterValues& p, juce::dsp::AudioBlock<float> block) noexcept
{
    // A bypassed stage is neither updated nor run; a stage that would not be heard is updated
    // but not run.
    if (! p.isOn (P::chorusBypass))
    {
        chorus.setRate (p[P::chorusRate]);
        chorus.setDepth (p[P::chorusDepth]);
        chorus.setMix (p[P::chorusMix]);

        // The mix is set even when the stage is not run, so the stage has the current mix when it
        // comes back in.
        if (isMixAudible (p[P::chorusMix]))
            chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    if (! p.isOn (P::delayBypass))
    {
        delay.setTime (p[P::delayTime]);
        delay.setFeedback (p[P::delayFeedback]);
        delay.setMode (p.index (P::delayMode));
        delay.setMix (p[P::delayMix]);

        if (isMixAudible (p[P::delayMix]))
            delay.process (block);
    }

    if (! p.isOn (P::eqBypass))
    {
        eq.setLowGain (p[P::eqLowGain]);
        eq.setMidGain (p[P::eqMidGain]);
        eq.setMidFreq (p[P::eqMidFreq]);
        eq.setHighGain (p[P::eqHighGain]);

        // A glide away from audible gains runs to its end, so that turning the gains back to
        // 0 dB fades the bands out rather than dropping them.
        if (ThreeBandEq::isAudible (p[P::eqLowGain], p[P::eqMidGain], p[P::eqHighGain]) || eq.isGlidingAudibly())
        {
            // This ends any glide that this block's setters began, so processing starts from the
            // settings as they are.
            if (firstBlockSincePrepare)
                eq.updateCoefficients();

            eq.process (block);
        }
    }

    if (! p.isOn (P::reverbBypass))
    {
        reverb.setRoomSize (p[P::reverbSize]);
        reverb.setDamping (p[P::reverbDamp]);
        reverb.setPredelay (p[P::reverbPredelay]);
        reverb.setMix (p[P::reverbMix]);

        if (isMixAudible (p[P::reverbMix]))
            reverb.process (block);
    }
}

SignalChain::State SignalChain::getState() const noexcept
{
    State state;
    state.lfoPhaseA = lfoPhaseA;
    state.lfoPhaseB = lfoPhaseB;
    state.lfoIncrementA = lfoIncrementA;
    state.lfoIncrementB = lfoIncrementB;
    state.lastNoteVelocity = lastNoteVelocity;
    state.masterGain = masterGainSmoother.getCurrentValue();
    state.masterGainTarget = masterGainSmoother.getTargetValue();
    state.cutoff = cutoffSmoother.getCurrentValue();
    state.cutoffTarget = cutoffSmoother.getTargetValue();
    state.filterCutoff = lastFilterCutoff;
    return state;
}
} // namespace tessavine
