#pragma once

#include "common/Parameters.h"
#include "effects/EffectStages.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace tessavine
{
/**
    Everything a block passes through after the voices: the two position LFOs, the low-pass
    filter, the chorus, delay, equaliser and reverb stages and the master gain, driven by the
    block's parameter snapshot.

    Per block the audio thread calls startBlock() before the voices render (it advances the
    LFOs, whose phases at the block start the voices and the filter use) and process() on the
    rendered buffer. prepare() comes first, outside processing; until then process() leaves the
    buffer alone. Nothing here waits, locks or allocates after prepare().
*/
class SignalChain
{
public:
    /** The filter's cutoff is recomputed every this many samples. */
    static constexpr int filterSubBlock = 32;

    /** How long master gain and cutoff changes take, in seconds. */
    static constexpr double smoothingSeconds = 0.02;

    /** The cutoff limit as a proportion of the rate: above 20 kHz from 44.1 kHz on, and below
        Nyquist at 22.05 and 32 kHz, where the filter's coefficients stay finite. */
    static constexpr float maxCutoffRatio = 0.49f;

    //==============================================================================
    /** Prepares every stage for the rate, the largest block and the channel count; the
        smoothed master gain and cutoff start at the snapshot's values, the LFOs at phase 0.
    */
    void prepare (const juce::dsp::ProcessSpec& spec, const ParameterValues& p);

    /** The LFOs' state at the start of a block. */
    struct LfoStart
    {
        float phaseA = 0.0f, phaseB = 0.0f;         ///< radians, 0..2 pi
        float positionA = 0.5f, positionB = 0.5f;   ///< the modulated wavetable positions, 0..1
    };

    /** Moves the LFOs on by one block of numSamples at the snapshot's rates and the host's
        current sample rate (without one they stand still), and notes the velocity of the
        block's last note-on (if any) for the filter. Returns their state at the block start.
    */
    LfoStart startBlock (const ParameterValues& p, double hostSampleRate, int numSamples,
                         const juce::MidiBuffer& midi) noexcept;

    /** Runs the filter, the effect stages and the master gain over the first numSamples of the
        buffer; channels beyond the prepared count get only the master gain.
    */
    void process (const ParameterValues& p, juce::AudioBuffer<float>& buffer) noexcept;

    /** Restarts both LFOs at phase 0. */
    void resetLfos() noexcept                                   { lfoPhaseA = lfoPhaseB = 0.0; }

    //==============================================================================
    /** Values tests and diagnostics inspect; read them only while no block is processed. */
    struct State
    {
        double lfoPhaseA = 0.0, lfoPhaseB = 0.0;            ///< radians, 0..2 pi
        double lfoIncrementA = 0.0, lfoIncrementB = 0.0;    ///< radians per sample
        float lastNoteVelocity = 1.0f;                      ///< 0..1
        float masterGain = 1.0f, masterGainTarget = 1.0f;
        float cutoff = 8000.0f, cutoffTarget = 8000.0f;     ///< smoothed cutoff, Hz
        float filterCutoff = 1000.0f;                       ///< the cutoff the filter last got, Hz
    };

    /** A copy of the chain's state (see State). */
    State getState() const noexcept;

    /** The delay stage (read-only, for tests and diagnostics). */
    const StereoDelayEffect& getDelayStage() const noexcept     { return delay; }

    /** The equaliser stage (read-only, for tests and diagnostics). */
    const ThreeBandEq& getEqStage() const noexcept              { return eq; }

    /** The reverb stage (read-only, for tests and diagnostics). */
    const ReverbEffect& getReverbStage() const noexcept         { return reverb; }

private:
    void runFilter (const ParameterValues& p, juce::dsp::AudioBlock<float> block) noexcept;
    void runEffects (const ParameterValues& p, juce::dsp::AudioBlock<float> block) noexcept;

    double sampleRate = 0.0;
    int preparedChannels = 0;

    double lfoPhaseA = 0.0, lfoIncrementA = 0.0, lfoPhaseB = 0.0, lfoIncrementB = 0.0;
    float blockStartPhaseA = 0.0f;
    float lastNoteVelocity = 1.0f;

    juce::dsp::StateVariableTPTFilter<float> filter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> cutoffSmoother { 8000.0f };
    float lastFilterCutoff = 1000.0f;

    juce::dsp::Chorus<float> chorus;
    StereoDelayEffect delay;
    ThreeBandEq eq;
    ReverbEffect reverb;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterGainSmoother { 1.0f };

    // Set by prepare(): the first block takes the equaliser's settings at once, since there is
    // no earlier sound to glide from; every later change glides.
    bool firstBlockSincePrepare = false;
};
} // namespace tessavine
