#pragma once

#include "common/Parameters.h"
#include "processor/PluginProcessor.h"
#include "synth/WavetableBanks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace tessavine;

using P = tessavine::Parameter;
using tessavine::parameterId;

/**
    A processor driven the way a host drives it: rate and block size announced, prepared, then
    processed block by block with MIDI, with helpers to set parameters by their real values.
*/
struct ProcessorRig
{
    explicit ProcessorRig (double sampleRate = 48000.0, int blockSize = 512, int channels = 2)
        : processor (std::make_unique<TessavineAudioProcessor>())
    {
        if (channels == 1)
        {
            auto layout = processor->getBusesLayout();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            EXPECT_TRUE (processor->setBusesLayout (layout));
        }

        processor->getRandom().setSeed (12345);
        prepare (sampleRate, blockSize);
    }

    void prepare (double sampleRate, int blockSize)
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    juce::RangedAudioParameter& parameter (const char* identifier) const
    {
        auto* p = processor->getParameterTree().getParameter (identifier);
        jassert (p != nullptr);
        return *p;
    }

    /** Sets a parameter to a real value through the host path (listeners included). */
    void set (const char* identifier, float value) const
    {
        auto& p = parameter (identifier);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float get (const char* identifier) const
    {
        return processor->getParameterTree().getRawParameterValue (identifier)->load();
    }

    /** Processes one block of numSamples with the given MIDI; returns the output. */
    juce::AudioBuffer<float> process (int numSamples, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), numSamples);
        processor->processBlock (buffer, midi);
        return buffer;
    }

    /** Processes totalSamples in blocks of blockSize, appending the output; MIDI events are
        given with positions in the whole render.
    */
    juce::AudioBuffer<float> render (int totalSamples, int blockSize, const juce::MidiBuffer& midi = {})
    {
        const auto channels = processor->getTotalNumOutputChannels();
        juce::AudioBuffer<float> output (channels, totalSamples);

        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const auto length = juce::jmin (blockSize, totalSamples - start);
            juce::MidiBuffer blockMidi;

            for (const auto m : midi)
                if (m.samplePosition >= start && m.samplePosition < start + length)
                    blockMidi.addEvent (m.getMessage(), m.samplePosition - start);

            auto block = process (length, blockMidi);

            for (int ch = 0; ch < channels; ++ch)
                output.copyFrom (ch, start, block, ch, 0, length);
        }

        return output;
    }

    static juce::MidiBuffer noteOn (int note, juce::uint8 velocity = 100, int position = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), position);
        return midi;
    }

    std::unique_ptr<TessavineAudioProcessor> processor;
};

/** Builds every wavetable bank once per test binary, for tests that select other banks. */
inline void buildAllBanks()
{
    static const bool built = []
    {
        WavetableBanks::prewarmAllBanks();
        return true;
    }();
    (void) built;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
