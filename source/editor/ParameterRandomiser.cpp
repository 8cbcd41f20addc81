/*
 * Gives the processor's ranged parameters new normalised values according to a mode text.
 * randomizeParameters walks the processor's parameter list and skips some parameters by mode. It
 * hands each remaining identifier to randomizeParameterValue, which looks the parameter up in the
 * tree again, draws one random float, turns it into a value and sets it with the host notified.
 */
#include "editor/ParameterRandomiser.h"

#include <algorithm>

namespace tessavine
{
namespace
{
bool isKeptForSoundOnly (const juce::String& id)
{
    // Linear scan of the ten kept identifiers, with an exact, case-sensitive match.
    return std::any_of (soundOnlyKeptIds.begin(), soundOnlyKeptIds.end(),
                        [&] (const char* kept) { return id == kept; });
}

const RandomRange* findRandomRange (const juce::String& id)
{
    for (auto& range : randomRanges)
        if (id == range.parameterId)
            return &range;

    return nullptr;
}

void randomizeParameterValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                              bool gentle, juce::Random& random)
{
    auto* parameter = parameters.getParameter (id);

    // An identifier the tree does not know draws nothing from the generator.
    if (parameter == nullptr)
        return;

    const auto current = parameter->getValue();
    const auto r = random.nextFloat();
    float value;

    if (gentle)
    {
        // Example: current 0.5 and r 0.9 give 0.5 + 0.27 - 0.15 = 0.62. Near the ends the clamp
        // pins the value, so current 0.95 with r 0.9 gives 1.
        value = juce::jlimit (0.0f, 1.0f, current + (r * 0.3f - 0.15f));
    }
    else if (auto* range = findRandomRange (id))
    {
        // Example: filterCutoff with r 0.5 gives 0.15 + 0.5 * 0.7 = 0.5.
        value = range->min + r * (range->max - range->min);
    }
    else
    {
        value = r;
    }

    parameter->setValueNotifyingHost (value);
}
} // namespace

void randomizeParameters (juce::AudioProcessorValueTreeState& parameters, const juce::String& mode, juce::Random& random)
{
    const bool gentle = mode == "gentle";
    const bool soundOnly = mode == "soundOnly";

    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        // Parameters that are not ranged have no identifier to look up, so they are passed over.
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();

        if (soundOnly && isKeptForSoundOnly (id))
            continue;

        if (gentle && id.containsIgnoreCase ("bypass"))
            continue;

        randomizeParameterValue (parameters, id, gentle, random);
    }
}

} // namespace tessavine
