/*
 * Plays one held key as a chord of up to twelve slots, each with a base, an octave-up and an
 * octave-down layer of paired A/B wavetable oscillators. startNote() either starts slot 0 alone at
 * 12-TET or asks buildChordNotes() for the chord, then draws each slot's detune, octave distances,
 * layer choices, strum delay, pan and LFO offset from the shared generator. Each renderNextBlock()
 * clears two scratch buffers and glides the A/B gains once. renderSlot() then glides every slot's
 * gates and pan and adds its audible oscillators into the scratch buffers. writeOutput() scales
 * that sum by the envelope, velocity and 1/12 into the host buffer, and frees the voice once the
 * envelope has ended.
 */
#include "synth/WavetableVoice.h"

#include "synth/ChordNoteBuilder.h"
#include "synth/WavetableBanks.h"
#include "tuning/TuningEngine.h"

#include <cmath>
#include <limits>

namespace tessavine
{
namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;
constexpr float silenceLevel = 0.0001f;
constexpr float outputScale = 0.083333336f; // 1/12: twelve slots at full level stay within range

/** 12-TET at A4 = 440 Hz, computed in double precision. */
inline double plainFrequency (int key) noexcept
{
    // Example: key 69 gives 440 Hz, key 81 gives 880 Hz and key 60 about 261.63 Hz.
    return 440.0 * std::pow (2.0, (key - 69) / 12.0);
}

inline bool isUsableFrequency (float hz) noexcept
{
    // Rejects NaN, infinities, zero and negatives; noteToFrequency() uses this to decide when to
    // fall back to 12-TET of a clamped key.
    return std::isfinite (hz) && hz > 0.0f;
}

/** Clamps into lo..hi; a NaN becomes lo. */
inline float clampNaNSafe (float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

/** 1 when the slot's threshold is met, fading in linearly over the 0.1 of complexity below it. */
inline float complexityGateFor (float complexity, float threshold) noexcept
{
    // A threshold of 0 or below means the slot always sounds. Example: threshold 0.6 and
    // complexity 0.55 give fadeStart 0.5 and (0.55 - 0.5) / 0.1 = 0.5; complexity 0.5 or less
    // gives 0.
    if (threshold <= 0.0f || complexity >= threshold)
        return 1.0f;

    const auto fadeStart = threshold - 0.1f;

    if (complexity <= fadeStart)
        return 0.0f;

    return (complexity - fadeStart) / 0.1f;
}

inline float glide (float current, float target, float fraction) noexcept
{
    return current + (target - current) * fraction;
}

/** A gain glides as any smoothed value, but takes its target once within -180 dB of it. A gain
    gliding to 0 would otherwise never reach it (it sticks just above the smallest normal number
    with denormals flushed, at a denormal without), and its oscillators would go on being rendered
    at an inaudible level instead of being skipped. */
inline float glideGain (float current, float target, float fraction) noexcept
{
    const auto next = glide (current, target, fraction);
    return std::abs (target - next) < 1.0e-9f ? target : next;
}
} // namespace

//==============================================================================
bool WavetableSound::appliesToNote (int)    { return true; }
bool WavetableSound::appliesToChannel (int) { return true; }

//==============================================================================
WavetableVoice::WavetableVoice()
{
    // Reserved up front so setChordSettings() can assign() degree lists of up to this size on the
    // audio thread without allocating.
    enabledDegrees.reserve ((size_t) reservedDegreeCapacity);
    envelope.setParameters (envelopeParameters);
    // Recorded as applied so applyEnvelopeParameters() does not re-set identical values on the
    // first note.
    appliedEnvelopeParameters = envelopeParameters;
    bankA = bankB = WavetableBanks::getBank (0);
}

WavetableVoice::~WavetableVoice() = default;

float WavetableVoice::fastSine (float x) noexcept
{
    constexpr float pi = 3.1415927f;
    auto sign = 1.0f;
    auto y = x;

    // The second half-period reuses the first half's curve with the sign flipped, since sin(x) =
    // -sin(x - pi).
    if (x >= pi)
    {
        y = x - pi;
        sign = -1.0f;
    }

    // b is zero at both ends of the half-period and largest in its middle. Example: y = pi/2 gives
    // b about 2.4674 and 39.478 / 39.478 = 1.
    const auto b = (pi - y) * y;
    return sign * (16.0f * b / (49.348026f - 4.0f * b));
}

//==============================================================================
void WavetableVoice::setBank (std::array<OscillatorBank*, 3> layers, const float* bank) noexcept
{
    for (auto* layer : layers)
        for (int slot = 0; slot < maxSlots; ++slot)
            (*layer)[slot].setBank (bank);
}

void WavetableVoice::setWavetableA (int bankIndex)
{
    // Comparing pointers makes the every-block call do nothing while the bank is unchanged. A null
    // result (bank not ready) leaves the oscillators on their old table until a later block.
    if (auto* bank = WavetableBanks::getBankIfReady (bankIndex); bank != nullptr && bank != bankA)
    {
        bankA = bank;
        setBank ({ &baseA, &upperA, &lowerA }, bank);
    }
}

void WavetableVoice::setWavetableB (int bankIndex)
{
    if (auto* bank = WavetableBanks::getBankIfReady (bankIndex); bank != nullptr && bank != bankB)
    {
        bankB = bank;
        setBank ({ &baseB, &upperB, &lowerB }, bank);
    }
}

void WavetableVoice::applyPositionLfo (std::array<OscillatorBank*, 3> layers, float position, float lfoPhase, float depth) noexcept
{
    const auto slots = getSlotCount();

    for (int slot = 0; slot < slots; ++slot)
    {
        // Wraps phase plus offset into 0..2 pi, the range fastSine() expects. fmod keeps the sign
        // of a negative input, so -1 stays -1 and becomes about 5.283 after the correction.
        auto x = std::fmod (lfoPhase + lfoPhaseOffset[(size_t) slot], twoPi);

        if (x < 0.0f)
            x += twoPi;

        // Example: position 0.8, depth 0.5 and a sine of 1 give 1.3, which is clamped to 1.
        const auto p = clampNaNSafe (position + depth * fastSine (x), 0.0f, 1.0f);

        for (auto* layer : layers)
            (*layer)[slot].setFramePosition (p);
    }
}

void WavetableVoice::applyPositionLfoA (float position, float lfoPhase, float depth)
{
    applyPositionLfo ({ &baseA, &upperA, &lowerA }, position, lfoPhase, depth);
}

void WavetableVoice::applyPositionLfoB (float position, float lfoPhase, float depth)
{
    applyPositionLfo ({ &baseB, &upperB, &lowerB }, position, lfoPhase, depth);
}

void WavetableVoice::setGainA (float gain)          { gainATarget = gain; }
void WavetableVoice::setGainB (float gain)          { gainBTarget = gain; }
void WavetableVoice::setStereoSpread (float spread) { stereoSpread = spread; }

void WavetableVoice::setEnvelope (float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds)
{
    envelopeParameters = { attackSeconds, decaySeconds, sustainLevel, releaseSeconds };

    if (! releasing)
        applyEnvelopeParameters();
}

void WavetableVoice::applyEnvelopeParameters() noexcept
{
    const auto& p = envelopeParameters;
    const auto& q = appliedEnvelopeParameters;

    // Only a real change reaches setParameters(), so the every-block setEnvelope() call leaves a
    // sounding envelope's rates alone.
    if (p.attack != q.attack || p.decay != q.decay || p.sustain != q.sustain || p.release != q.release)
    {
        envelope.setParameters (p);
        appliedEnvelopeParameters = p;
    }
}

void WavetableVoice::setChordSettings (const ChordSettings& settings)
{
    // voiceCount, complexity and the layer chances take effect in renderSlot() from the next block
    // on. The other settings wait for the next startNote().
    voiceCount = settings.voiceCount;
    complexity = settings.complexity;
    keyRoot = settings.keyRoot;

    // assign() reuses the reserved storage.
    if (settings.enabledDegrees != nullptr)
        enabledDegrees.assign (settings.enabledDegrees->begin(), settings.enabledDegrees->end());
    else
        enabledDegrees.clear();

    degreeCount = settings.degreeCount;
    upperLayerChance = settings.upperLayerChance;
    lowerLayerChance = settings.lowerLayerChance;
    detuneCents = settings.detuneCents;
    strumMs = settings.strumMs;
    voicingMode = settings.voicingMode;
    tuningEngine = settings.tuningEngine;
    random = settings.random;
}

void WavetableVoice::prepareVoice (int maximumBlockSize)
{
    // Negative sizes become 0, and with 0 renderNextBlock() returns at once.
    preparedBlockSize = juce::jmax (0, maximumBlockSize);
    renderLeft.assign ((size_t) preparedBlockSize, 0.0f);
    renderRight.assign ((size_t) preparedBlockSize, 0.0f);
}

//==============================================================================
bool WavetableVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<WavetableSound*> (sound) != nullptr;
}

void WavetableVoice::pitchWheelMoved (int) {}
void WavetableVoice::controllerMoved (int, int) {}

void WavetableVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    // A zero or negative rate leaves the envelope on its previous rate.
    if (newRate > 0.0)
    {
        envelope.setSampleRate (newRate);
        envelope.setParameters (appliedEnvelopeParameters); // the rates are per sample: recompute them
    }
}

void WavetableVoice::freeVoice() noexcept
{
    // After clearCurrentNote(), getCurrentlyPlayingNote() returns -1, so renderNextBlock() stops
    // at its first check.
    clearCurrentNote();
    soundingNote.store (-1, std::memory_order_relaxed);
    releasing = false;
}

void WavetableVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    // The rate is captured per note. Frequencies, strum delays and the smoothing coefficient all
    // use it until the next note starts.
    noteSampleRate = getSampleRate();

    if (! (noteSampleRate > 0.0 && std::isfinite (noteSampleRate)))
    {
        // Without a playback rate no pitch can be computed: stay silent rather than feed
        // the oscillators an infinite phase increment.
        envelope.reset();
        freeVoice();
        return;
    }

    noteVelocity = velocity;
    // Per-sample one-pole coefficient for a 0.25 s time constant. Example: at 48000 Hz it is 1 -
    // exp(-1/12000), about 0.0000833.
    smoothCoeff = 1.0f - std::exp (-1.0f / ((float) noteSampleRate * 0.25f));

    releasing = false;
    // Applies envelope values that arrived while the previous note was releasing, before noteOn()
    // starts the attack.
    applyEnvelopeParameters();

    if (enabledDegrees.empty())
        startSingleNote (midiNoteNumber);
    else
        startChord (midiNoteNumber);

    soundingNote.store (midiNoteNumber, std::memory_order_relaxed);
    envelope.noteOn();
}

void WavetableVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // The voice stays busy until writeOutput() sees the envelope end.
        releasing = true;
        envelope.noteOff();
        return;
    }

    // Hard stop: the envelope goes idle and the voice is free at once, with no further samples.
    envelope.reset();
    freeVoice();
}

//==============================================================================
float WavetableVoice::noteToFrequency (int key, float detune) const noexcept
{
    // Without a tuning engine the detune is ignored and the key is read as 12-TET. A non-finite
    // result falls back to the key clamped to 0..127.
    if (tuningEngine == nullptr)
    {
        const auto hz = (float) plainFrequency (key);
        return isUsableFrequency (hz) ? hz : (float) plainFrequency (juce::jlimit (0, 127, key));
    }

    const auto tableHz = tuningEngine->getNoteFrequency (key);
    auto hz = (float) tableHz;

    // Detune scales the table frequency by 2^(cents/1200). Example: +5 cents multiplies by about
    // 1.0029, so 440 Hz becomes about 441.27 Hz.
    if (detune != 0.0f)
    {
        const auto detuned = (float) (tableHz * std::pow (2.0, (double) detune / 1200.0));

        // If detuning gives an unusable value, the undetuned table frequency is kept.
        if (isUsableFrequency (detuned))
            hz = detuned;
    }

    return isUsableFrequency (hz) ? hz : (float) plainFrequency (juce::jlimit (0, 127, key));
}

void WavetableVoice::put (SharedSlotNote& s, int note, float frequency) noexcept
{
    s.note.store (note, std::memory_order_relaxed);
    s.frequency.store (frequency, std::memory_order_relaxed);
}

void WavetableVoice::setChordSlot (int slot, int key, float frequency, int upperKey, float upperFrequency,
                                   int lowerKey, float lowerFrequency) noexcept
{
    // All six oscillators of the slot start at once, and each A/B pair gets the same frequency.
    // renderSlot() relies on this when it lets one of a pair follow the other.
    baseA[slot].start (frequency, noteSampleRate);
    baseB[slot].start (frequency, noteSampleRate);
    upperA[slot].start (upperFrequency, noteSampleRate);
    upperB[slot].start (upperFrequency, noteSampleRate);
    lowerA[slot].start (lowerFrequency, noteSampleRate);
    lowerB[slot].start (lowerFrequency, noteSampleRate);

    put (baseSlotNotes[(size_t) slot], key, frequency);
    put (upperSlotNotes[(size_t) slot], upperKey, upperFrequency);
    put (lowerSlotNotes[(size_t) slot], lowerKey, lowerFrequency);
}

float WavetableVoice::nextDraw (float fallback) noexcept
{
    // Without a generator the fallback is used. startChord() passes 0.5, so a layer chance of at
    // least 0.5 turns that layer on.
    return random != nullptr ? random->nextFloat() : fallback;
}

int WavetableVoice::nextOctaveDistance() noexcept
{
    if (random == nullptr)
        return 12;

    const auto v = random->nextFloat();
    // With a uniform draw, 60% of layers lie one octave away, 30% two octaves and 10% three.
    return v < 0.6f ? 12 : (v < 0.9f ? 24 : 36);
}

float WavetableVoice::panTarget (int slot) const noexcept
{
    // Example: slot 2 with base -0.1818 and spread 0.5 gives -0.0909.
    auto p = panBase[(size_t) slot] * stereoSpread;

    // Slot 1 stays within +-0.15 of the centre, however wide the spread.
    if (slot == 1)
        p = juce::jlimit (-0.15f, 0.15f, p);

    return juce::jlimit (-1.0f, 1.0f, p);
}

void WavetableVoice::startSingleNote (int key) noexcept
{
    const auto hz = (float) plainFrequency (key);
    setChordSlot (0, key, hz, key, hz, key, hz);

    put (complexityGate[0], 1.0f);
    put (voiceCountGate[0], 1.0f);
    put (upperGate[0], 0.0f);
    put (lowerGate[0], 0.0f);
    // With draws of 1, renderSlot() keeps the layer targets at 0 unless a layer chance reaches 1.
    // The layers share the base key anyway.
    upperDraw[0] = 1.0f;
    lowerDraw[0] = 1.0f;
    panBase[0] = 0.0f;
    pan[0] = 0.0f;
    lfoPhaseOffset[0] = 0.0f;

    slotCount.store (1, std::memory_order_relaxed);
}

void WavetableVoice::startChord (int key) noexcept
{
    const auto chord = buildChordNotes (key, keyRoot, enabledDegrees, degreeCount, voicingMode);
    // A chord longer than twelve notes keeps only its first twelve.
    const auto n = juce::jlimit (1, maxSlots, chord.size());

    // Largest strum delay in samples; a value that does not fit (or is not a number) gives no strum.
    const auto strumSamples = strumMs / 1000.0f * (float) noteSampleRate;
    // Example: 10 ms at 48000 Hz gives 480, so later slots wait 0 to 480 samples.
    const auto strumMax = strumSamples >= 1.0f && strumSamples < (float) (1 << 30) ? (int) strumSamples : 0;

    for (int i = 0; i < n; ++i)
    {
        const auto s = (size_t) i;
        // The detune is uniform in -detuneCents..+detuneCents. All three layers of the slot share
        // it, so they keep the table's octave ratios.
        const auto detune = (random != nullptr && detuneCents > 0.0f) ? (2.0f * random->nextFloat() - 1.0f) * detuneCents
                                                                        : 0.0f;

        const auto k = chord[i].note;
        const auto f0 = noteToFrequency (k, detune);

        // Octave keys are clamped to 0..127, so near the ends of the key range a layer can land on
        // a smaller interval (key 120 + 24 gives 127).
        const auto upKey = juce::jmin (127, k + nextOctaveDistance());
        const auto fUp = noteToFrequency (upKey, detune);

        const auto downKey = juce::jmax (0, k - nextOctaveDistance());
        const auto fDown = noteToFrequency (downKey, detune);

        setChordSlot (i, k, f0, upKey, fUp, downKey, fDown);

        upperDraw[s] = nextDraw (0.5f);
        lowerDraw[s] = nextDraw (0.5f);
        // The draws are kept so renderSlot() can compare them with a changed chance. A draw of 0.4
        // turns its layer on as soon as the chance reaches 0.4.
        put (upperGate[s], upperLayerChance >= upperDraw[s] ? 1.0f : 0.0f);
        put (lowerGate[s], lowerLayerChance >= lowerDraw[s] ? 1.0f : 0.0f);

        slotThreshold[s] = chord[i].threshold;
        put (complexityGate[s], complexityGateFor (complexity, slotThreshold[s]));
        // Slots at or beyond voiceCount start closed and open only if voiceCount rises.
        put (voiceCountGate[s], i < voiceCount ? 1.0f : 0.0f);

        // Slot 0 always starts on time. nextInt(strumMax + 1) gives a delay of 0..strumMax
        // samples.
        onsetDelay[s] = (i > 0 && random != nullptr && strumMax != 0) ? random->nextInt (strumMax + 1) : 0;
        onsetElapsed[s] = 0;

        if (i == 0)
        {
            panBase[s] = 0.0f;
            pan[s] = 0.0f;
        }
        else
        {
            // Notes alternate sides and move outwards with their index: slot 1 at +0.0909, slot 2
            // at -0.1818, slot 11 at +1. Each is jittered by up to +-0.05.
            auto b = (float) i / 11.0f;

            if ((i & 1) == 0)
                b = -b;

            if (random != nullptr)
                b += (2.0f * random->nextFloat() - 1.0f) * 0.05f;

            panBase[s] = juce::jlimit (-1.0f, 1.0f, b);
            pan[s] = panTarget (i);
        }

        // Random offsets keep the slots' frame positions from moving in unison; slot 0 stays on
        // the base phase.
        lfoPhaseOffset[s] = (i > 0 && random != nullptr) ? random->nextFloat() * twoPi : 0.0f;
    }

    slotCount.store (n, std::memory_order_relaxed);
}

//==============================================================================
void WavetableVoice::advanceSlot (int slot, int numSamples) noexcept
{
    baseA[slot].advancePhase (numSamples);
    baseB[slot].advancePhase (numSamples);
    upperA[slot].advancePhase (numSamples);
    upperB[slot].advancePhase (numSamples);
    lowerA[slot].advancePhase (numSamples);
    lowerB[slot].advancePhase (numSamples);
}

void WavetableVoice::renderSlot (int slot, int numSlots, int n, float e) noexcept
{
    const auto s = (size_t) slot;

    // Targets are recomputed from the current settings every block, so a change of complexity,
    // voice count or layer chance fades in over the smoothing time instead of stepping.
    const auto cg = glide (get (complexityGate[s]), complexityGateFor (complexity, slotThreshold[s]), e);
    const auto vg = glide (get (voiceCountGate[s]), slot < voiceCount ? 1.0f : 0.0f, e);
    const auto ug = glide (get (upperGate[s]), upperLayerChance >= upperDraw[s] ? 1.0f : 0.0f, e);
    const auto lg = glide (get (lowerGate[s]), lowerLayerChance >= lowerDraw[s] ? 1.0f : 0.0f, e);
    put (complexityGate[s], cg);
    put (voiceCountGate[s], vg);
    put (upperGate[s], ug);
    put (lowerGate[s], lg);

    pan[s] = glide (pan[s], panTarget (slot), e);

    // Constant-power pan: pan -1 gives angle 0 (left 1, right 0), pan 0 gives pi/4 (both about
    // 0.707), and pan 1 gives pi/2.
    const auto angle = (pan[s] + 1.0f) * 0.5f * halfPi;
    const auto cL = std::cos (angle);
    const auto cR = std::sin (angle);

    const auto level = cg * vg;

    // A closed slot costs only phase advances. Its oscillators and its strum countdown keep time,
    // so the slot fades back in where it would have been.
    if (level < silenceLevel)
    {
        advanceSlot (slot, n);

        if (onsetElapsed[s] < onsetDelay[s])
            onsetElapsed[s] += juce::jmin (n, onsetDelay[s] - onsetElapsed[s]);

        return;
    }

    int offset = 0;
    int count = n;

    if (onsetElapsed[s] < onsetDelay[s])
    {
        const auto wait = onsetDelay[s] - onsetElapsed[s];

        // The whole block falls inside the strum delay, so nothing is rendered.
        if (wait >= n)
        {
            onsetElapsed[s] += n;
            advanceSlot (slot, n);
            return;
        }

        // The delay ends inside this block: the oscillators skip the wait and the rest is rendered
        // from sample offset on. Example: wait 100 in a 512-sample block renders 412 samples from
        // sample 100.
        onsetElapsed[s] = onsetDelay[s];
        advanceSlot (slot, wait);
        offset = wait;
        count = n - wait;
    }

    // Per-channel factors for the A and B oscillators: slot level times group gain times the pan
    // law.
    const auto aL = level * gainA * cL, aR = level * gainA * cR;
    const auto bL = level * gainB * cL, bR = level * gainB * cR;

    auto* left = renderLeft.data() + offset;
    auto* right = renderRight.data() + offset;

    // The slot's sounding oscillators are rendered together in one pass, in the order base,
    // upper, lower and A before B, which is the order their samples are added in.
    WavetableOscillator::GroupMember members[WavetableOscillator::maxGroupSize];
    int numMembers = 0;

    // A and B of a layer start together at one frequency and move on alike, so a silent one
    // (both gains 0) can take the other's new phase instead of stepping through it again.
    // Moving it on in one multiply-add instead would let A and B drift apart over minutes.
    struct Follower
    {
        WavetableOscillator* follower;
        const WavetableOscillator* leader;
    };

    Follower followers[3];
    int numFollowers = 0;

    const auto addLayer = [&] (WavetableOscillator& a, WavetableOscillator& b, float w)
    {
        // A silent layer still advances both oscillators by the number of samples rendered.
        if (w < silenceLevel)
        {
            a.advancePhase (count);
            b.advancePhase (count);
            return;
        }

        const auto aLeft = aL * w, aRight = aR * w, bLeft = bL * w, bRight = bR * w;

        if (a.isInStepWith (b))
        {
            if (bLeft == 0.0f && bRight == 0.0f)
            {
                members[numMembers++] = { &a, aLeft, aRight };
                followers[numFollowers++] = { &b, &a };
                return;
            }

            if (aLeft == 0.0f && aRight == 0.0f)
            {
                members[numMembers++] = { &b, bLeft, bRight };
                followers[numFollowers++] = { &a, &b };
                return;
            }
        }

        members[numMembers++] = { &a, aLeft, aRight };
        members[numMembers++] = { &b, bLeft, bRight };
    };

    // The base gets the weight the octave layers leave over. Example: ug 0.5 and lg 0 give the
    // base and upper layers 0.5 each; ug 1 silences the base.
    addLayer (baseA[slot], baseB[slot], (1.0f - ug) * (1.0f - lg));
    addLayer (upperA[slot], upperB[slot], ug);
    addLayer (lowerA[slot], lowerB[slot], lg);

    // While this slot renders, the lines of the next one are fetched.
    const WavetableOscillator* upcoming[WavetableOscillator::maxGroupSize];
    const auto numUpcoming = slot + 1 < numSlots ? getSoundingOscillators (slot + 1, upcoming) : 0;

    WavetableOscillator::renderAddGroup (members, numMembers, left, right, count, upcoming, numUpcoming);

    // Followers copy their leader's phase only after the group has rendered, when the leader has
    // moved on by count samples.
    for (int i = 0; i < numFollowers; ++i)
        followers[i].follower->followPhaseOf (*followers[i].leader);
}

int WavetableVoice::getSoundingOscillators (int slot, const WavetableOscillator** oscillators) const noexcept
{
    // The gates as they stand before the slot's glide of this block: close enough for a guess
    // at what to fetch.
    const auto s = (size_t) slot;

    if (get (complexityGate[s]) * get (voiceCountGate[s]) < silenceLevel)
        return 0;

    const auto ug = get (upperGate[s]), lg = get (lowerGate[s]);
    int count = 0;

    const auto addLayer = [&] (const OscillatorBank& a, const OscillatorBank& b, float w)
    {
        if (w < silenceLevel)
            return;

        // Only oscillators whose group gain is nonzero are listed, in the same base, upper, lower
        // and A-before-B order that renderSlot() uses.
        if (gainA != 0.0f)
            oscillators[count++] = &a[slot];

        if (gainB != 0.0f)
            oscillators[count++] = &b[slot];
    };

    addLayer (baseA, baseB, (1.0f - ug) * (1.0f - lg));
    addLayer (upperA, upperB, ug);
    addLayer (lowerA, lowerB, lg);
    return count;
}

void WavetableVoice::writeOutput (juce::AudioBuffer<float>& outputBuffer, int startSample, int n) noexcept
{
    const auto numChannels = outputBuffer.getNumChannels();

    if (numChannels <= 0)
        return;

    const auto* left = renderLeft.data();
    const auto* right = renderRight.data();

    if (numChannels >= 2)
    {
        auto* outL = outputBuffer.getWritePointer (0, startSample);
        auto* outR = outputBuffer.getWritePointer (1, startSample);

        for (int j = 0; j < n; ++j)
        {
            // The envelope advances once per sample; velocity and the 1/12 scale apply to the
            // summed slots.
            const auto m = envelope.getNextSample() * noteVelocity * outputScale;
            outL[j] += m * left[j];
            outR[j] += m * right[j];

            // Once the release has ended the voice frees itself, and the rest of the block stays
            // untouched.
            if (! envelope.isActive())
            {
                freeVoice();
                return;
            }
        }

        return;
    }

    auto* out = outputBuffer.getWritePointer (0, startSample);

    for (int j = 0; j < n; ++j)
    {
        const auto m = envelope.getNextSample() * noteVelocity * outputScale;
        // A single channel gets the average of left and right, so a centred slot keeps about 0.707
        // of its level.
        out[j] += (left[j] + right[j]) * 0.5f * m;

        if (! envelope.isActive())
        {
            freeVoice();
            return;
        }
    }
}

void WavetableVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (getCurrentlyPlayingNote() < 0)
        return;

    // A block longer than the prepared size renders only its first preparedBlockSize samples.
    // Before prepareVoice() is called, n is 0.
    const auto n = juce::jmin (preparedBlockSize, numSamples);

    if (n <= 0)
        return;

    std::fill_n (renderLeft.data(), n, 0.0f);
    std::fill_n (renderRight.data(), n, 0.0f);

    // e equals n per-sample glides, 1 - (1 - c)^n. Example: c about 0.0000833 and n = 512 give e
    // about 0.0418.
    const auto e = 1.0f - std::pow (1.0f - smoothCoeff, (float) n);
    gainA = glideGain (gainA, gainATarget, e);
    gainB = glideGain (gainB, gainBTarget, e);

    const auto slots = getSlotCount();

    for (int slot = 0; slot < slots; ++slot)
        renderSlot (slot, slots, n, e);

    writeOutput (outputBuffer, startSample, n);
}
} // namespace tessavine
