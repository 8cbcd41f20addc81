#pragma once

#include <array>

namespace tessavine
{
//==============================================================================
/**
    Plays one wavetable bank at one frequency.

    The oscillator reads its frame position with linear interpolation between two neighbouring
    frames and two neighbouring samples, and adds its output, scaled by a left and a right gain,
    into two buffers. It takes the mip level from the frequency at start(), so that the partials
    it plays stay below the bank's band limit.

    Everything here runs on the audio thread: nothing allocates, locks or waits.
*/
class WavetableOscillator
{
public:
    /** Phase 0, increment 0, 440 Hz, frame position 0.5, mip level 0, bank 0 (which this builds
        if it does not exist yet, so construct oscillators off the audio thread).
    */
    WavetableOscillator();

    /** Restarts the phase at 0 for a new frequency (Hz) at the given sample rate.

        The increment is frequency / sampleRate, divided in double precision; the mip level is the
        first k in 0..9 whose threshold 40 x 2^k Hz lies above the frequency, else 10. An increment
        that is not finite (a sample rate of 0, say) becomes 0. The bank and frame position stay.
    */
    void start (float frequencyHz, double sampleRate) noexcept;

    /** Adds numSamples samples, times leftGain and rightGain, into left[0..] and right[0..] and
        moves the phase on by as many single steps. Nothing happens for a count of 0 or less; with
        both gains 0 the buffers are left alone and only the phase moves on.

        The frame position and mip level are read once per call.
    */
    void renderAdd (float* left, float* right, int numSamples, float leftGain, float rightGain) noexcept;

    /** Moves the phase on by numSamples samples in one multiply-add, without producing output,
        so that a silent oscillator stays where a sounding one would be.
    */
    void advancePhase (int numSamples) noexcept;

    //==============================================================================
    /** Sets the wavetable position, clamped to 0..1 (0 is the bank's frame 0, 1 its last frame). */
    void setFramePosition (float newPosition) noexcept;

    /** The wavetable position 0..1 that the next renderAdd() reads. */
    float getFramePosition() const noexcept { return framePosition; }

    /** Sets the bank to read, as WavetableBanks returns it; null is ignored. */
    void setBank (const float* newBank) noexcept;

    /** The first float of the bank that the oscillator reads; never null. */
    const float* getBank() const noexcept { return bank; }

    /** Position in the cycle, 0 <= phase < 1. */
    float getPhase() const noexcept { return phase; }

    /** True when both oscillators are at the same phase with the same increment: from here on,
        rendering either one moves both phases alike. */
    bool isInStepWith (const WavetableOscillator& other) const noexcept
    {
        return phase == other.phase && phaseIncrement == other.phaseIncrement;
    }

    /** Takes over the phase of an oscillator that was in step with this one, as if this one had
        been rendered silently alongside it (see isInStepWith()). */
    void followPhaseOf (const WavetableOscillator& other) noexcept { phase = other.phase; }

    /** Cycles per sample. */
    float getPhaseIncrement() const noexcept { return phaseIncrement; }

    /** The frequency (Hz) given to the last start(). */
    float getFrequency() const noexcept { return frequency; }

    /** The mip level 0..10 that the oscillator reads. */
    int getMipLevel() const noexcept { return mipLevel; }

    //==============================================================================
    /** The mip level for a frequency (Hz): the first k in 0..9 with 40 x 2^k > frequency, else 10. */
    static int mipLevelForFrequency (float frequencyHz) noexcept;

    //==============================================================================
    /** One oscillator of a group that renderAddGroup() renders, with the gains that renderAdd()
        would be given. */
    struct GroupMember
    {
        WavetableOscillator* oscillator;
        float leftGain, rightGain;
    };

    /** The most oscillators renderAddGroup() takes in one call: a chord slot's three layers of A and B. */
    static constexpr int maxGroupSize = 6;

    /** Adds the output of up to maxGroupSize oscillators into left[0..] and right[0..]: the same
        samples and phases, bit for bit, as renderAdd() on each member in turn, but in one pass
        over the block, which reads the frames of all of them side by side.

        While it renders, it fetches into the cache the first wavetable lines that the `upcoming`
        oscillators (up to maxGroupSize, not changed) will read, so that the group rendered next
        waits less for memory when the frames moved since the last block.
        Members are distinct oscillators; left and right are separate buffers. Nothing happens
        for a count of 0 or less.
    */
    static void renderAddGroup (const GroupMember* members, int numMembers, float* left, float* right, int numSamples,
                                const WavetableOscillator* const* upcoming, int numUpcoming) noexcept;

private:
    /** The two frames that the current frame position reads and the weight of the second. */
    struct FramePair
    {
        const float* frame0;
        const float* frame1;
        float frameFraction;
    };

    FramePair getFramePair() const noexcept;

    template <int groupSize>
    static void renderGroupOf (const GroupMember* members, float* left, float* right, int numSamples,
                               const WavetableOscillator* const* upcoming, int numUpcoming) noexcept;

    template <typename PhaseStep>
    void renderWith (PhaseStep step, float* left, float* right, int numSamples, float leftGain, float rightGain) noexcept;

    template <typename PhaseStep>
    void stepWith (PhaseStep step, int numSamples) noexcept;

    bool canStepWithoutFloor() const noexcept;

    float phase = 0.0f;
    float phaseIncrement = 0.0f;
    float frequency = 440.0f;
    float framePosition = 0.5f;
    int mipLevel = 0;
    const float* bank;
};

//==============================================================================
/**
    The twelve oscillators of one chord layer, indexed by chord slot.

    Constructing one builds wavetable bank 0 if it does not exist yet.
*/
class OscillatorBank
{
public:
    static constexpr int numOscillators = 12;

    /** Every oscillator at phase 0, increment 0, 440 Hz, frame position 0.5, mip level 0, bank 0. */
    OscillatorBank() = default;

    /** The oscillator of a chord slot 0..11. */
    WavetableOscillator& operator[] (int slot) noexcept { return oscillators[(std::size_t) slot]; }
    const WavetableOscillator& operator[] (int slot) const noexcept { return oscillators[(std::size_t) slot]; }

    /** The number of oscillators, 12. */
    static constexpr int size() noexcept { return numOscillators; }

    WavetableOscillator* begin() noexcept { return oscillators.data(); }
    WavetableOscillator* end() noexcept { return oscillators.data() + numOscillators; }
    const WavetableOscillator* begin() const noexcept { return oscillators.data(); }
    const WavetableOscillator* end() const noexcept { return oscillators.data() + numOscillators; }

private:
    std::array<WavetableOscillator, numOscillators> oscillators;
};
} // namespace tessavine
