#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Range = juce::NormalisableRange<float>;

juce::ParameterID id (const char* identifier)
{
    return { identifier, 1 };
}

template <size_t N>
juce::StringArray choices (const std::array<const char*, N>& texts)
{
    juce::StringArray result;

    for (auto* text : texts)
        result.add (text);

    return result;
}

void addFloat (Layout& layout, const char* identifier, const char* name, Range range, float defaultValue,
               const char* label = nullptr)
{
    juce::AudioParameterFloatAttributes attributes;

    if (label != nullptr)
        attributes = attributes.withLabel (label);

    layout.add (std::make_unique<juce::AudioParameterFloat> (id (identifier), name, range, defaultValue, attributes));
}

void addChoice (Layout& layout, const char* identifier, const char* name, juce::StringArray texts, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (id (identifier), name, texts, defaultIndex));
}

void addBool (Layout& layout, const char* identifier, const char* name)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (id (identifier), name, false));
}

Range skewed (float start, float end, float interval, float skew)
{
    return { start, end, interval, skew };
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TessavineAudioProcessor::createParameterLayout()
{
    namespace Id = ParameterIds;
    namespace Choices = ParameterChoices;

    const Range unit { 0.0f, 1.0f, 0.01f };
    const Range fine { 0.0f, 1.0f, 0.001f };
    const Range bandGain { -12.0f, 12.0f, 0.1f };

    Layout layout;

    layout.add (std::make_unique<juce::AudioParameterInt> (id (Id::voiceCount), "Voice Count", 2, 12, 5));
    addFloat (layout, Id::complexity, "Complexity", unit, 0.5f);
    addChoice (layout, Id::keyRoot, "Key Root", choices (Choices::keyRoot), 0);
    addChoice (layout, Id::voicingMode, "Voicing Mode", choices (Choices::voicingMode), 0);

    addFloat (layout, Id::masterTune, "Master Tune", { 400.0f, 480.0f, 0.1f }, 440.0f, "Hz");
    addFloat (layout, Id::octaveStretch, "Octave Stretch", { 0.95f, 1.25f, 0.001f }, 1.0f);
    addFloat (layout, Id::pitchBendRange, "Pitch Bend Range", { 1.0f, 48.0f, 1.0f }, 2.0f, "st");
    addChoice (layout, Id::temperamentPreset, "Temperament", choices (Choices::temperament), 8);

    addFloat (layout, Id::stereoSpread, "Stereo Spread", unit, 0.5f);
    addFloat (layout, Id::spacing, "Spacing", unit, 0.0f);
    addFloat (layout, Id::inversion, "Inversion", unit, 0.3f);
    addFloat (layout, Id::timingRandom, "Timing Random", { 0.0f, 100.0f, 0.1f }, 10.0f, "ms");
    addFloat (layout, Id::detuneRandom, "Detune Random", { 0.0f, 50.0f, 0.1f }, 5.0f, "cents");

    addChoice (layout, Id::wavetableBank, "Wavetable A", choices (Choices::wavetable), 0);
    addFloat (layout, Id::wavetablePos, "Position A", unit, 0.5f);
    addChoice (layout, Id::wavetableBank2, "Wavetable B", choices (Choices::wavetable), 1);
    addFloat (layout, Id::wavetablePos2, "Position B", unit, 0.5f);
    addFloat (layout, Id::gainA, "Gain A", unit, 1.0f);
    addFloat (layout, Id::gainB, "Gain B", unit, 0.0f);

    addFloat (layout, Id::lfoRate, "LFO Rate A", skewed (0.01f, 20.0f, 0.01f, 0.3f), 0.5f, "Hz");
    addFloat (layout, Id::lfoRate2, "LFO Rate B", skewed (0.01f, 20.0f, 0.01f, 0.3f), 0.5f, "Hz");
    addFloat (layout, Id::lfoDepth, "LFO Depth A", unit, 0.25f);
    addFloat (layout, Id::lfoDepth2, "LFO Depth B", unit, 0.0f);

    addFloat (layout, Id::attackTime, "Attack", skewed (0.001f, 5.0f, 0.001f, 0.3f), 0.5f, "s");
    addFloat (layout, Id::releaseTime, "Release", skewed (0.01f, 10.0f, 0.01f, 0.4f), 2.0f, "s");
    addFloat (layout, Id::decayTime, "Decay", skewed (0.01f, 5.0f, 0.001f, 0.3f), 0.1f, "s");
    addFloat (layout, Id::sustainLevel, "Sustain", unit, 1.0f);

    addFloat (layout, Id::filterCutoff, "Filter Cutoff", skewed (20.0f, 20000.0f, 1.0f, 0.25f), 8000.0f, "Hz");
    addFloat (layout, Id::filterLfoDepth, "Filter LFO Depth", unit, 0.0f);
    addFloat (layout, Id::velocityToFilter, "Velocity to Filter", unit, 0.0f);
    addFloat (layout, Id::masterVolume, "Master Volume", { 0.0f, 1.26f, 0.01f }, 1.0f);

    addBool (layout, Id::chorusBypass, "Chorus Bypass");
    addFloat (layout, Id::chorusRate, "Chorus Rate", skewed (0.1f, 10.0f, 0.01f, 0.4f), 1.0f);
    addFloat (layout, Id::chorusDepth, "Chorus Depth", fine, 0.5f);
    addFloat (layout, Id::chorusMix, "Chorus Mix", fine, 0.0f);

    addBool (layout, Id::delayBypass, "Delay Bypass");
    addFloat (layout, Id::delayTime, "Delay Time", skewed (0.001f, 2.0f, 0.001f, 0.35f), 0.375f);
    addFloat (layout, Id::delayFeedback, "Delay Feedback", { 0.0f, 0.95f, 0.001f }, 0.3f);
    addChoice (layout, Id::delayMode, "Delay Mode", choices (Choices::delayMode), 0);
    addFloat (layout, Id::delayMix, "Delay Mix", fine, 0.0f);

    addBool (layout, Id::eqBypass, "EQ Bypass");
    addFloat (layout, Id::eqLowGain, "EQ Low Gain", bandGain, 0.0f);
    addFloat (layout, Id::eqMidGain, "EQ Mid Gain", bandGain, 0.0f);
    addFloat (layout, Id::eqMidFreq, "EQ Mid Freq", skewed (200.0f, 8000.0f, 0.1f, 0.35f), 1000.0f);
    addFloat (layout, Id::eqHighGain, "EQ High Gain", bandGain, 0.0f);

    addBool (layout, Id::reverbBypass, "Reverb Bypass");
    addFloat (layout, Id::reverbSize, "Reverb Size", fine, 0.5f);
    addFloat (layout, Id::reverbDamp, "Reverb Damping", fine, 0.5f);
    addFloat (layout, Id::reverbPredelay, "Reverb Pre-delay", skewed (0.0f, 200.0f, 0.1f, 0.5f), 20.0f);
    addFloat (layout, Id::reverbMix, "Reverb Mix", fine, 0.0f);

    return layout;
}
