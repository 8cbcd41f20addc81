#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "presets/PresetManager.h"
#include "processor/AllocationFreeSynthesiser.h"
#include "processor/ActiveNotes.h"
#include "common/Parameters.h"
#include "effects/SignalChain.h"
#include "tuning/Tuning.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <future>
#include <vector>

namespace tessavine
{
class WavetableVoice;

/**
    The host-facing instrument: MIDI in, one stereo output bus "Output".

    One instance exists per plug-in instance; the VST3 wrapper creates it through
    createPluginFilter() and destroys it when the host releases the instance. It owns the preset
    manager, the synthesiser with one sound and eight voices, the tuning engine, the filter, the
    chorus, the delay, equaliser and reverb stages, the random generator the voices share, the
    50 parameters and the enabled-degree tables.

    Threads: the host's audio thread runs processBlock(); the message thread runs construction,
    the editor, the presets and usually the state calls. The four "tuning_" parameters reach the
    tuning engine through parameterChanged(), on whichever thread changed them (the audio thread
    when the host automates them).
*/
class TessavineAudioProcessor : public juce::AudioProcessor,
                                public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Voices of the synthesiser. */
    static constexpr int numVoices = 8;

    /** Builds the bus, the parameters, the voices and the first enabled-degree table, with
        temperament "Just Intonation" selected.
    */
    TessavineAudioProcessor();

    /** Waits for the background bank generation if it still runs. */
    ~TessavineAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    /** Prepares the voices and every stage for the rate and the largest block; the first call
        also starts the background generation of all wavetable banks, beginning with the two
        that "Wavetable A" and "Wavetable B" select. When the host renders offline
        (isNonRealtime()), the voices' random generator restarts from a fixed seed, so that
        offline renders repeat exactly; the same happens, with the position LFOs restarting
        at phase 0, at the first offline block after real-time ones. May come again at any time with a new rate or block
        size. A call with a rate or block size of 0 or less only starts the bank generation and
        leaves the previous preparation as it was.
    */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Does nothing: everything stays prepared. */
    void releaseResources() override;

    /** Accepts a mono or stereo main output and no input. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using AudioProcessor::processBlock;

    /** Turns the block's MIDI into audio: voices, filter, chorus, delay, equaliser, reverb and
        master gain, after installing any tuning change an earlier block had to leave. In real
        time it never waits, locks (except the synthesiser's own lock while
        it renders) or allocates: a voice keeps its wavetable bank until the selected one is
        built, and the selected one moves to the front of the background build. Offline
        (isNonRealtime()) it first waits for the selected banks, building them if need be, so
        that every sample has the sound that is set. Blocks longer than the prepared size are
        processed in pieces of at most that size; before the first valid prepareToPlay() the
        output is silence.
    */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** 2.5 seconds, whatever the release and reverb settings. */
    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    //==============================================================================
    /** The web-view editor. Defined above the layers (EditorEntry.cpp), since the editor
        builds on the processor and the processor never names it. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    /** One program: any index is accepted and changes nothing. */
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Applies a change of one of the four "tuning_" parameters to the tuning engine (value in
        Hz, factor, semitones or the temperament index); other identifiers are ignored. A
        temperament change rebuilds the enabled-degree table when the degree count changed.
        Never waits: what another thread's lock holds up is installed at the next block.
    */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The 50 host parameters in host order; see parameterTable. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    /** Preset list, loading and saving. Message thread. */
    PresetManager& getPresetManager() noexcept                  { return presetManager; }

    /** The 50 parameters and their tree (state type "Parameters"). */
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return apvts; }

    /** The tuning engine and the enabled-degree tables; the "tuning_" parameters reach them
        through parameterChanged(), everything else through Tuning's operations.
    */
    Tuning& getTuning() noexcept                                { return tuning; }

    /** The LFO-modulated wavetable positions of oscillators A and B (0..1) of the latest
        block, for the editor's display. Written by the audio thread, read from any thread.
    */
    float getWavetablePositionA() const noexcept    { return wavetablePositionA.load (std::memory_order_relaxed); }
    float getWavetablePositionB() const noexcept    { return wavetablePositionB.load (std::memory_order_relaxed); }

    //==============================================================================
    /** The sounding note layers, for the editor: voices by index, within a voice the chord
        slots in order, within a slot the base, octave-up and octave-down layer, each when its
        weight is above 0.01. Message thread; reads fields the audio thread keeps writing, so
        a snapshot may combine values of consecutive blocks.
    */
    std::vector<ActiveNote> collectActiveVoiceLevels() const;

    /** Voice i (0..numVoices-1) of the synthesiser. */
    WavetableVoice* getVoice (int index) const noexcept;

    //==============================================================================
    /** The signal chain after the voices (read-only, for tests and diagnostics; read it only
        while no block is being processed). */
    const SignalChain& getSignalChain() const noexcept         { return signalChain; }

    /** The largest block the last valid prepareToPlay() set up; 0 until then. */
    int getPreparedBlockSize() const noexcept                   { return preparedBlockSize; }

    /** The generator all voices draw from; tests seed it to render reproducibly. Audio thread
        only while processing.
    */
    juce::Random& getRandom() noexcept                          { return random; }

private:
    using BlockParameters = ParameterValues;

    void renderPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void prepareSelectedBanks (const BlockParameters& p) noexcept;
    void setUpVoices (const BlockParameters& p, const SignalChain::LfoStart& lfos) noexcept;
    void fetchParameterPointers();

    //==============================================================================
    // Members in construction order.

    // Preset list, loading and saving. Message thread.
    PresetManager presetManager;

    // The voices; the sound and the eight voices are added by the constructor.
    AllocationFreeSynthesiser synth;

    // The engine, the enabled-degree tables and their automation.
    Tuning tuning;

    SignalChain signalChain;
    juce::Random random;

    // The 50 parameters and their tree.
    juce::AudioProcessorValueTreeState apvts;

    std::future<void> bankGenerationTask;

    // Every parameter's value cell, in host order; fixed after construction.
    ParameterCells parameterCells {};

    // The displayed wavetable positions (see getWavetablePositionA()).
    std::atomic<float> wavetablePositionA { 0.5f }, wavetablePositionB { 0.5f };

    // Fixed after construction: the voices the synthesiser owns, reached without its lock.
    std::array<WavetableVoice*, numVoices> voices {};

    // What the last valid prepareToPlay() set up; 0 until then.
    int preparedBlockSize = 0;

    // Whether the last prepareToPlay() or block was an offline one (audio thread).
    bool renderingOffline = false;

    // The bank indices last moved to the front of the background build (audio thread).
    int requestedBankA = -1, requestedBankB = -1;

    // The MIDI of one piece of a long host block; its storage is reserved by prepareToPlay().
    juce::MidiBuffer pieceMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavineAudioProcessor)
};
} // namespace tessavine
