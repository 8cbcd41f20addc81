#include "support/VoiceRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>

using namespace tessavine;

using namespace tessavine::test;

namespace
{
constexpr double rate48k = 48000.0;

/** A rig at 48 kHz whose voice plays a plain sine chord: the settings say which. */
struct VoiceTest : public ::testing::Test
{
    Rig rig { rate48k };
};
} // namespace

//==============================================================================
// A voice that the processor has not configured plays one 12-TET note, centred, base layer only.
struct SingleNoteCase
{
    int key;
    double hz;
};

class SingleNotePath : public ::testing::TestWithParam<SingleNoteCase> {};

TEST_P (SingleNotePath, PlaysOneCentredTwelveToneNote)
{
    const auto [key, hz] = GetParam();
    Rig rig { rate48k };
    rig.settings.configured = false;      // no voice context yet
    rig.settings.lowerLayerChance = 0.3f; // the defaults must not bring in another layer
    rig.noteOn (key);

    auto& voice = rig.voice();
    constexpr int order = 16;
    const auto out = rig.render (1 << order);

    EXPECT_EQ (voice.getSlotCount(), 1);
    EXPECT_EQ (voice.getBaseSlotNote (0).note, key);
    EXPECT_FLOAT_EQ (voice.getBaseSlotNote (0).frequency, (float) hz); // the engine's table is not used
    EXPECT_EQ (voice.getUpperGate (0), 0.0f);
    EXPECT_EQ (voice.getLowerGate (0), 0.0f);

    const auto* left = out.getReadPointer (0);
    const auto* right = out.getReadPointer (1);

    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (left[i], right[i]) << "not centred at sample " << i;

    const auto peaks = strongestPeaks (spectrum (left, order), 1, rate48k, 1 << order);
    EXPECT_NEAR (centsBetween (peaks[0], hz), 0.0, 1.0);

    // Base layer only: nothing an octave above or below.
    const auto fundamental = amplitudeAt (left + 4800, 24000, hz, rate48k);
    EXPECT_GT (fundamental, 0.05);
    EXPECT_LT (amplitudeAt (left + 4800, 24000, hz * 2.0, rate48k), fundamental * 1e-3);
    EXPECT_LT (amplitudeAt (left + 4800, 24000, hz * 0.5, rate48k), fundamental * 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Voice, SingleNotePath, ::testing::Values (SingleNoteCase { 69, 440.0 }, SingleNoteCase { 57, 220.0 }));

TEST_F (VoiceTest, SingleNoteSoundsItsUpperLayerOnlyWithChanceOne)
{
    rig.settings.configured = false;

    for (auto [chance, expectedGate] : { std::pair { 0.999f, 0.0f }, std::pair { 1.0f, 1.0f } })
    {
        rig.settings.upperLayerChance = chance;
        rig.noteOn (60);
        rig.render (48000 * 4);
        EXPECT_NEAR (rig.voice().getUpperGate (0), expectedGate, 1e-4f) << "chance " << chance;
        rig.noteOff (60, false);
    }
}

//==============================================================================
TEST_F (VoiceTest, ChordPeaksSitAtTheJustIntonationTable)
{
    // C major, seven slots: keys 60 62 64 65 67 69 71 in "Close".
    rig.settings.degrees = { 0, 2, 4, 5, 7, 9, 11 };
    rig.settings.voiceCount = 7;
    rig.noteOn (60);

    constexpr int order = 16;
    const auto out = rig.render (1 << order);
    const std::vector<int> keys { 60, 62, 64, 65, 67, 69, 71 };

    ASSERT_EQ (rig.voice().getSlotCount(), 12);

    for (size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ (rig.voice().getBaseSlotNote ((int) i).note, keys[i]);
        EXPECT_FLOAT_EQ (rig.voice().getBaseSlotNote ((int) i).frequency, (float) rig.tuning.getNoteFrequency (keys[i]));
    }

    // The table really is just: E is a pure third above C, not an equal-tempered one.
    ASSERT_NEAR (centsBetween (rig.tuning.getNoteFrequency (64), rig.tuning.getNoteFrequency (60)), 386.31, 0.01);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto peaks = strongestPeaks (spectrum (out.getReadPointer (channel), order), (int) keys.size(), rate48k, 1 << order);
        ASSERT_EQ (peaks.size(), keys.size());

        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_NEAR (centsBetween (peaks[i], rig.tuning.getNoteFrequency (keys[i])), 0.0, 2.0)
                << "key " << keys[i] << " channel " << channel;
    }
}

TEST_F (VoiceTest, SlotsBeyondTheVoiceCountFadeOutAndBackInPhase)
{
    // Two identical voices in two rigs: one keeps all twelve slots, the other drops to
    // two and comes back. Once the gates have settled the two must sound the same, which
    // holds only if the silent slots' oscillators kept moving.
    Rig steady { rate48k };

    for (auto* r : { &rig, &steady })
    {
        r->settings.stereoSpread = 1.0f;
        r->noteOn (60);
        r->render (4800);
    }

    const auto slotFiveHz = (double) rig.voice().getBaseSlotNote (5).frequency;
    auto amplitudeOfSlotFive = [&] (Rig& r)
    {
        const auto out = r.render (9600);
        return amplitudeAt (out.getReadPointer (0), out.getNumSamples(), slotFiveHz, rate48k);
    };

    const auto before = amplitudeOfSlotFive (rig);
    amplitudeOfSlotFive (steady);

    rig.settings.voiceCount = 2;
    rig.render (512);
    EXPECT_GT (rig.voice().getVoiceCountGate (5), 0.9f) << "the slot must glide, not jump";
    EXPECT_LT (rig.voice().getVoiceCountGate (5), 0.99f);
    EXPECT_EQ (rig.voice().getVoiceCountGate (1), 1.0f);
    steady.render (512);

    rig.render (48000 * 3);
    steady.render (48000 * 3);
    EXPECT_LT (rig.voice().getVoiceCountGate (5), 1e-4f);
    EXPECT_LT (amplitudeOfSlotFive (rig), before * 1e-3);
    amplitudeOfSlotFive (steady);

    rig.settings.voiceCount = 12;
    rig.render (48000 * 4);
    steady.render (48000 * 4);
    EXPECT_GT (rig.voice().getVoiceCountGate (5), 0.9999f);

    const auto a = rig.render (4800);
    const auto b = steady.render (4800);
    const auto peak = maxAbs (b.getReadPointer (0), b.getNumSamples());
    ASSERT_GT (peak, 0.01f);

    // Single-step and multiply-add phase updates round differently over seconds, by far
    // less than a slot that lost its phase would differ (about a tenth of the peak).
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (channel, i), b.getSample (channel, i), peak * 1e-2f) << "sample " << i;
}

//==============================================================================
// Strum: every slot plays the same key, centred, so the output is one sine times the number
// of slots that have started. Dividing by the same note without strum counts them.
namespace
{
/** The strum delays that a voice draws from a generator with this seed, replaying its draw order. */
std::vector<int> expectedStrumDelays (juce::int64 seed, int strumMax)
{
    juce::Random replay (seed);
    std::vector<int> delays;

    for (int slot = 0; slot < 12; ++slot)
    {
        for (int draw = 0; draw < 4; ++draw) // upper and lower distance, upper and lower layer draw
            replay.nextFloat();

        delays.push_back (slot > 0 && strumMax > 0 ? replay.nextInt (strumMax + 1) : 0);

        if (slot > 0)
        {
            replay.nextFloat(); // pan jitter
            replay.nextFloat(); // LFO offset
        }
    }

    return delays;
}

juce::AudioBuffer<float> renderUnison (float strumMs, juce::int64 seed, int numSamples)
{
    Rig rig { rate48k, 512, 1, seed };
    rig.settings.degrees = { 0 };
    rig.settings.stereoSpread = 0.0f;
    rig.settings.strumMs = strumMs;
    rig.settings.attack = 0.0005f;
    rig.noteOn (57);
    return rig.render (numSamples);
}
} // namespace

struct StrumCase
{
    float strumMs;
    int strumMax;
};

class Strum : public ::testing::TestWithParam<StrumCase> {};

TEST_P (Strum, SlotsStartExactlyTheirDrawnDelayLate)
{
    const auto [strumMs, strumMax] = GetParam();
    constexpr juce::int64 seed = 77;
    constexpr int length = 2048;

    const auto strummed = renderUnison (strumMs, seed, length);
    const auto together = renderUnison (0.0f, seed, length);

    const auto delays = expectedStrumDelays (seed, strumMax);
    EXPECT_EQ (delays[0], 0);
    EXPECT_LE (*std::max_element (delays.begin(), delays.end()), strumMax);

    if (strumMax > 0)
    {
        EXPECT_GT (*std::max_element (delays.begin(), delays.end()), 0);
    }

    const auto* s = strummed.getReadPointer (0);
    const auto* t = together.getReadPointer (0);
    const auto floor = 0.1f * maxAbs (t, length);
    int compared = 0;

    for (int i = 0; i < length; ++i)
    {
        if (std::abs (t[i]) < floor)
            continue;

        const auto started = (int) std::count_if (delays.begin(), delays.end(), [i] (int d) { return d <= i; });
        ASSERT_NEAR (s[i] / t[i] * 12.0f, (float) started, 0.02f) << "sample " << i;
        ++compared;
    }

    EXPECT_GT (compared, length / 2);
}

INSTANTIATE_TEST_SUITE_P (Voice, Strum, ::testing::Values (StrumCase { 10.0f, 480 }, StrumCase { 0.0f, 0 }, StrumCase { 2.5f, 120 }));

TEST_F (VoiceTest, NoStrumMakesNoStrumDraw)
{
    rig.settings.strumMs = 0.0f;
    rig.noteOn (60);

    juce::Random replay (1234);

    for (int slot = 0; slot < 12; ++slot)
        for (int draw = 0; draw < (slot > 0 ? 6 : 4); ++draw)
            replay.nextFloat();

    EXPECT_EQ (rig.random.nextInt(), replay.nextInt());
}

//==============================================================================
// Equal-power panning: every slot keeps the same power whatever its position.
TEST_F (VoiceTest, SlotsPanWithEqualPower)
{
    // C E G, distinct keys, so each slot can be measured on its own.
    rig.settings.degrees = { 0, 4, 7 };
    rig.settings.voiceCount = 3;
    const auto velocity = 0.8f;

    for (auto spread : { 1.0f, 0.0f })
    {
        rig.settings.stereoSpread = spread;
        rig.noteOn (60, velocity);
        const auto out = rig.render (48000);
        const auto* left = out.getReadPointer (0) + 4800;
        const auto* right = out.getReadPointer (1) + 4800;
        constexpr int n = 38400;

        std::vector<double> angles;

        for (int slot = 0; slot < 3; ++slot)
        {
            const auto hz = (double) rig.voice().getBaseSlotNote (slot).frequency;
            const auto l = amplitudeAt (left, n, hz, rate48k);
            const auto r = amplitudeAt (right, n, hz, rate48k);

            // A full-scale sine times velocity / 12, split by cos and sin of the pan angle.
            EXPECT_NEAR (std::hypot (l, r), velocity / 12.0, 0.002 * velocity / 12.0) << "slot " << slot << " spread " << spread;
            angles.push_back (std::atan2 (r, l));
        }

        const auto centre = juce::MathConstants<double>::pi / 4.0;
        const auto panOf = [&] (double angle) { return angle / centre - 1.0; };

        EXPECT_NEAR (panOf (angles[0]), 0.0, 1e-3);

        if (spread == 0.0f)
        {
            EXPECT_NEAR (panOf (angles[1]), 0.0, 1e-3);
            EXPECT_NEAR (panOf (angles[2]), 0.0, 1e-3);
        }
        else
        {
            EXPECT_LE (std::abs (panOf (angles[1])), 0.15 + 1e-3);   // slot 1 stays near the centre
            EXPECT_NEAR (panOf (angles[2]), -2.0 / 11.0, 0.05 + 1e-3); // even slots to the left, jittered
        }

        rig.noteOff (60, false);
    }
}

//==============================================================================
// Smoothed values move 1 - (1 - c)^n of the way per call of n samples, c = 1 - e^(-1 / (0.25 rate)).
struct SmoothingCase
{
    double rate;
    int blockSize;
};

class Smoothing : public ::testing::TestWithParam<SmoothingCase> {};

TEST_P (Smoothing, EachCallMovesTheGatesTheSameFraction)
{
    const auto [rate, blockSize] = GetParam();
    Rig rig { rate, blockSize };
    rig.noteOn (60);
    rig.render (blockSize);
    ASSERT_EQ (rig.voice().getVoiceCountGate (6), 1.0f);

    rig.settings.voiceCount = 6;

    for (int call = 1; call <= 3; ++call)
    {
        rig.render (blockSize);
        const auto expected = std::exp (-call * blockSize / (0.25 * rate)); // a time constant of 0.25 s
        EXPECT_NEAR (rig.voice().getVoiceCountGate (6), expected, 1e-4) << "call " << call;
        EXPECT_EQ (rig.voice().getVoiceCountGate (5), 1.0f);
    }
}

TEST (VoiceSmoothing, A512SampleCallAt48kHzMovesAbout4Point2Percent)
{
    Rig rig { 48000.0, 512 };
    rig.noteOn (60);
    rig.settings.voiceCount = 6;
    rig.render (512);
    EXPECT_NEAR (1.0f - rig.voice().getVoiceCountGate (6), 0.0418f, 0.0002f);
}

INSTANTIATE_TEST_SUITE_P (Voice, Smoothing,
                          ::testing::Values (SmoothingCase { 48000.0, 512 }, SmoothingCase { 44100.0, 512 },
                                             SmoothingCase { 96000.0, 512 }, SmoothingCase { 48000.0, 64 },
                                             SmoothingCase { 22050.0, 1024 }));

//==============================================================================
// Envelope stage times are seconds at every sample rate, whether the envelope was set
// before or after the rate arrived.
struct EnvelopeCase
{
    double rate;
    bool envelopeBeforeRate;
};

class EnvelopeTimes : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P (EnvelopeTimes, StagesLastTheirTimeInSeconds)
{
    const auto [rate, envelopeBeforeRate] = GetParam();
    constexpr float attack = 0.25f, decay = 0.05f, release = 0.2f;

    // Attack then decay to a sustain of 0: the sound ends after attack + decay.
    {
        Rig rig { envelopeBeforeRate ? 0.0 : rate, 512 };
        rig.settings.attack = attack;
        rig.settings.decay = decay;
        rig.settings.sustain = 0.0f;
        rig.configure();

        if (envelopeBeforeRate)
            rig.synth.setCurrentPlaybackSampleRate (rate);

        rig.noteOn (69);
        const auto out = rig.render ((int) (rate * 0.5));
        const auto end = lastSampleAbove (out.getReadPointer (0), out.getNumSamples());
        EXPECT_NEAR (end, (attack + decay) * rate, 0.01 * (attack + decay) * rate);
        EXPECT_TRUE (rig.voice().isVoiceActive()) << "a sustain of 0 holds the note silently";
    }

    // A release from the sustain level lasts the release time, then frees the voice.
    {
        Rig rig { envelopeBeforeRate ? 0.0 : rate, 512 };
        rig.settings.attack = 0.01f;
        rig.settings.decay = 0.01f;
        rig.settings.sustain = 0.5f;
        rig.settings.release = release;
        rig.configure();

        if (envelopeBeforeRate)
            rig.synth.setCurrentPlaybackSampleRate (rate);

        rig.noteOn (69);
        const auto held = (int) (rate * 0.1);
        juce::AudioBuffer<float> out (2, held + (int) (rate * 0.5));
        out.clear();
        rig.render (out, 0, held);
        rig.noteOff (69);
        rig.render (out, held, out.getNumSamples() - held);

        const auto end = lastSampleAbove (out.getReadPointer (0), out.getNumSamples());
        EXPECT_NEAR (end - held, release * rate, 0.01 * release * rate);
        EXPECT_FALSE (rig.voice().isVoiceActive());
        EXPECT_EQ (rig.voice().getSoundingNote(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P (Voice, EnvelopeTimes,
                          ::testing::Values (EnvelopeCase { 22050.0, false }, EnvelopeCase { 44100.0, false },
                                             EnvelopeCase { 48000.0, false }, EnvelopeCase { 96000.0, false },
                                             EnvelopeCase { 192000.0, false }, EnvelopeCase { 96000.0, true },
                                             EnvelopeCase { 22050.0, true }));

//==============================================================================
// A note released in its attack or decay with a sustain of 0 releases over the release
// time, although the processor hands the envelope its parameters every block.
struct ReleaseCase
{
    const char* name;
    float releaseAfterSeconds;
    float sustainDuringRelease;
};

class ReleaseWithSustainZero : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P (ReleaseWithSustainZero, ReleasesOverTheReleaseTime)
{
    const auto param = GetParam();
    Rig rig { rate48k };
    rig.settings.attack = 0.2f;
    rig.settings.decay = 0.3f;
    rig.settings.sustain = 0.0f;
    rig.settings.release = 0.4f;
    rig.noteOn (69);

    const auto held = (int) (param.releaseAfterSeconds * rate48k);
    juce::AudioBuffer<float> out (2, held + 48000);
    out.clear();
    rig.render (out, 0, held);
    rig.noteOff (69);

    rig.settings.sustain = param.sustainDuringRelease; // a change during the release must not cut it either
    rig.render (out, held, 48000);

    const auto end = lastSampleAbove (out.getReadPointer (0), out.getNumSamples());
    EXPECT_NEAR (end - held, 0.4 * rate48k, 0.01 * 0.4 * rate48k) << param.name;
    EXPECT_FALSE (rig.voice().isVoiceActive());
}

INSTANTIATE_TEST_SUITE_P (Voice, ReleaseWithSustainZero,
                          ::testing::Values (ReleaseCase { "in attack", 0.1f, 0.0f },
                                             ReleaseCase { "in decay", 0.35f, 0.0f },
                                             ReleaseCase { "sustain moved during release", 0.1f, 0.6f }));

TEST_F (VoiceTest, EnvelopeChangesDuringAReleaseReachTheNextNote)
{
    rig.settings.attack = 0.01f;
    rig.settings.decay = 0.01f;
    rig.settings.sustain = 1.0f;
    rig.settings.release = 0.2f;
    rig.noteOn (69);
    rig.render (4800);
    rig.noteOff (69);

    rig.settings.sustain = 0.0f;
    rig.render (48000);
    ASSERT_FALSE (rig.voice().isVoiceActive());

    rig.noteOn (69);
    const auto out = rig.render (9600);
    const auto end = lastSampleAbove (out.getReadPointer (0), out.getNumSamples());
    EXPECT_NEAR (end, 0.02 * rate48k, 10) << "the new note decays to the new sustain level of 0";
}

TEST_F (VoiceTest, ReleaseTimeZeroEndsAtTheFirstSampleAfterStopNote)
{
    rig.settings.release = 0.0f;
    rig.noteOn (69);
    rig.render (4800);
    rig.noteOff (69);

    EXPECT_TRUE (rig.voice().isVoiceActive()) << "the voice frees itself when it renders";
    const auto out = rig.render (512);
    EXPECT_EQ (maxAbs (out.getReadPointer (0), 512), 0.0f);
    EXPECT_FALSE (rig.voice().isVoiceActive());
}

TEST_F (VoiceTest, StopWithoutTailOffFreesAtOnce)
{
    rig.noteOn (69);
    rig.render (512);
    EXPECT_EQ (rig.voice().getSoundingNote(), 69);

    rig.noteOff (69, false);
    EXPECT_FALSE (rig.voice().isVoiceActive());
    EXPECT_EQ (rig.voice().getSoundingNote(), -1);
    EXPECT_EQ (maxAbs (rig.render (512).getReadPointer (0), 512), 0.0f);
}

//==============================================================================
TEST_F (VoiceTest, MonoOutputIsTheMeanOfLeftAndRight)
{
    Rig mono { rate48k };

    for (auto* r : { &rig, &mono })
    {
        r->useEverySoundFeature();
        r->settings.voiceCount = 5;
        r->noteOn (62, 0.7f);
    }

    const auto stereo = rig.render (9600, 2);
    const auto single = mono.render (9600, 1);
    const auto peak = maxAbs (single.getReadPointer (0), 9600);
    ASSERT_GT (peak, 0.01f);

    for (int i = 0; i < 9600; ++i)
        ASSERT_NEAR (single.getSample (0, i), 0.5f * (stereo.getSample (0, i) + stereo.getSample (1, i)), peak * 1e-6f) << i;
}

TEST_F (VoiceTest, ExtraOutputChannelsAreLeftAlone)
{
    rig.noteOn (60);
    juce::AudioBuffer<float> out (4, 1024);
    out.clear();
    out.setSample (2, 7, 0.25f);
    rig.render (out, 0, 1024);

    EXPECT_GT (maxAbs (out.getReadPointer (0), 1024), 0.0f);
    EXPECT_EQ (out.getSample (2, 7), 0.25f);
    EXPECT_EQ (maxAbs (out.getReadPointer (3), 1024), 0.0f);
}

TEST_F (VoiceTest, ACallLongerThanPreparedGetsSoundInItsPreparedSamplesOnly)
{
    Rig small { rate48k, 256 };
    small.noteOn (60);
    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    juce::MidiBuffer noMidi;
    small.synth.renderNextBlock (out, noMidi, 0, 512);

    EXPECT_GT (maxAbs (out.getReadPointer (0), 256), 0.0f);
    EXPECT_EQ (maxAbs (out.getReadPointer (0) + 256, 256), 0.0f);
    EXPECT_EQ (maxAbs (out.getReadPointer (1) + 256, 256), 0.0f);
}

TEST_F (VoiceTest, AnUnpreparedVoiceRendersNothing)
{
    Rig unprepared { rate48k, 0 };
    unprepared.noteOn (60);
    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    juce::MidiBuffer noMidi;
    unprepared.synth.renderNextBlock (out, noMidi, 0, 512);
    EXPECT_EQ (maxAbs (out.getReadPointer (0), 512), 0.0f);
}

TEST_F (VoiceTest, ANoteWithoutAPlaybackRateStaysSilentAndFreesTheVoice)
{
    Rig noRate { 0.0, 512 };
    noRate.noteOn (60);
    EXPECT_FALSE (noRate.voice().isVoiceActive());

    const auto out = noRate.render (512);
    EXPECT_EQ (maxAbs (out.getReadPointer (0), 512), 0.0f);
}

//==============================================================================
// At 901120 Hz key 69 (440 Hz) steps exactly 1/2048 of a cycle per sample, so at frame position 0
// every oscillator sample is one stored sample of the sine bank's frame 0 at mip level 4. The
// output is then known bit for bit: the sample times the pan gain, times envelope x velocity x 1/12
// (multiplied in that order), and for one channel the mean of both sides times the same.
TEST (VoiceOutputMix, SustainedNoteIsTheStoredCycleTimesTheMixGains)
{
    constexpr double rate = 440.0 * 2048.0;
    constexpr float sustain = 0.7f, velocity = 30.0f / 127.0f;
    constexpr int length = 3000;

    const auto* frame = WavetableBanks::getBank (sineBank) + WavetableBanks::frameOffset (4, 0);
    const auto angle = (0.0f + 1.0f) * 0.5f * 1.5707964f;
    const auto cL = std::cos (angle), cR = std::sin (angle);
    const auto m = sustain * velocity * 0.083333336f;

    for (auto channels : { 2, 1 })
    {
        Rig rig { rate };
        rig.settings.configured = false;
        rig.settings.positionA = 0.0f;
        rig.settings.attack = 0.0f;
        rig.settings.decay = 0.0f;
        rig.settings.sustain = sustain;
        rig.noteOn (69, velocity);
        const auto out = rig.render (length, channels);

        for (int j = 0; j < length; ++j)
        {
            const auto left = frame[j % 2048] * cL;
            const auto right = frame[j % 2048] * cR;

            if (channels == 2)
            {
                ASSERT_EQ (out.getSample (0, j), m * left) << "sample " << j;
                ASSERT_EQ (out.getSample (1, j), m * right) << "sample " << j;
            }
            else
            {
                ASSERT_EQ (out.getSample (0, j), (left + right) * 0.5f * m) << "sample " << j;
            }
        }
    }
}

// Oscillators A and B of a layer start together and step alike, so B, turned up after a long
// time at gain 0, lines up with A exactly as if it had sounded all along. (Moving a silent B on
// in one multiply-add per block instead lets it drift by about ten degrees a minute.)
TEST (VoiceOutputMix, OscillatorBStaysInStepWithAWhileItsGainIsZero)
{
    Rig turnedUp { rate48k }, always { rate48k };

    for (auto* r : { &turnedUp, &always })
    {
        r->settings.configured = false; // one note, 220 Hz, both oscillators on the sine
        r->settings.gainB = r == &always ? 1.0f : 0.0f;
        r->noteOn (57);
        r->render (48000 * 60);
    }

    turnedUp.settings.gainB = 1.0f;
    turnedUp.render (48000 * 6);
    always.render (48000 * 6);

    const auto a = turnedUp.render (4800);
    const auto b = always.render (4800);
    const auto peak = maxAbs (b.getReadPointer (0), b.getNumSamples());
    ASSERT_GT (peak, 0.01f);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (channel, i), b.getSample (channel, i), peak * 1e-4f) << "sample " << i;
}

// A gain that glides to 0 reaches it: the voice then falls exactly silent instead of adding
// ever smaller (finally denormal) values for as long as the note lasts.
TEST_F (VoiceTest, GainsGlidedToZeroFallExactlySilent)
{
    rig.settings.configured = false;
    rig.noteOn (57);
    ASSERT_GT (maxAbs (rig.render (4800).getReadPointer (0), 4800), 0.01f);

    rig.settings.gainA = 0.0f;
    rig.render (48000 * 12); // 48 time constants: -420 dB

    const auto out = rig.render (4800);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (channel, i), 0.0f) << "channel " << channel << " sample " << i;

    EXPECT_TRUE (rig.voice().isVoiceActive());
}

//==============================================================================
// Chord keys outside 0..127: the frequency is the clamped key's, upper keys are capped at
// 127, lower keys floored at 0, and the slot keeps its own key.
struct OutOfRangeCase
{
    const char* name;
    int pressedKey;
    std::vector<int> degrees;
    int mode;
    int slot;
    int baseKey, soundingKey, upperKey, lowerKey;
};

class ChordKeysOutOfRange : public ::testing::TestWithParam<OutOfRangeCase> {};

TEST_P (ChordKeysOutOfRange, AreClampedForPitchOnly)
{
    const auto& c = GetParam();
    Rig rig { rate48k };
    rig.settings.useRandom = false; // octave distances are then always 12
    rig.settings.degrees = c.degrees;
    rig.settings.voicingMode = c.mode;
    rig.noteOn (c.pressedKey);

    auto& voice = rig.voice();
    const auto hz = [&] (int key) { return (float) rig.tuning.getNoteFrequency (key); };

    EXPECT_EQ (voice.getBaseSlotNote (c.slot).note, c.baseKey) << c.name;
    EXPECT_FLOAT_EQ (voice.getBaseSlotNote (c.slot).frequency, hz (c.soundingKey)) << c.name;
    EXPECT_EQ (voice.getUpperSlotNote (c.slot).note, c.upperKey) << c.name;
    EXPECT_FLOAT_EQ (voice.getUpperSlotNote (c.slot).frequency, hz (c.upperKey)) << c.name;
    EXPECT_EQ (voice.getLowerSlotNote (c.slot).note, c.lowerKey) << c.name;
    EXPECT_FLOAT_EQ (voice.getLowerSlotNote (c.slot).frequency, hz (c.lowerKey)) << c.name;

    const auto out = rig.render (4096);

    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
}

INSTANTIATE_TEST_SUITE_P (
    Voice, ChordKeysOutOfRange,
    ::testing::Values (
        // "Thirds" from 110 stacks four keys per slot: slot 5 is key 130.
        OutOfRangeCase { "key 130", 110, { 0 }, 4, 5, 130, 127, 127, 118 },
        OutOfRangeCase { "key 154", 110, { 0 }, 4, 11, 154, 127, 127, 142 },
        // "Close" on key 5: the octave-down key would be -7.
        OutOfRangeCase { "lower key floored", 5, { 0, 2, 4, 5, 7, 9, 11 }, 1, 0, 5, 5, 17, 0 },
        // "Drop-2" with one degree lowers slot 10 from key 2 to -10.
        OutOfRangeCase { "negative key", 2, { 0 }, 3, 10, -10, 0, 2, 0 }));

TEST_F (VoiceTest, ChordKeyAboveTheRangeDrawsItsLowerKeyFromThreeOctaves)
{
    rig.settings.degrees = { 0 };
    rig.settings.voicingMode = 4; // "Thirds"

    for (int note = 0; note < 20; ++note)
    {
        rig.noteOn (110);
        const auto lower = rig.voice().getLowerSlotNote (5).note;
        EXPECT_TRUE (lower == 118 || lower == 106 || lower == 94) << lower;
        EXPECT_EQ (rig.voice().getUpperSlotNote (5).note, 127);
        rig.noteOff (110, false);
    }
}

//==============================================================================
// A detune that pushes a frequency out of range never reaches an oscillator.
struct DetuneGuardCase
{
    float detuneCents;
    bool alwaysOutOfRange;
};

class DetuneGuard : public ::testing::TestWithParam<DetuneGuardCase> {};

TEST_P (DetuneGuard, KeepsEveryFrequencyFiniteAndPositive)
{
    const auto [detuneCents, alwaysOutOfRange] = GetParam();
    Rig rig { rate48k };
    rig.settings.detuneCents = detuneCents;
    rig.settings.upperLayerChance = 0.5f;
    rig.settings.lowerLayerChance = 0.5f;

    for (int note = 0; note < 8; ++note)
    {
        rig.noteOn (40 + note * 7);

        for (int slot = 0; slot < rig.voice().getSlotCount(); ++slot)
            for (auto slotNote : { rig.voice().getBaseSlotNote (slot), rig.voice().getUpperSlotNote (slot), rig.voice().getLowerSlotNote (slot) })
            {
                ASSERT_TRUE (std::isfinite (slotNote.frequency)) << "key " << slotNote.note;
                ASSERT_GT (slotNote.frequency, 0.0f) << "key " << slotNote.note;

                // A detuned frequency out of range falls back to the undetuned table entry.
                if (alwaysOutOfRange)
                {
                    EXPECT_FLOAT_EQ (slotNote.frequency, (float) rig.tuning.getNoteFrequency (slotNote.note));
                }
            }

        const auto out = rig.render (2048);

        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (0, i)) && std::isfinite (out.getSample (1, i)));

        rig.noteOff (40 + note * 7, false);
    }
}

INSTANTIATE_TEST_SUITE_P (Voice, DetuneGuard,
                          ::testing::Values (DetuneGuardCase { 1.0e6f, false },
                                             DetuneGuardCase { std::numeric_limits<float>::infinity(), true }));

TEST_F (VoiceTest, OrdinaryDetuneStaysWithinItsRange)
{
    rig.settings.detuneCents = 20.0f;
    rig.noteOn (60);

    for (int slot = 0; slot < 12; ++slot)
    {
        const auto base = rig.voice().getBaseSlotNote (slot);
        const auto upper = rig.voice().getUpperSlotNote (slot);
        const auto cents = centsBetween (base.frequency, rig.tuning.getNoteFrequency (base.note));
        EXPECT_LE (std::abs (cents), 20.0 + 1e-3);
        // One detune per slot, shared by its layers.
        EXPECT_NEAR (centsBetween (upper.frequency, rig.tuning.getNoteFrequency (upper.note)), cents, 1e-3);
    }
}

//==============================================================================
TEST (VoiceFastSine, FollowsTheSineClosely)
{
    for (int i = 0; i <= 1000; ++i)
    {
        const auto x = 6.2831855f * (float) i / 1000.0f;
        EXPECT_NEAR (WavetableVoice::fastSine (x), std::sin (x), 0.002f) << x;
    }

    EXPECT_EQ (WavetableVoice::fastSine (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (WavetableVoice::fastSine (1.5707964f), 1.0f);
}

TEST_F (VoiceTest, FramePositionPicksTheFrameAndANaNPositionStaysSafe)
{
    // "JI Harmonic": frame 0 is a pure sine, frame 255 adds the octave at 0.7 and more.
    rig.settings.bankA = 0;
    rig.settings.configured = false; // one note, 220 Hz

    const auto octaveToFundamental = [&] (float position)
    {
        rig.settings.positionA = position;
        rig.noteOn (57);
        const auto out = rig.render (24000);
        rig.noteOff (57, false);

        const auto* x = out.getReadPointer (0) + 4800;
        return amplitudeAt (x, 19200, 440.0, rate48k) / amplitudeAt (x, 19200, 220.0, rate48k);
    };

    EXPECT_LT (octaveToFundamental (0.0f), 1e-3);
    EXPECT_GT (octaveToFundamental (1.0f), 0.1);
    EXPECT_LT (octaveToFundamental (std::numeric_limits<float>::quiet_NaN()), 1e-3);
}

TEST_F (VoiceTest, SnapshotFieldsOfAFreeVoice)
{
    auto& voice = rig.voice();
    EXPECT_EQ (voice.getSoundingNote(), -1);
    EXPECT_EQ (voice.getSlotCount(), 1);
    EXPECT_EQ (voice.getVoiceCountGate (-1), 0.0f);
    EXPECT_EQ (voice.getVoiceCountGate (12), 0.0f);
    EXPECT_EQ (voice.getBaseSlotNote (12).note, 0);
}

TEST (VoiceSound, AppliesToEveryNoteAndChannelAndOnlyItsVoicesPlayIt)
{
    WavetableSound sound;
    EXPECT_TRUE (sound.appliesToNote (0) && sound.appliesToNote (127) && sound.appliesToChannel (16));

    struct OtherSound : juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    } other;

    WavetableVoice voice;
    EXPECT_TRUE (voice.canPlaySound (&sound));
    EXPECT_FALSE (voice.canPlaySound (&other));
    EXPECT_FALSE (voice.canPlaySound (nullptr));
}

//==============================================================================
// The sounding-note snapshot reads the voices from another thread while they play. Every
// value it reads must be whole and in range (and ThreadSanitizer must find no race).
TEST (VoiceSnapshot, ReadersOnAnotherThreadSeeWholeValues)
{
    Rig rig { 48000.0, 256, 4 };
    rig.useEverySoundFeature();

    std::atomic<bool> playing { true };
    std::atomic<int> badReads { 0 }, reads { 0 };

    std::thread reader ([&]
    {
        const auto inUnitRange = [] (float x) { return x >= 0.0f && x <= 1.0f; };

        while (playing.load())
        {
            for (int i = 0; i < 4; ++i)
            {
                const auto& v = rig.voice (i);
                const auto note = v.getSoundingNote();
                const auto slots = v.getSlotCount();

                if (note < -1 || note > 127 || slots < 1 || slots > WavetableVoice::maxSlots)
                    ++badReads;

                for (int slot = 0; slot < slots; ++slot)
                {
                    if (! (inUnitRange (v.getVoiceCountGate (slot)) && inUnitRange (v.getComplexityGate (slot))
                           && inUnitRange (v.getUpperGate (slot)) && inUnitRange (v.getLowerGate (slot))))
                        ++badReads;

                    for (auto n : { v.getBaseSlotNote (slot), v.getUpperSlotNote (slot), v.getLowerSlotNote (slot) })
                        if (n.frequency < 0.0f || ! std::isfinite (n.frequency))
                            ++badReads;
                }
            }

            ++reads;
        }
    });

    for (int note = 0; note < 200; ++note)
    {
        rig.settings.voiceCount = 2 + note % 11;
        rig.settings.degrees = note % 5 == 0 ? std::vector<int> {} : std::vector<int> { 0, 3, 7, 10 };
        rig.noteOn (36 + (note * 7) % 60);
        rig.render (256);

        if (note % 2 == 1)
            rig.noteOff (36 + ((note - 1) * 7) % 60);
    }

    while (reads.load() < 100)
        rig.render (256);

    playing = false;
    reader.join();
    EXPECT_EQ (badReads.load(), 0);
}
