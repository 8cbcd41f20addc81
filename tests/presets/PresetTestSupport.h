/*
 * A fake JUCE processor for preset tests: it holds a parameter tree with five parameters of the
 * instrument's kinds (int, float, choice, skewed float, bool) and saves its state as that tree's
 * XML plus a fixed "tuningEngine" child. On restore it counts each call and keeps the parsed XML,
 * so tests can inspect what the preset manager passed in. The tree is only replaced when the root
 * tag is "Parameters", ignoring case; any other payload is recorded but leaves the parameters
 * unchanged.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/PresetFiles.h"

namespace tessavine::test
{
/**
    A small processor with a parameter tree of the instrument's kind and the plain
    state path (the tree as XML in a block). It records what the preset manager hands
    to setStateInformation.
*/
class FakeStateProcessor : public juce::AudioProcessor
{
public:
    // The tree has no undo manager and its root type is "Parameters", the same tag that
    // setStateInformation checks before replacing the state.
    FakeStateProcessor()
        : apvts (*this, nullptr, "Parameters", createLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Integer range 2 to 12 with a default of 5.
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "voiceCount", 1 }, "Voice Count", 2, 12, 5));
        // Snaps to steps of 0.01 and defaults to the middle of its range.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "complexity", 1 }, "Complexity",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f), 0.5f));
        // Eleven choices; the default index 8 is "Just Intonation", the same index
        // getStateInformation writes as the tuning preset.
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "tuning_temperamentPreset", 1 }, "Temperament",
                                                                  juce::StringArray { "Equal 12-TET", "Pythagorean", "Zarlino", "Meantone (1/4)",
                                                                                      "Werckmeister III", "Kirnberger III", "Vallotti", "Well Tempered",
                                                                                      "Just Intonation", "Bohlen-Pierce", "Custom" },
                                                                  8));
        // A skew of 0.25 crowds the low frequencies: normalised 0.5 maps to 20 + 19980 × 0.5⁴ =
        // 1268.75, which snaps to 1269 Hz with the interval of 1.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "filterCutoff", 1 }, "Filter Cutoff",
                                                                 juce::NormalisableRange<float> (20.0f, 20000.0f, 1.0f, 0.25f), 8000.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "delayBypass", 1 }, "Delay Bypass", false));
        return layout;
    }

    // Returns the plain value in the parameter's own unit, not the normalised 0–1 value.
    float value (const juce::String& id) const  { return apvts.getRawParameterValue (id)->load(); }

    void setValue (const juce::String& id, float plainValue)
    {
        auto* parameter = apvts.getParameter (id);
        // setValueNotifyingHost takes a normalised value, so the plain value is converted first;
        // for example, 1269 for filterCutoff becomes about 0.5.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& block) override
    {
        // copyState returns a separate tree, so adding the tuning child below never alters the
        // live parameter state.
        auto state = apvts.copyState();
        // The tuning child's values are fixed, so every saved block carries the same tuning data
        // whatever the parameters are.
        auto tuning = state.getOrCreateChildWithName ("tuningEngine", nullptr);
        tuning.setProperty ("intervals", "0.000000,1200.000000", nullptr);
        tuning.setProperty ("scaleName", "Fake", nullptr);
        tuning.setProperty ("tonic", 0, nullptr);
        tuning.setProperty ("preset", 8, nullptr);
        tuning.setProperty ("enabledIntervals", "1", nullptr);

        // copyXmlToBinary writes the header that getXmlFromBinary needs to read the block back.
        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, block);
    }

    void setStateInformation (const void* data, int size) override
    {
        // The count goes up before parsing, so blocks that fail to parse or are rejected are still
        // counted.
        ++restoreCount;
        // This is null when the block is not XML in JUCE's binary form; otherwise it keeps the
        // whole document, including the tuningEngine child, for inspection.
        lastRestoredState = getXmlFromBinary (data, size);

        // replaceState swaps in the whole tree, so the restored tree carries any child it held,
        // such as tuningEngine.
        if (lastRestoredState != nullptr && lastRestoredState->getTagName().equalsIgnoreCase ("Parameters"))
            apvts.replaceState (juce::ValueTree::fromXml (*lastRestoredState));
    }

    // The number of setStateInformation calls since construction.
    int restoreCount = 0;
    std::unique_ptr<juce::XmlElement> lastRestoredState;

    //==============================================================================
    const juce::String getName() const override                           { return "Fake"; }
    void prepareToPlay (double, int) override                             {}
    void releaseResources() override                                      {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override                          { return 0.0; }
    bool acceptsMidi() const override                                     { return true; }
    bool producesMidi() const override                                    { return false; }
    juce::AudioProcessorEditor* createEditor() override                   { return nullptr; }
    bool hasEditor() const override                                       { return false; }
    int getNumPrograms() override                                         { return 1; }
    int getCurrentProgram() override                                      { return 0; }
    void setCurrentProgram (int) override                                 {}
    const juce::String getProgramName (int) override                      { return {}; }
    void changeProgramName (int, const juce::String&) override            {}

    juce::AudioProcessorValueTreeState apvts;
};

} // namespace tessavine::test
