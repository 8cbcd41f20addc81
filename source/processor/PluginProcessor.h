#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The host-facing instrument: MIDI in, one stereo output bus "Output".

    One instance exists per plug-in instance; the VST3 wrapper creates it through
    createPluginFilter() and destroys it when the host releases the instance.
*/
class TessavineAudioProcessor : public juce::AudioProcessor
{
public:
    /** Builds the stereo output bus and the instrument's state. */
    TessavineAudioProcessor();
    ~TessavineAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavineAudioProcessor)
};
