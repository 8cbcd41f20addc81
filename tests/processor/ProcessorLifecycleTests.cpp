/*
 * Covers what a host sees of TessavineAudioProcessor around its audio: identity, programs, buses,
 * the parameter listener that hands tuning parameters to the tuning engine, and the set of enabled
 * scale degrees. It also covers how prepare and process behave when preparation is repeated,
 * missing or bad, and what happens on destruction. Some tests build a bare processor and call
 * parameterChanged directly; others use ProcessorRig and set values as a host would, and both
 * routes must leave the same engine state. Each test starts from a fresh instance, so the defaults
 * are 440 Hz, stretch 1, bend range 2 and temperament 8.
 */
#include "ProcessorTestRig.h"
#include "processor/PluginState.h"

using namespace tessavine;

namespace
{

TEST (ProcessorIdentity, WhatTheHostAsks)
{
    TessavineAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tessavine");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    // The tail is a fixed 2.5 s; the next test shows it does not follow release time or reverb.
    EXPECT_EQ (processor.getTailLengthSeconds(), 2.5);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    // With a single program, asking for the name of index 5 gives an empty string rather than
    // failing.
    EXPECT_EQ (processor.getProgramName (5), juce::String());
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    // setCurrentProgram and changeProgramName leave nothing changed that the getters can see.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
}

TEST (ProcessorIdentity, TailIgnoresReleaseAndReverb)
{
    ProcessorRig rig;
    rig.set (parameterId (P::releaseTime), 10.0f);
    rig.set (parameterId (P::reverbMix), 1.0f);
    rig.set (parameterId (P::reverbSize), 1.0f);
    EXPECT_EQ (rig.processor->getTailLengthSeconds(), 2.5);
}

TEST (ProcessorBuses, OneStereoOutputNamedOutput)
{
    TessavineAudioProcessor processor;

    // No input bus: the processor is an instrument that only outputs audio.
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    struct Case { juce::AudioChannelSet output; bool supported; };
    // Only stereo and mono outputs are accepted; 5.1 and a disabled output are refused.
    const std::vector<Case> cases {
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output.getDescription());
        // Only an output bus is added, matching the processor's zero input buses.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
    }
}

//==============================================================================
struct ListenerCase
{
    const char* name;
    const char* id;
    float value;
    double masterTune;
    float stretch, bendRange;
    int temperament;
    // Whether the engine's table version must differ after the change.
    bool tableRebuilt;
};

// The listener hands each tuning parameter to the engine, whose setters clamp and ignore
// changes below their thresholds; the temperament is truncated toward zero.
TEST (ProcessorParameterListener, TuningParametersReachTheEngine)
{
    // Worked cases: 500 Hz clamps to 480, and 440.005 is a 0.005 Hz move that is too small to
    // rebuild the table. Bend-range changes never rebuild it, 3.9 truncates to temperament 3, and
    // an unknown identifier leaves every default as it was.
    const std::vector<ListenerCase> cases {
        { "master tune clamps", parameterId (P::masterTune), 500.0f, 480.0, 1.0f, 2.0f, 8, true },
        { "tiny master tune move", parameterId (P::masterTune), 440.005f, 440.0, 1.0f, 2.0f, 8, false },
        { "master tune", parameterId (P::masterTune), 442.5f, 442.5, 1.0f, 2.0f, 8, true },
        { "stretch clamps", parameterId (P::octaveStretch), 0.5f, 440.0, 0.95f, 2.0f, 8, true },
        { "tiny stretch move", parameterId (P::octaveStretch), 1.0005f, 440.0, 1.0f, 2.0f, 8, false },
        { "bend range low", parameterId (P::pitchBendRange), 0.5f, 440.0, 1.0f, 1.0f, 8, false },
        { "bend range high", parameterId (P::pitchBendRange), 60.0f, 440.0, 1.0f, 48.0f, 8, false },
        { "temperament truncates", parameterId (P::temperamentPreset), 3.9f, 440.0, 1.0f, 2.0f, 3, true },
        { "unknown identifier", "tuning_other", 3.0f, 440.0, 1.0f, 2.0f, 8, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor per case gives each one the same defaults and starting table version.
        TessavineAudioProcessor processor;
        auto& engine = processor.getTuning().getEngine();
        const auto versionBefore = engine.getTableVersion();

        // Real values go straight to the listener, outside the parameter's own range, so clamping
        // by the engine setters is what gets tested.
        processor.parameterChanged (c.id, c.value);

        EXPECT_NEAR (engine.getMasterTuneHz(), c.masterTune, 1.0e-4);
        EXPECT_FLOAT_EQ (engine.getOctaveStretch(), c.stretch);
        EXPECT_FLOAT_EQ (engine.getPitchBendRange(), c.bendRange);
        EXPECT_EQ (engine.getTemperamentIndex(), c.temperament);
        // Any change of the version counts as a rebuild, however many times it was bumped.
        EXPECT_EQ (engine.getTableVersion() != versionBefore, c.tableRebuilt);
    }
}

TEST (ProcessorParameterListener, HostChangesGoThroughTheListener)
{
    ProcessorRig rig;
    auto& engine = rig.processor->getTuning().getEngine();

    rig.set (parameterId (P::masterTune), 432.0f);
    rig.set (parameterId (P::octaveStretch), 1.01f);
    rig.set (parameterId (P::pitchBendRange), 12.0f);
    // Temperament 0 is "Equal 12-TET"; choosing a preset must leave the custom scale switched off.
    rig.set (parameterId (P::temperamentPreset), 0.0f);

    EXPECT_NEAR (engine.getMasterTuneHz(), 432.0, 1.0e-4);
    EXPECT_FLOAT_EQ (engine.getOctaveStretch(), 1.01f);
    EXPECT_FLOAT_EQ (engine.getPitchBendRange(), 12.0f);
    EXPECT_EQ (engine.getTemperamentIndex(), 0);
    EXPECT_FALSE (engine.isCustomScaleEnabled());
}

//==============================================================================
TEST (ProcessorEnabledDegrees, FreshInstanceEnablesTheTwelveJustDegrees)
{
    TessavineAudioProcessor processor;

    // Index 8 is "Just Intonation" in the temperament choice list, with all twelve degrees enabled
    // from the start.
    EXPECT_EQ (processor.getTuning().getEngine().getTemperamentIndex(), 8);
    EXPECT_EQ (processor.getTuning().getEngine().getScaleName(), "Just Intonation");
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), std::vector<bool> (12, true));

    const auto table = processor.getTuning().getEnabledDegrees().copyTable();
    EXPECT_EQ (table.degreeCount, 12);
    EXPECT_EQ (table.enabledIndices, std::vector<int> ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().getPublishedIndex(), 1);
}

TEST (ProcessorEnabledDegrees, TemperamentChangesKeepOrResetTheChoice)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;

    // Writes to 12 and -1 lie outside 0..11 and change nothing; only degree 3 is cleared.
    processor.getTuning().getEnabledDegrees().write (3, false);
    processor.getTuning().getEnabledDegrees().write (12, false);
    processor.getTuning().getEnabledDegrees().write (-1, false);

    auto expected = std::vector<bool> (12, true);
    expected[3] = false;
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), expected);

    // Temperament 3 also has twelve degrees, so the cleared degree 3 survives.
    rig.set (parameterId (P::temperamentPreset), 3.0f);    // another twelve-degree temperament
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), expected) << "same degree count keeps the choice";

    std::vector<double> thirteen;

    // Fourteen values in cents, 0 to 1902 in 13 equal steps; the engine reports 13 degrees for
    // this list.
    for (int i = 0; i <= 13; ++i)
        thirteen.push_back (i * 1902.0 / 13.0);

    processor.getTuning().applyScale (thirteen, "Equal Bohlen-Pierce");
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), std::vector<bool> (13, true)) << "a new degree count enables all";

    processor.getTuning().getEnabledDegrees().write (2, false);
    // Index 10 ("Custom") keeps the 13-degree scale, along with degree 2 cleared after it was
    // applied.
    rig.set (parameterId (P::temperamentPreset), 10.0f);   // "Custom" keeps the scale and the choice
    EXPECT_EQ (processor.getTuning().getEngine().getDegreeCount(), 13);
    EXPECT_FALSE (processor.getTuning().getEnabledDegrees().copyFlags()[2]);

    // Moving from 13 degrees to a preset with a different count enables every degree again, so the
    // cleared degree 2 is lost.
    rig.set (parameterId (P::temperamentPreset), 9.0f);    // back to twelve degrees
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), std::vector<bool> (12, true));
}

TEST (ProcessorEnabledDegrees, RestoreWritesTokensAgainstTheEngineDegreeCount)
{
    TessavineAudioProcessor processor;

    // The flags are stored as parsed, three of them, while degreeCount stays the engine's 12; only
    // degree 0 appears in enabledIndices.
    processor.getTuning().restoreEnabledDegrees (PluginState::parseEnabledFlags ("1,0,true"));
    auto table = processor.getTuning().getEnabledDegrees().copyTable();
    EXPECT_EQ (table.enabled, std::vector<bool> ({ true, false, false }));
    EXPECT_EQ (table.enabledIndices, std::vector<int> ({ 0 }));
    EXPECT_EQ (table.degreeCount, 12);

    processor.getTuning().restoreEnabledDegrees (PluginState::parseEnabledFlags ("0,0,0"));
    table = processor.getTuning().getEnabledDegrees().copyTable();
    EXPECT_EQ (table.enabled, std::vector<bool> (3, false));
    // With every flag off, enabledIndices still holds degree 0, so there is always something to
    // play.
    EXPECT_EQ (table.enabledIndices, std::vector<int> ({ 0 }));

    // Thirteen flags on a twelve-degree scale are stored as they are.
    processor.getTuning().restoreEnabledDegrees (PluginState::parseEnabledFlags ("1,1,1,1,1,1,1,1,1,1,1,1,1"));
    table = processor.getTuning().getEnabledDegrees().copyTable();
    EXPECT_EQ (table.enabled.size(), 13u);
    EXPECT_EQ (table.degreeCount, 12);
}

//==============================================================================
TEST (ProcessorLifecycle, SecondPrepareRestartsLfosAndJumpsSmoothersToTheParameters)
{
    ProcessorRig rig (48000.0, 512);

    // Ten blocks, each starting key 60, move the LFOs on and leave voices sounding.
    for (int i = 0; i < 10; ++i)
        rig.process (512, ProcessorRig::noteOn (60));

    rig.set (parameterId (P::masterVolume), 0.4f);
    rig.set (parameterId (P::filterCutoff), 1200.0f);
    // 64 samples are too few for the smoothers to reach the new targets, which is what the
    // assertions below rely on.
    rig.process (64);

    auto state = rig.processor->getSignalChain().getState();
    ASSERT_GT (state.lfoPhaseA, 0.0);
    ASSERT_NE (state.masterGain, 0.4f) << "still ramping before the second prepare";

    // Preparing again at the same rate must reset state just as a new rate does.
    for (auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        rig.prepare (rate, 256);
        state = rig.processor->getSignalChain().getState();

        // The LFO phases go back to zero, and each smoother jumps to its parameter instead of
        // ramping from the old value.
        EXPECT_EQ (state.lfoPhaseA, 0.0);
        EXPECT_EQ (state.lfoPhaseB, 0.0);
        EXPECT_FLOAT_EQ (state.masterGain, 0.4f);
        EXPECT_FLOAT_EQ (state.masterGainTarget, 0.4f);
        EXPECT_FLOAT_EQ (state.cutoff, 1200.0f);
        EXPECT_FLOAT_EQ (state.cutoffTarget, 1200.0f);
        // The prepared block size follows the latest prepare, here 256 instead of 512.
        EXPECT_EQ (rig.processor->getPreparedBlockSize(), 256);
        EXPECT_TRUE (allFinite (rig.process (256)));
    }
}

TEST (ProcessorLifecycle, UnpreparedOrBadlyPreparedProcessorIsSilent)
{
    TessavineAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // A nonzero sample stands in for host input, showing that whatever was in the buffer is
    // cleared.
    buffer.setSample (0, 10, 1.0f);
    auto midi = ProcessorRig::noteOn (60);

    // processBlock before any prepareToPlay must still produce a silent buffer.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f) << "whatever the host passed in is discarded";

    // A zero rate and a zero block size are each refused, so the prepared block size stays 0 and
    // processing stays silent.
    processor.setRateAndBufferSizeDetails (0.0, 0);
    processor.prepareToPlay (0.0, 256);
    processor.prepareToPlay (48000.0, 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (processor.getPreparedBlockSize(), 0);
}

// A host that reports no sample rate while processing: the LFOs stand still, nothing turns NaN.
TEST (ProcessorLifecycle, RateOfZeroLeavesLfoPhasesAsTheyAre)
{
    ProcessorRig rig (48000.0, 512);

    for (int i = 0; i < 5; ++i)
        rig.process (512, ProcessorRig::noteOn (60 + i));

    const auto before = rig.processor->getSignalChain().getState();

    // A zero and a negative rate are both tried after a normal preparation at 48 kHz.
    for (auto rate : { 0.0, -48000.0 })
    {
        rig.processor->setRateAndBufferSizeDetails (rate, 512);
        const auto output = rig.process (512);
        const auto after = rig.processor->getSignalChain().getState();

        // Compared exactly: the phases must not move at all when the rate is not positive.
        EXPECT_EQ (after.lfoPhaseA, before.lfoPhaseA);
        EXPECT_EQ (after.lfoPhaseB, before.lfoPhaseB);
        EXPECT_TRUE (allFinite (output));
        // The displayed position is derived from the LFO, so it must also stay finite.
        EXPECT_TRUE (std::isfinite (rig.processor->getWavetablePositionA()));
    }
}

TEST (ProcessorLifecycle, DestructionWaitsForTheBankGeneration)
{
    {
        // Each scope destroys its processor at once, one never prepared and one prepared by the
        // rig.
        TessavineAudioProcessor neverPrepared;
    }

    {
        ProcessorRig rig;
    }

    // Every bank must be ready once both processors are gone.
    for (int bank = 0; bank < WavetableBanks::numBanks; ++bank)
        EXPECT_TRUE (WavetableBanks::isBankReady (bank)) << bank;
}
} // namespace
