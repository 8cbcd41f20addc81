#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "synth/WavetableOscillator.h"

#include <array>
#include <atomic>
#include <vector>

namespace tessavine
{
class TuningEngine;

//==============================================================================
/**
    The one sound of the instrument's synthesiser: every WavetableVoice plays it,
    on every note and every MIDI channel.
*/
class WavetableSound : public juce::SynthesiserSound
{
public:
    WavetableSound() = default;
    ~WavetableSound() override = default;

    /** True for every note. */
    bool appliesToNote (int midiNoteNumber) override;

    /** True for every channel. */
    bool appliesToChannel (int midiChannel) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableSound)
};

//==============================================================================
/** The key and the frequency (Hz, detune included) that one layer of a chord slot was started with. */
struct SlotNote
{
    int note = 0;
    float frequency = 0.0f;
};

//==============================================================================
/**
    One synthesiser voice: a pressed key played as a chord of up to twelve slots.

    Every slot has three layers (its own key, an octave-up key and an octave-down key)
    and every layer two wavetable oscillators, A and B. At note start the voice asks the
    chord builder for the chord, looks every key up in the tuning engine's table and
    draws detune, octave distances, layer choices, strum delay, stereo position and
    position-LFO offset per slot from the shared random generator. While the note
    sounds, gains, gates and pans glide towards their targets once per rendered block;
    an ADSR envelope times the velocity scales the slots' sum by 1/12.

    Threads: everything except the snapshot readers runs on the audio thread. The
    processor calls the setters at the start of every block, in the order they are
    declared here, before the synthesiser renders; prepareVoice() and setEnvelope() also
    come from prepareToPlay(). The snapshot readers may be called from any thread: each
    value is stored and loaded whole, so a reader may combine values of consecutive
    blocks but never sees a torn one.

    Neither startNote() nor renderNextBlock() allocates or locks.
*/
class WavetableVoice : public juce::SynthesiserVoice
{
public:
    /** Most chord slots a voice plays. */
    static constexpr int maxSlots = 12;

    /** Degrees the voice can take from the processor without allocating; a longer list
        grows the storage once. */
    static constexpr int reservedDegreeCapacity = 4096;

    WavetableVoice();
    ~WavetableVoice() override;

    //==============================================================================
    // Settings, set by the processor on the audio thread at the start of every block.

    /** Makes bank `bankIndex` (clamped to the bank range) the bank of all A oscillators,
        as soon as that bank is ready. Never waits: while the bank is still being
        generated the oscillators keep the bank they have, and a later call switches. */
    void setWavetableA (int bankIndex);

    /** Sets the frame position of the A oscillators of every sounding slot to
        `position` + `depth` x sine (`lfoPhase` + the slot's LFO offset), clamped to 0..1.
        Slots beyond the current chord keep their positions. */
    void applyPositionLfoA (float position, float lfoPhase, float depth);

    /** The same as setWavetableA() for the B oscillators. */
    void setWavetableB (int bankIndex);

    /** The same as applyPositionLfoA() for the B oscillators. */
    void applyPositionLfoB (float position, float lfoPhase, float depth);

    /** Target level of oscillator A; the voice glides to it. */
    void setGainA (float gain);

    /** Target level of oscillator B; the voice glides to it. */
    void setGainB (float gain);

    /** Scales every slot's stereo position (0 = all centred). */
    void setStereoSpread (float spread);

    /** Envelope stage times in seconds and the sustain level 0..1.

        The envelope is updated only when a value differs from the last one given, and
        a release in progress keeps the rate it took at note-off: new values reach a
        releasing voice with its next note. (Re-applying unchanged values would
        recompute the release rate from the sustain level and cut a note released during
        its attack or decay dead when the sustain is 0.) */
    void setEnvelope (float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds);

    /** The chord settings for the next note start and the slot targets of the sounding one,
        given as a whole the way juce::ADSR takes its parameters.
    */
    struct ChordSettings
    {
        int voiceCount = 5;                 ///< slots allowed to sound; the others glide out
        float complexity = 0.5f;            ///< 0..1, compared with each slot's threshold
        int keyRoot = 0;                    ///< key root 0..11 for the chord builder
        int voicingMode = 0;                ///< the chord builder's voicing mode

        /** Enabled degree indices (copied). Null or empty: a key plays a single 12-TET note,
            as it does before the processor first sets the voice up. */
        const std::vector<int>* enabledDegrees = nullptr;

        int degreeCount = 12;               ///< the scale's degree count
        float upperLayerChance = 0.0f;      ///< chance 0..1 that a slot sounds its octave-up layer
        float lowerLayerChance = 0.3f;      ///< chance 0..1 that a slot sounds its octave-down layer
        float detuneCents = 5.0f;           ///< largest random detune per slot, cents
        float strumMs = 10.0f;              ///< largest random strum delay per slot, milliseconds

        /** The engine whose table tunes the chord (not owned; may be null). */
        const TuningEngine* tuningEngine = nullptr;

        /** The generator shared by all voices (not owned; may be null, then every random
            choice takes its default). */
        juce::Random* random = nullptr;
    };

    /** Takes the chord settings; never allocates for up to 128 enabled degrees. */
    void setChordSettings (const ChordSettings& settings);

    /** Sizes the render buffers for blocks of up to `maximumBlockSize` samples. Call it
        from prepareToPlay(), after the synthesiser has been given the sample rate; until
        then the voice renders nothing. Longer render calls get this voice's sound in
        their first `maximumBlockSize` samples only. */
    void prepareVoice (int maximumBlockSize);

    //==============================================================================
    // The sounding-note snapshot reads these from any thread.

    /** The key of the current note, or -1 when the voice is free. A thread-safe mirror
        of getCurrentlyPlayingNote(). */
    int getSoundingNote() const noexcept                { return soundingNote.load (std::memory_order_relaxed); }

    /** Chord slots of the current (or last) note, always 1..12. */
    int getSlotCount() const noexcept                   { return slotCount.load (std::memory_order_relaxed); }

    /** Smoothed gate 0..1 of slot `slot` from the voice count (0 for a slot out of range). */
    float getVoiceCountGate (int slot) const noexcept   { return readSlot (voiceCountGate, slot); }

    /** Smoothed gate 0..1 of slot `slot` from the complexity (0 for a slot out of range). */
    float getComplexityGate (int slot) const noexcept   { return readSlot (complexityGate, slot); }

    /** Smoothed weight 0..1 of the octave-up layer of slot `slot`. */
    float getUpperGate (int slot) const noexcept        { return readSlot (upperGate, slot); }

    /** Smoothed weight 0..1 of the octave-down layer of slot `slot`. */
    float getLowerGate (int slot) const noexcept        { return readSlot (lowerGate, slot); }

    /** Key and frequency of the slot's own layer. */
    SlotNote getBaseSlotNote (int slot) const noexcept  { return readSlot (baseSlotNotes, slot); }

    /** Key and frequency of the slot's octave-up layer. */
    SlotNote getUpperSlotNote (int slot) const noexcept { return readSlot (upperSlotNotes, slot); }

    /** Key and frequency of the slot's octave-down layer. */
    SlotNote getLowerSlotNote (int slot) const noexcept { return readSlot (lowerSlotNotes, slot); }

    //==============================================================================
    /** A single-precision sine for x in 0..2 pi (Bhaskara's approximation, error below 0.002). */
    static float fastSine (float x) noexcept;

    //==============================================================================
    /** True exactly for a WavetableSound. */
    bool canPlaySound (juce::SynthesiserSound*) override;

    /** Builds and starts the chord for `midiNoteNumber`; the velocity is 0..1. */
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;

    /** With tail-off the envelope releases and the voice frees itself when it ends;
        without, the voice is free at once. */
    void stopNote (float velocity, bool allowTailOff) override;

    /** Ignored. */
    void pitchWheelMoved (int newPitchWheelValue) override;

    /** Ignored. */
    void controllerMoved (int controllerNumber, int newControllerValue) override;

    /** Passes the rate on to the envelope too, so stage times stay in seconds. */
    void setCurrentPlaybackSampleRate (double newRate) override;

    using juce::SynthesiserVoice::renderNextBlock;

    /** Adds the voice's sound to channels 0 and 1 (or (left + right) / 2 to a single channel). */
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;

private:
    //==============================================================================
    struct SharedSlotNote
    {
        std::atomic<int> note { 0 };
        std::atomic<float> frequency { 0.0f };
    };

    struct SharedFloat
    {
        std::atomic<float> value { 0.0f };
    };

    using SharedFloats = std::array<SharedFloat, maxSlots>;
    using SharedSlotNotes = std::array<SharedSlotNote, maxSlots>;

    static float readSlot (const SharedFloats& values, int slot) noexcept
    {
        return juce::isPositiveAndBelow (slot, maxSlots) ? values[(size_t) slot].value.load (std::memory_order_relaxed) : 0.0f;
    }

    static SlotNote readSlot (const SharedSlotNotes& notes, int slot) noexcept
    {
        if (! juce::isPositiveAndBelow (slot, maxSlots))
            return {};

        const auto& n = notes[(size_t) slot];
        return { n.note.load (std::memory_order_relaxed), n.frequency.load (std::memory_order_relaxed) };
    }

    static float get (const SharedFloat& v) noexcept        { return v.value.load (std::memory_order_relaxed); }
    static void put (SharedFloat& v, float x) noexcept      { v.value.store (x, std::memory_order_relaxed); }
    static void put (SharedSlotNote& s, int note, float frequency) noexcept;

    //==============================================================================
    float noteToFrequency (int key, float detune) const noexcept;
    void setChordSlot (int slot, int key, float frequency, int upperKey, float upperFrequency, int lowerKey, float lowerFrequency) noexcept;
    void startSingleNote (int key) noexcept;
    void startChord (int key) noexcept;
    float nextDraw (float fallback) noexcept;
    int nextOctaveDistance() noexcept;
    float panTarget (int slot) const noexcept;
    void advanceSlot (int slot, int numSamples) noexcept;
    void renderSlot (int slot, int numSlots, int numSamples, float smoothing) noexcept;
    int getSoundingOscillators (int slot, const WavetableOscillator** oscillators) const noexcept;
    void writeOutput (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) noexcept;
    void applyEnvelopeParameters() noexcept;
    void freeVoice() noexcept;

    static void setBank (std::array<OscillatorBank*, 3> layers, const float* bank) noexcept;
    void applyPositionLfo (std::array<OscillatorBank*, 3> layers, float position, float lfoPhase, float depth) noexcept;

    //==============================================================================
    std::vector<float> renderLeft, renderRight;
    int preparedBlockSize = 0;

    OscillatorBank baseA, upperA, lowerA;
    OscillatorBank baseB, upperB, lowerB;
    const float* bankA = nullptr;
    const float* bankB = nullptr;

    SharedSlotNotes baseSlotNotes, upperSlotNotes, lowerSlotNotes;
    std::atomic<int> slotCount { 1 };
    std::atomic<int> soundingNote { -1 };

    juce::ADSR envelope;
    juce::ADSR::Parameters envelopeParameters { 0.5f, 0.1f, 1.0f, 2.0f };
    juce::ADSR::Parameters appliedEnvelopeParameters;
    bool releasing = false;

    double noteSampleRate = 44100.0;
    float noteVelocity = 0.0f;

    int voiceCount = 5;
    float complexity = 0.5f;
    int keyRoot = 0;
    std::vector<int> enabledDegrees;
    int degreeCount = 12;
    float upperLayerChance = 0.0f;
    float lowerLayerChance = 0.3f;
    float detuneCents = 5.0f;
    float strumMs = 10.0f;
    int voicingMode = 0;
    const TuningEngine* tuningEngine = nullptr;
    juce::Random* random = nullptr;

    std::array<int, maxSlots> onsetDelay {};
    std::array<int, maxSlots> onsetElapsed {};
    std::array<float, maxSlots> slotThreshold {};
    SharedFloats complexityGate, voiceCountGate;
    std::array<float, maxSlots> upperDraw {};
    SharedFloats upperGate;
    std::array<float, maxSlots> lowerDraw {};
    SharedFloats lowerGate;

    float smoothCoeff = 0.001f;
    float gainATarget = 1.0f, gainBTarget = 0.0f;
    float gainA = 1.0f, gainB = 0.0f;
    float stereoSpread = 0.5f;
    std::array<float, maxSlots> panBase {};
    std::array<float, maxSlots> pan {};
    std::array<float, maxSlots> lfoPhaseOffset {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableVoice)
};
} // namespace tessavine
