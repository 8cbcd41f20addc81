// A tiny instrument that makes what a host delivers visible in its output, so the tests can
// check the test host itself: where notes land, when parameter changes take effect, and that
// the block size does not change the result.
//
//  - Channel 0: a sine at the twelve-tone equal-tempered frequency of the latest held key
//    (A4 = 440 Hz), amplitude 0.5, silent while no key is held; the phase runs on per sample.
//  - Channel 1: the "Level" parameter's value, plus 1.0 on the exact sample of every note-on.
//  - "Unsaved": a parameter the state leaves out on purpose, so that a roundtrip that sets it
//    must report a mismatch.
//  - State: the level as XML; anything else is ignored.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
class HostProbe final : public juce::AudioProcessor
{
public:
    HostProbe()
        : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter (level = new juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, "Level",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.25f));
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { "unsaved", 1 }, "Unsaved",
                                                     juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.5f));
    }

    void prepareToPlay (double rate, int) override
    {
        sampleRate = rate;
        heldKey = -1;
        phase = 0.0;
    }

    void releaseResources() override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
            && layouts.getMainInputChannelSet().isDisabled();
    }

    using AudioProcessor::processBlock;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        auto* tone = buffer.getWritePointer (0);
        auto* marks = buffer.getWritePointer (1);
        const auto value = level->get();
        auto events = midi.cbegin();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            marks[i] = value;

            for (; events != midi.cend() && (*events).samplePosition <= i; ++events)
            {
                const auto message = (*events).getMessage();

                if (message.isNoteOn())
                {
                    heldKey = message.getNoteNumber();
                    increment = juce::MathConstants<double>::twoPi
                              * 440.0 * std::pow (2.0, (heldKey - 69) / 12.0) / sampleRate;
                    marks[i] += 1.0f;
                }
                else if (message.isNoteOff() && message.getNoteNumber() == heldKey)
                {
                    heldKey = -1;
                }
            }

            tone[i] = heldKey >= 0 ? 0.5f * (float) std::sin (phase) : 0.0f;
            phase = std::fmod (phase + increment, juce::MathConstants<double>::twoPi);
        }

        midi.clear();
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    const juce::String getName() const override { return "TessavineHostProbe"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        juce::XmlElement state ("HostProbe");
        state.setAttribute ("level", (double) level->get());
        copyXmlToBinary (state, destData);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        if (auto state = getXmlFromBinary (data, sizeInBytes))
            if (state->hasTagName ("HostProbe"))
                *level = (float) juce::jlimit (0.0, 1.0, state->getDoubleAttribute ("level", 0.25));
    }

private:
    juce::AudioParameterFloat* level = nullptr;
    double sampleRate = 48000.0, phase = 0.0, increment = 0.0;
    int heldKey = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostProbe)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HostProbe();
}
