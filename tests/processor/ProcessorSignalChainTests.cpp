/*
 * Tests the processor's audio chain end to end by rendering through ProcessorRig. Results are
 * checked by comparing two renders sample for sample, or by reading the signal chain's state,
 * counters and spectra. writeRaw stores values straight into the raw parameter cells, so
 * fractional bypasses and tiny mixes can be tried, and renderChord plays key 60 in 512-sample
 * blocks. The cases cover when each effect stage runs, velocity and LFO control of the filter
 * cutoff, the master gain ramp, host blocks longer than prepared, empty degree tables, mono
 * output, EQ gliding checked against ReferenceEq, and just-intonation pitches found by FFT.
 */
#include "ProcessorTestRig.h"
#include "effects/ReferenceEq.h"

using namespace tessavine;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Writes values straight into the parameter cells the signal chain reads, so that values between
// the parameters' steps (a bypass of 0.5, a mix of 0.0011) can be tried.
void writeRaw (ProcessorRig& rig, const Settings& settings)
{
    for (auto [id, value] : settings)
        rig.processor->getParameterTree().getRawParameterValue (id)->store (value);
}

juce::AudioBuffer<float> renderChord (ProcessorRig& rig, int numSamples = 8192)
{
    // 8192 samples by default, rendered in 512-sample blocks.
    return rig.render (numSamples, 512, ProcessorRig::noteOn (60, 100, 0));
}

//==============================================================================
struct StageCase
{
    const char* name;
    Settings settings;
    // Applied after settings, so the reference differs from the tested rig only in the stage being
    // off.
    Settings reference;   // the same with the stage switched off
    bool runs;
};

// A stage that does not run leaves the output exactly as if it were bypassed; bypass needs a
// value strictly above 0.5, and a stage runs only above its mix or gain threshold.
TEST (ProcessorSignalChain, BypassAndThresholdsDecideWhetherAStageRuns)
{
    // Worked thresholds: bypass 0.5 still runs the stage and 0.51 bypasses it. A mix of 0.001
    // stays off and 0.0011 runs, and EQ gains of ±0.1 stay off while 0.11 runs. A mid frequency
    // alone never runs the EQ, because every gain is 0.
    const std::vector<StageCase> cases {
        { "chorus bypass 0.5", { { parameterId (P::chorusBypass), 0.5f }, { parameterId (P::chorusMix), 0.5f } }, { { parameterId (P::chorusBypass), 1.0f } }, true },
        { "chorus bypass 0.51", { { parameterId (P::chorusBypass), 0.51f }, { parameterId (P::chorusMix), 0.5f } }, { { parameterId (P::chorusBypass), 1.0f } }, false },
        { "chorus mix 0.001", { { parameterId (P::chorusMix), 0.001f } }, { { parameterId (P::chorusBypass), 1.0f } }, false },
        { "chorus mix 0.0011", { { parameterId (P::chorusMix), 0.0011f } }, { { parameterId (P::chorusBypass), 1.0f } }, true },
        { "delay bypass 0.5", { { parameterId (P::delayBypass), 0.5f }, { parameterId (P::delayMix), 0.5f } }, { { parameterId (P::delayBypass), 1.0f } }, true },
        { "delay bypass 0.51", { { parameterId (P::delayBypass), 0.51f }, { parameterId (P::delayMix), 0.5f } }, { { parameterId (P::delayBypass), 1.0f } }, false },
        { "delay mix 0.001", { { parameterId (P::delayMix), 0.001f } }, { { parameterId (P::delayBypass), 1.0f } }, false },
        { "delay mix 0.0011", { { parameterId (P::delayMix), 0.0011f } }, { { parameterId (P::delayBypass), 1.0f } }, true },
        { "eq bypass 0.5", { { parameterId (P::eqBypass), 0.5f }, { parameterId (P::eqLowGain), 6.0f } }, { { parameterId (P::eqBypass), 1.0f } }, true },
        { "eq bypass 0.51", { { parameterId (P::eqBypass), 0.51f }, { parameterId (P::eqLowGain), 6.0f } }, { { parameterId (P::eqBypass), 1.0f } }, false },
        { "eq gains at 0.1", { { parameterId (P::eqLowGain), 0.1f }, { parameterId (P::eqMidGain), -0.1f }, { parameterId (P::eqHighGain), 0.0f } }, { { parameterId (P::eqBypass), 1.0f } }, false },
        { "eq mid frequency alone", { { parameterId (P::eqMidFreq), 3000.0f } }, { { parameterId (P::eqBypass), 1.0f } }, false },
        { "eq mid gain 0.11", { { parameterId (P::eqMidGain), 0.11f } }, { { parameterId (P::eqBypass), 1.0f } }, true },
        { "reverb bypass 0.5", { { parameterId (P::reverbBypass), 0.5f }, { parameterId (P::reverbMix), 0.5f } }, { { parameterId (P::reverbBypass), 1.0f } }, true },
        { "reverb bypass 0.51", { { parameterId (P::reverbBypass), 0.51f }, { parameterId (P::reverbMix), 0.5f } }, { { parameterId (P::reverbBypass), 1.0f } }, false },
        { "reverb mix 0.001", { { parameterId (P::reverbMix), 0.001f } }, { { parameterId (P::reverbBypass), 1.0f } }, false },
        { "reverb mix 0.0011", { { parameterId (P::reverbMix), 0.0011f } }, { { parameterId (P::reverbBypass), 1.0f } }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig tested, reference;
        writeRaw (tested, c.settings);
        writeRaw (reference, c.settings);
        // Tested settings first, then the override, so only the stage's on or off state differs
        // between the two rigs.
        writeRaw (reference, c.reference);

        const auto a = renderChord (tested);
        const auto b = renderChord (reference);

        // The reference must be audible, or two silent renders would match whatever the stage did.
        ASSERT_GT (b.getMagnitude (0, b.getNumSamples()), 0.001f);
        // A stage that runs must change the output; one that does not must leave it identical to
        // the bypassed render.
        EXPECT_EQ (! identical (a, b), c.runs);
    }
}

TEST (ProcessorSignalChain, StagesBelowThresholdStillTakeTheirSettings)
{
    {
        ProcessorRig rig;
        writeRaw (rig, { { parameterId (P::delayMix), 0.001f }, { parameterId (P::delayTime), 1.0f } });
        rig.process (512);
        // A delay time of 1 s at 48 kHz is 48000 samples: the time is taken even though the mix is
        // below the threshold.
        EXPECT_FLOAT_EQ (rig.processor->getSignalChain().getDelayStage().getDelaySamples(), 48000.0f);
    }
    {
        ProcessorRig rig;
        writeRaw (rig, { { parameterId (P::delayBypass), 1.0f }, { parameterId (P::delayMix), 0.5f }, { parameterId (P::delayTime), 1.0f } });
        rig.process (512);
        // 18000 is the default 0.375 s at 48 kHz: the bypassed stage still holds its default delay
        // time.
        EXPECT_FLOAT_EQ (rig.processor->getSignalChain().getDelayStage().getDelaySamples(), 18000.0f) << "a bypassed stage is not updated";
    }

    struct Case { const char* name; Settings settings; int eqBuilds, reverbUpdates; };
    // eqLowGain 0.1 and reverbMix 0.001 sit at the thresholds, while 0.2 and 0.002 lie above them;
    // the counts are read after two blocks.
    const std::vector<Case> cases {
        { "below thresholds", { { parameterId (P::eqLowGain), 0.1f }, { parameterId (P::eqMidFreq), 400.0f }, { parameterId (P::reverbMix), 0.001f }, { parameterId (P::reverbSize), 0.9f } }, 1, 1 },
        { "above thresholds", { { parameterId (P::eqLowGain), 0.2f }, { parameterId (P::reverbMix), 0.002f }, { parameterId (P::reverbSize), 0.9f } }, 2, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig;
        writeRaw (rig, c.settings);
        rig.process (512);
        rig.process (512);
        EXPECT_EQ (rig.processor->getSignalChain().getEqStage().getCoefficientBuildCount(), c.eqBuilds);
        EXPECT_EQ (rig.processor->getSignalChain().getReverbStage().getParameterUpdateCount(), c.reverbUpdates);
    }
}

//==============================================================================
struct VelocityCase
{
    const char* name;
    std::vector<juce::uint8> velocities;   // note-ons in one block; 0 is a note-off
    float expectedVelocity;
};

TEST (ProcessorSignalChain, LatestNoteOnVelocityScalesTheCutoff)
{
    // A note-on with velocity 0 is a note-off, so the velocity keeps its starting 1.0. Of 100 and
    // 40 in one block, the later 40 wins.
    const std::vector<VelocityCase> cases {
        { "velocity 1 of 127", { 1 }, 1.0f / 127.0f },
        { "full velocity", { 127 }, 1.0f },
        { "velocity 0 changes nothing", { 0 }, 1.0f },
        { "the last note-on of the block wins", { 100, 40 }, 40.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig;
        rig.set (parameterId (P::velocityToFilter), 1.0f);

        juce::MidiBuffer midi;
        int position = 0;

        for (auto v : c.velocities)
        {
            // Key and position rise together, so the note-ons are distinct notes at samples 0, 1,
            // and so on.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + position, v), position);
            ++position;
        }

        rig.process (512, midi);

        // Four more blocks, 2048 samples, let the cutoff settle at its target before it is read.
        for (int i = 0; i < 4; ++i)
            rig.process (512);

        const auto state = rig.processor->getSignalChain().getState();
        EXPECT_FLOAT_EQ (state.lastNoteVelocity, c.expectedVelocity);
        // At velocityToFilter 1 the target is the default 8000 Hz times the velocity, for example
        // 8000 × 40/127 ≈ 2519.7 Hz.
        EXPECT_NEAR (state.cutoffTarget, 8000.0f * c.expectedVelocity, 1.0e-3f);
        EXPECT_NEAR (state.filterCutoff, 8000.0f * c.expectedVelocity, 1.0e-3f) << "no clamp without filter LFO";
    }
}

struct FilterLfoCase
{
    double rate;
    float lfoRate;
    // firstBlock is rate / (4 × lfoRate): 48000/40 = 1200, 44100/50 = 882, 32000/40 = 800,
    // 22050/50 = 441.
    int firstBlock;     // samples after which LFO A stands at a quarter turn
    float cutoff;
    float expected;
};

// At filter LFO depth 1 and sin = 1 the cutoff is four times the smoothed one, at most 20 kHz,
// and never at or above 0.49 of the rate.
TEST (ProcessorSignalChain, FilterLfoMovesTwoOctavesAndIsClamped)
{
    // Worked cases: 3000 × 4 = 12000 passes. 8000 × 4 = 32000 stops at 20000. At 32 kHz the limit
    // is 0.49 × 32000 = 15680. At 22050 Hz, 12000 stops at 10804.5 and 1000 × 4 = 4000 passes.
    const std::vector<FilterLfoCase> cases {
        { 48000.0, 10.0f, 1200, 3000.0f, 12000.0f },
        { 48000.0, 10.0f, 1200, 8000.0f, 20000.0f },
        { 44100.0, 12.5f, 882, 8000.0f, 20000.0f },
        { 32000.0, 10.0f, 800, 8000.0f, 0.49f * 32000.0f },
        { 22050.0, 12.5f, 441, 3000.0f, 0.49f * 22050.0f },
        { 22050.0, 12.5f, 441, 1000.0f, 4000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, cutoff " + juce::String (c.cutoff));
        ProcessorRig rig (c.rate, 2048);
        rig.set (parameterId (P::filterCutoff), c.cutoff);
        rig.set (parameterId (P::filterLfoDepth), 1.0f);
        rig.set (parameterId (P::lfoRate), c.lfoRate);
        // Preparing after the settings makes the smoothers start at the new cutoff and puts LFO A
        // at phase 0.
        rig.prepare (c.rate, 2048);

        rig.process (c.firstBlock);
        ASSERT_NEAR (rig.processor->getSignalChain().getState().lfoPhaseA, juce::MathConstants<double>::halfPi, 1.0e-4);

        rig.process (32);
        EXPECT_NEAR (rig.processor->getSignalChain().getState().filterCutoff, c.expected, c.expected * 1.0e-4f);
    }
}

// Master volume 1 -> 0 at 48 kHz ramps linearly over 960 samples: the output is the unchanged
// render times the ramp.
TEST (ProcessorSignalChain, MasterGainRampsOver960SamplesAt48kHz)
{
    ProcessorRig tested, reference;
    const auto midi = ProcessorRig::noteOn (60);

    // Both rigs render the same first 24000 samples, so b is exactly what a would be without the
    // volume change.
    tested.render (24000, 512, midi);
    reference.render (24000, 512, midi);

    tested.set (parameterId (P::masterVolume), 0.0f);
    const auto a = tested.process (1200);
    const auto b = reference.process (1200);

    int checked = 0;

    for (int i = 0; i < 1200; ++i)
    {
        // The gain after sample i is 1 - (i+1)/960: sample 0 gets 959/960, sample 959 reaches 0,
        // and jmax holds it at 0 from then on.
        const auto expectedGain = juce::jmax (0.0f, 1.0f - (float) (i + 1) / 960.0f);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto original = b.getSample (ch, i);

            // Near-silent samples are skipped because their ratio would be dominated by rounding.
            if (std::abs (original) > 1.0e-3f)
            {
                EXPECT_NEAR (a.getSample (ch, i) / original, expectedGain, 1.0e-3f) << "sample " << i;
                ++checked;
            }
        }
    }

    EXPECT_GT (checked, 1000);
    // Samples 960..1199 must be exactly silent once the ramp has ended.
    EXPECT_EQ (a.getMagnitude (960, 240), 0.0f);
}

TEST (ProcessorSignalChain, DisplayedWavetablePositionsFollowTheLfos)
{
    ProcessorRig rig;
    rig.set (parameterId (P::wavetablePos), 0.3f);
    rig.set (parameterId (P::lfoDepth), 0.0f);
    rig.set (parameterId (P::wavetablePos2), 0.9f);
    rig.set (parameterId (P::lfoDepth2), 0.5f);
    rig.set (parameterId (P::lfoRate2), 2.0f);

    for (int block = 0; block < 20; ++block)
    {
        // Position B follows LFO B's phase at the start of the block: 0.9 + 0.5 × sin(phase),
        // clamped to [0, 1]. With depth 0, A stays at 0.3.
        const auto startB = (float) rig.processor->getSignalChain().getState().lfoPhaseB;
        rig.process (512);

        EXPECT_FLOAT_EQ (rig.processor->getWavetablePositionA(), 0.3f);
        EXPECT_FLOAT_EQ (rig.processor->getWavetablePositionB(), juce::jlimit (0.0f, 1.0f, std::sin (startB) * 0.5f + 0.9f));
    }
}

//==============================================================================
// The voices and the chorus hold only the prepared block size; a longer host block must sound
// exactly like the same audio delivered in prepared-size blocks.
TEST (ProcessorSignalChain, LongHostBlocksLoseNoSamples)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 3000);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 6000);

    // Host blocks are 2, 8 and 16 times the prepared 512.
    for (int hostBlock : { 1024, 4096, 8192 })
    {
        SCOPED_TRACE (hostBlock);
        ProcessorRig longBlocks, preparedBlocks;

        for (auto* rig : { &longBlocks, &preparedBlocks })
            writeRaw (*rig, { { parameterId (P::chorusMix), 0.5f }, { parameterId (P::delayMix), 0.3f }, { parameterId (P::reverbMix), 0.3f }, { parameterId (P::eqLowGain), 3.0f } });

        const auto a = longBlocks.render (16384, hostBlock, midi);
        const auto b = preparedBlocks.render (16384, 512, midi);

        EXPECT_TRUE (identical (a, b));
        // Channel 0, samples 8792..9191, which lie 600..999 samples into a host block for every
        // size tried, beyond the first 512.
        EXPECT_GT (a.getMagnitude (0, 8192 + 600, 400), 1.0e-3f) << "sound past the prepared size of each block";
    }
}

// A table without degrees (a scale of no degrees) plays as if only degree 0 of twelve were
// enabled: chords still form, in octaves of the key.
TEST (ProcessorSignalChain, TableWithoutDegreesPlaysDegreeZeroOfTwelve)
{
    ProcessorRig empty, degreeZeroOnly;
    // rebuild(0) leaves a table with no degrees at all.
    empty.processor->getTuning().getEnabledDegrees().rebuild (0);

    for (int degree = 1; degree < 12; ++degree)
        degreeZeroOnly.processor->getTuning().getEnabledDegrees().write (degree, false);

    const auto a = renderChord (empty);
    const auto b = renderChord (degreeZeroOnly);

    EXPECT_TRUE (identical (a, b));
    // More than one active voice shows the chord still forms from octaves of the key.
    EXPECT_GT (empty.processor->collectActiveVoiceLevels().size(), 1u) << "a chord, not a single note";
}

TEST (ProcessorSignalChain, MonoOutputRunsTheSameRoad)
{
    ProcessorRig rig (44100.0, 256, 1);
    writeRaw (rig, { { parameterId (P::chorusMix), 0.5f }, { parameterId (P::delayMix), 0.5f }, { parameterId (P::reverbMix), 0.5f }, { parameterId (P::eqMidGain), 6.0f } });

    const auto output = rig.render (44100, 256, ProcessorRig::noteOn (64));

    // The rig was built with one output channel, and the render must keep that.
    ASSERT_EQ (output.getNumChannels(), 1);
    EXPECT_TRUE (allFinite (output));
    EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.01f);
}

//==============================================================================
// The equaliser under a held chord: a jump of a setting glides instead of clicking, and steady
// settings sound exactly as the bands did before they glided.
struct EqSetting
{
    float low, mid, midFreq, high;
};

void writeEq (ProcessorRig& rig, EqSetting s)
{
    // All four EQ cells are written together, so a jump changes every band in the same block.
    writeRaw (rig, { { parameterId (P::eqLowGain), s.low }, { parameterId (P::eqMidGain), s.mid }, { parameterId (P::eqMidFreq), s.midFreq }, { parameterId (P::eqHighGain), s.high } });
}

// The peak of the last half second of a held chord, after about 1.5 s with `from`; in that half
// second the settings are `to`, or switch between `to` and `from` every block.
float peakAfterSwitch (EqSetting from, EqSetting to, bool everyBlock, int settleBlocks = 141)
{
    // 47 blocks of 512 is 24064 samples, about 0.5 s, and the default 141 settle blocks are about
    // 1.5 s at 48 kHz.
    constexpr int blockSize = 512, measuredBlocks = 47;
    ProcessorRig rig (48000.0, blockSize);
    writeEq (rig, from);
    // The chord starts in the first block and is held for the rest, with no note-off.
    rig.process (blockSize, ProcessorRig::noteOn (60));

    for (int i = 1; i < settleBlocks; ++i)
        rig.process (blockSize);

    float peak = 0.0f;

    for (int i = 0; i < measuredBlocks; ++i)
    {
        // With everyBlock, the odd measured blocks go back to `from`, so the setting flips every
        // block.
        writeEq (rig, everyBlock && i % 2 == 1 ? from : to);
        const auto block = rig.process (blockSize);
        EXPECT_TRUE (allFinite (block));
        peak = juce::jmax (peak, block.getMagnitude (0, blockSize));
    }

    return peak;
}

TEST (AudioRoad, EqJumpsUnderAHeldChordStayNearTheSteadyPeak)
{
    struct Case { const char* name; EqSetting from, to; };
    const std::vector<Case> cases {
        { "mid frequency 8000 to 200 Hz at +12 dB", { 0, 12, 8000, 0 }, { 0, 12, 200, 0 } },
        { "mid frequency 200 to 8000 Hz at +12 dB", { 0, 12, 200, 0 }, { 0, 12, 8000, 0 } },
        { "mid gain 0 to +12 dB at 200 Hz", { 0, 0, 200, 0 }, { 0, 12, 200, 0 } },
        { "mid gain +12 dB back to 0 at 200 Hz", { 0, 12, 200, 0 }, { 0, 0, 200, 0 } },
        { "low gain -12 to +12 dB", { -12, 0, 1000, 0 }, { 12, 0, 1000, 0 } },
        { "all bands at once", { 12, -12, 300, -12 }, { -12, 12, 5000, 12 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The larger steady peak of the two settings is the yardstick; a jump may overshoot it by
        // at most 50 %.
        const auto steady = juce::jmax (peakAfterSwitch (c.from, c.from, false), peakAfterSwitch (c.to, c.to, false));
        ASSERT_GT (steady, 0.01f);

        // Where the jump lands in the chord's waveform decides how hard the old filter state
        // rings in the new filter, so the single jump is tried at a few moments.
        for (int settleBlocks = 141; settleBlocks < 149; ++settleBlocks)
            EXPECT_LE (peakAfterSwitch (c.from, c.to, false, settleBlocks), 1.5f * steady) << "a single jump after " << settleBlocks << " blocks";

        EXPECT_LE (peakAfterSwitch (c.from, c.to, true), 1.5f * steady) << "a jump every block";
    }
}

TEST (AudioRoad, SteadyEqSettingsSoundAsTheUnglidedBands)
{
    const EqSetting setting { 4.0f, 12.0f, 300.0f, -5.0f };
    // Chorus, delay and reverb are bypassed, so only the EQ can make the two renders differ.
    const Settings otherStagesOff { { parameterId (P::chorusBypass), 1.0f }, { parameterId (P::delayBypass), 1.0f }, { parameterId (P::reverbBypass), 1.0f } };

    for (const auto givenBeforePrepare : { false, true })
    {
        SCOPED_TRACE (givenBeforePrepare ? "settings given before prepareToPlay" : "settings given after prepareToPlay");
        ProcessorRig tested, unequalised;

        for (auto* rig : { &tested, &unequalised })
        {
            writeRaw (*rig, otherStagesOff);
            writeEq (*rig, setting);
        }

        writeRaw (unequalised, { { parameterId (P::eqBypass), 1.0f } });

        // In the second pass the settings are in place before a fresh prepare; in the first they
        // arrive after the rig's own preparation.
        if (givenBeforePrepare)
        {
            tested.prepare (48000.0, 512);
            unequalised.prepare (48000.0, 512);
        }

        const auto output = renderChord (tested, 48000);
        auto expected = renderChord (unequalised, 48000);

        // ReferenceEq is run over the unequalised render in the same 512-sample blocks, the last
        // one cut short by jmin, so the two can match bit for bit.
        ReferenceEq reference;
        reference.set (setting.low, setting.mid, setting.midFreq, setting.high);
        reference.prepare ({ 48000.0, 512, 2 });
        juce::dsp::AudioBlock<float> whole (expected);

        for (int start = 0; start < expected.getNumSamples(); start += 512)
            reference.process (whole.getSubBlock ((size_t) start, (size_t) juce::jmin (512, expected.getNumSamples() - start)));

        EXPECT_TRUE (identical (output, expected));
    }
}

//==============================================================================
// The strongest spectral peaks of a rendered chord, in Hz.
struct Spectrum
{
    // 2^16 = 65536 samples, about 1.37 s at 48 kHz, giving bins 48000/65536 ≈ 0.732 Hz wide.
    static constexpr int order = 16;
    static constexpr int size = 1 << order;

    Spectrum (const juce::AudioBuffer<float>& audio, int start, double sampleRate)
        : rate (sampleRate), magnitudes ((size_t) size * 2, 0.0f)
    {
        juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);

        // Left plus right, read from start to start + size; for the renders here that is 24000 +
        // 65536 = 89536, within 96000.
        for (int i = 0; i < size; ++i)
            magnitudes[(size_t) i] = audio.getSample (0, start + i) + audio.getSample (1, start + i);

        window.multiplyWithWindowingTable (magnitudes.data(), (size_t) size);
        // Afterwards the first half of the array holds the bin magnitudes up to the Nyquist
        // frequency.
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (magnitudes.data());
    }

    float binHz() const   { return (float) (rate / size); }

    // The frequency of the largest local maximum within a few bins of hz, and its magnitude.
    std::pair<float, float> peakNear (float hz, int radius = 6) const
    {
        // For example, 261.63 Hz / 0.732 Hz ≈ 357.2, which rounds to bin 357.
        const auto centre = (int) std::round (hz / binHz());
        auto best = centre;

        // Radius 6 searches about ±4.4 Hz around the centre bin.
        for (int b = centre - radius; b <= centre + radius; ++b)
            if (magnitudes[(size_t) b] > magnitudes[(size_t) best])
                best = b;

        // The frequency reported is that of the whole bin, so it is accurate to one bin width.
        return { (float) best * binHz(), magnitudes[(size_t) best] };
    }

    float largest() const
    {
        // Only bins below the Nyquist frequency are searched.
        return *std::max_element (magnitudes.begin(), magnitudes.begin() + size / 2);
    }

    double rate;
    std::vector<float> magnitudes;
};

void setPureChord (ProcessorRig& rig)
{
    // The banks are built first, so the "Sine" bank is ready before the first render.
    buildAllBanks();
    rig.set (parameterId (P::wavetableBank), 9.0f);   // "Sine"
    rig.set (parameterId (P::lfoDepth), 0.0f);
    rig.set (parameterId (P::detuneRandom), 0.0f);
    rig.set (parameterId (P::inversion), 0.0f);
    rig.set (parameterId (P::spacing), 0.0f);
    rig.set (parameterId (P::attackTime), 0.01f);
    // Choice 0 is "Free".
    rig.set (parameterId (P::voicingMode), 0.0f);
}

// Key 60 in "Free" with twelve enabled degrees plays keys 60..64 (voice count 5), which sound
// at the just-intonation degrees above C: 1/1, 16/15, 9/8, 6/5 and 5/4.
TEST (ProcessorSignalChain, ChordPeaksSitAtJustIntonationFrequencies)
{
    ProcessorRig rig;
    setPureChord (rig);

    // Two seconds are rendered, and the spectrum starts at 0.5 s, well after the 10 ms attack.
    const auto audio = rig.render (96000, 512, ProcessorRig::noteOn (60));
    ASSERT_TRUE (allFinite (audio));
    const Spectrum spectrum (audio, 24000, 48000.0);

    const auto c = 261.6255653f;
    // With C at 261.6256 Hz these sit at 261.63, 279.07, 294.33, 313.95 and 327.03 Hz.
    for (auto ratio : { 1.0f, 16.0f / 15.0f, 9.0f / 8.0f, 6.0f / 5.0f, 5.0f / 4.0f })
    {
        SCOPED_TRACE (ratio);
        const auto [hz, level] = spectrum.peakNear (c * ratio);
        EXPECT_NEAR (hz, c * ratio, spectrum.binHz());
        // Each chord tone must be a real peak, at least a tenth of the strongest one.
        EXPECT_GT (level, 0.1f * spectrum.largest());
    }

    // The major third is 5/4 (327.03 Hz), well away from the equal-tempered 329.63 Hz.
    EXPECT_GT (std::abs (spectrum.peakNear (c * 1.25f).first - 329.6276f), 2.0f);
}

TEST (ProcessorSignalChain, TuningAutomationChangesThePitchOfNewNotes)
{
    ProcessorRig rig;
    setPureChord (rig);
    // Two voices at complexity 0 keep the render to a single clear tone for key 69.
    rig.set (parameterId (P::voiceCount), 2.0f);
    rig.set (parameterId (P::complexity), 0.0f);

    // Master tune is set before the note-on, so the note starts at the new tuning.
    rig.set (parameterId (P::masterTune), 480.0f);
    const auto audio = rig.render (96000, 512, ProcessorRig::noteOn (69));
    const Spectrum spectrum (audio, 24000, 48000.0);

    // Key 69 is the 5/3 degree above the equal-tempered C, which moves with the master tune.
    const auto expected = 261.6255653f * 480.0f / 440.0f * 5.0f / 3.0f;
    // Worked value: 261.6256 × 480/440 = 285.41 Hz, times 5/3 ≈ 475.68 Hz.
    const auto [hz, level] = spectrum.peakNear (expected);
    EXPECT_NEAR (hz, expected, spectrum.binHz());
    EXPECT_GT (level, 0.5f * spectrum.largest());
}
} // namespace
