#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace tessavine
{
/*
    The instrument's own effect stages: a stereo delay with filtered feedback, a three-band
    equaliser and a reverb with pre-delay. Each works in place on the processor's output block,
    is prepared outside processing and then configured and run on the audio thread only.

    Channel convention for all three: left is channel 0, right is channel 1, or channel 0 again
    when the block has a single channel.
*/

/** True when a stage's mix is large enough to run it (strictly above 0.001); a quieter stage
    is configured but not run. */
inline bool isMixAudible (float mix) noexcept      { return mix > 0.001f; }

//==============================================================================
/**
    A stereo delay whose feedback passes an 8 kHz low-pass, with a "Normal" mode (each line
    feeds itself) and a "PingPong" mode (each line feeds the other), mixed with the dry signal.

    Call prepare() and reset() before processing; then, per block, the setters and process().
    Delays are held within 0..maxDelaySamples samples (2 s up to 96 kHz).
*/
class StereoDelayEffect
{
public:
    /** The longest delay the lines hold, in samples. */
    static constexpr int maxDelaySamples = 192000;

    StereoDelayEffect();

    /** Prepares lines, feedback filters and mixer for the given rate and block size; the delay
        becomes 0.375 s. Allocates; call it outside processing.
    */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the lines, the filters, the mixer and the fed-back samples. */
    void reset();

    /** Sets the delay time in seconds (converted with the prepared rate). */
    void setTime (float seconds) noexcept                 { delaySamples = seconds * sampleRate; }

    /** Sets the feedback factor; the value is used as given. */
    void setFeedback (float newFeedback) noexcept         { feedback = newFeedback; }

    /** Sets the mode: 0 is "Normal", any other value "PingPong". */
    void setMode (int newMode) noexcept                   { mode = newMode; }

    /** Sets the wet proportion, clamped to 0..1; the mixer ramps to it over 50 ms. */
    void setMix (float proportion);

    /** Runs the delay over the block in place. The block must not have more samples than the
        prepared maximum block size.
    */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** The current delay in samples, before the lines' clamp. */
    float getDelaySamples() const noexcept                { return delaySamples; }

private:
    // JUCE 7.0.5's third-order Lagrange read touches one sample beyond the delay; at the very
    // end of a line that index wraps onto the newest sample and leaks it straight to the output.
    // A few spare samples keep every read inside the line.
    static constexpr int lineHeadroom = 4;

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> lineL, lineR;
    juce::dsp::StateVariableTPTFilter<float> feedbackFilterL, feedbackFilterR;
    juce::dsp::DryWetMixer<float> mixer;
    float delaySamples = 0.0f;
    float feedback = 0.3f;
    int mode = 0;
    float sampleRate = 44100.0f;
    float lastOutL = 0.0f, lastOutR = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoDelayEffect)
};

//==============================================================================
/**
    Low shelf at 200 Hz, a peak at an adjustable frequency and a high shelf at 8 kHz.

    A change of a gain or of the mid frequency glides over glideSeconds inside process() (gains
    linearly in dB, the frequency along a log scale), with the coefficients rebuilt every
    glideSubBlock samples: swapping in a distant coefficient set at once, with the old filter
    state, clicks. With settled settings the coefficients are built once per change and a block
    runs through each band in one go. Rebuilds write into the bands' existing coefficient
    storage, so processing never allocates.
*/
class ThreeBandEq
{
public:
    /** How long a change of a setting takes to reach its band, in seconds. */
    static constexpr double glideSeconds = 0.02;

    /** Most samples between two coefficient rebuilds while a setting glides. */
    static constexpr int glideSubBlock = 32;

    ThreeBandEq() = default;

    /** Prepares one filter per channel for each band and builds the coefficients from the
        current settings at once (no glide).
    */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears every band's filter state. */
    void reset() noexcept;

    /** Low-shelf gain in dB; process() glides to it. */
    void setLowGain (float dB) noexcept;

    /** Peak gain in dB; process() glides to it. */
    void setMidGain (float dB) noexcept;

    /** Peak centre frequency in Hz; process() glides to it. */
    void setMidFreq (float hz) noexcept;

    /** High-shelf gain in dB; process() glides to it. */
    void setHighGain (float dB) noexcept;

    /** Makes the current settings take effect at once, ending any glide, and rebuilds the bands
        whose settings differ from those of their last build (exact comparison).
    */
    void updateCoefficients() noexcept;

    /** Runs low shelf, peak and high shelf over the block, gliding towards the settings. */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** True while a gain glides and the gains passed so far are not all within 0.1 dB of 0:
        a stage that is only run for audible gains must run on until such a glide has ended.
    */
    bool isGlidingAudibly() const noexcept;

    /** The linear factor for a band gain in dB: 10^(dB / 20), or 0 at -100 dB and below. */
    static float gainFactor (float dB) noexcept;

    /** True when any band gain is strictly beyond 0.1 dB either way; a flatter equaliser is
        configured but not run. */
    static bool isAudible (float lowDb, float midDb, float highDb) noexcept
    {
        return std::abs (lowDb) > 0.1f || std::abs (midDb) > 0.1f || std::abs (highDb) > 0.1f;
    }

    /** How many times coefficients have been built since construction (diagnostics). */
    int getCoefficientBuildCount() const noexcept         { return coefficientBuilds; }

    /** The current raw coefficients of band 0 (low), 1 (peak) or 2 (high), normalised by a0:
        b0, b1, b2, a1, a2.
    */
    std::array<float, 5> getBandCoefficients (int band) const noexcept;

private:
    using Band = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>,
                                                juce::dsp::IIR::Coefficients<float>>;
    using GainGlide = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using FrequencyGlide = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;

    bool isGliding() const noexcept;
    void buildBands (float low, float mid, float frequency, float high) noexcept;
    void runBands (juce::dsp::AudioBlock<float> block) noexcept;

    Band lowShelf, peakFilter, highShelf;
    float sampleRate = 44100.0f;
    float lowGainDb = 0.0f, midGainDb = 0.0f, midFreq = 1000.0f, highGainDb = 0.0f;
    float lastLowGainDb = -999.0f, lastMidGainDb = -999.0f, lastMidFreq = -999.0f, lastHighGainDb = -999.0f;
    GainGlide lowGlide, midGlide, highGlide;
    FrequencyGlide midFreqGlide { 1000.0f };
    int coefficientBuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreeBandEq)
};

//==============================================================================
/**
    JUCE's reverberator (wet only, full width) behind a pre-delay of up to 200 ms (up to 96 kHz),
    mixed with the dry signal.

    Room size and damping reach the reverberator only when one of them changed, inside process().
*/
class ReverbEffect
{
public:
    /** The longest pre-delay the lines hold, in samples. */
    static constexpr int maxPredelaySamples = 19200;

    ReverbEffect();

    /** Prepares reverberator, pre-delay lines and mixer. Allocates; call it outside processing. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the reverberator, the pre-delay lines and the mixer. */
    void reset() noexcept;

    /** Room size 0..1, applied at the next process(). */
    void setRoomSize (float size) noexcept                { roomSize = size; }

    /** Damping 0..1, applied at the next process(). */
    void setDamping (float newDamping) noexcept           { damping = newDamping; }

    /** Pre-delay in milliseconds. */
    void setPredelay (float ms) noexcept                  { predelayMs = ms; }

    /** Wet proportion, clamped to 0..1 when used. */
    void setMix (float proportion) noexcept               { mix = proportion; }

    /** Gives the reverberator room size and damping if either changed since the last time. */
    void updateParameters() noexcept;

    /** Pre-delays and reverberates the block in place and mixes it with the dry signal. Blocks
        with other than one or two channels get the pre-delay but no reverberation.
    */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** How many times the reverberator's parameters were set since construction (diagnostics). */
    int getParameterUpdateCount() const noexcept          { return parameterUpdates; }

private:
    using PredelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    juce::dsp::Reverb reverbCore;
    PredelayLine predelayL, predelayR;
    juce::dsp::DryWetMixer<float> mixer;
    float sampleRate = 44100.0f;
    float roomSize = 0.5f, damping = 0.5f, predelayMs = 0.0f, mix = 0.0f;
    float lastRoomSize = -1.0f, lastDamping = -1.0f;
    int parameterUpdates = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbEffect)
};
} // namespace tessavine
