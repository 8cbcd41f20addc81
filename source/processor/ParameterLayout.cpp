/*
 * Builds the host parameter layout from parameterTable, turning each spec into the JUCE parameter
 * class its kind names. Every identifier carries version hint 1.
 */
#include "common/Parameters.h"
#include "processor/PluginProcessor.h"

namespace tessavine
{
namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, 1 };
    const auto& r = spec.range;

    switch (spec.kind)
    {
        case ParameterKind::integer:
            // The float range ends are truncated to int, so an integer spec needs whole-number
            // start, end and default.
            return std::make_unique<juce::AudioParameterInt> (id, spec.name, (int) r.start, (int) r.end, (int) spec.defaultValue);

        case ParameterKind::choice:
        {
            juce::StringArray texts;

            for (int i = 0; i < spec.numChoices; ++i)
                texts.add (spec.choices[i]);

            return std::make_unique<juce::AudioParameterChoice> (id, spec.name, texts, (int) spec.defaultValue);
        }

        case ParameterKind::toggle:
            // The default is stored as a float, so anything above 0.5 (such as 1.0) starts the
            // toggle on.
            return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f);

        case ParameterKind::floating:
            // Floating specs leave the switch and are built after it.
            break;
    }

    // Only float parameters get the interval, skew and unit label from the spec.
    return std::make_unique<juce::AudioParameterFloat> (id, spec.name,
                                                        juce::NormalisableRange<float> { r.start, r.end, r.interval, r.skew },
                                                        spec.defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (spec.label));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TessavineAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Parameters are added in table order, which sets their host index order.
    for (const auto& spec : parameterTable)
        layout.add (makeParameter (spec));

    return layout;
}
} // namespace tessavine
