// The dice over many seeds: the bounds of "wild", the small steps of "gentle", the parameters
// each mode leaves alone, and the native's answers.

#include "NativeTestRig.h"

#include "editor/ParameterRandomiser.h"

#include <gtest/gtest.h>

#include <map>

namespace tessavine::test
{
namespace
{
using Values = std::map<juce::String, float>;

Values readValues (TessavineAudioProcessor& processor)
{
    Values values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

/** Where a normalised value lands once the parameter has snapped it to its grid; the snapping
    is monotonic, so bounds snapped the same way bound every snapped value.
*/
float snapped (juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised));
}

bool isKept (const juce::String& id)
{
    for (auto* kept : soundOnlyKeptIds)
        if (id == kept)
            return true;
    return false;
}

const RandomRange* rangeOf (const juce::String& id)
{
    for (auto& range : randomRanges)
        if (id == range.parameterId)
            return &range;
    return nullptr;
}

constexpr float epsilon = 1.0e-5f;
constexpr int numSeeds = 150;

class ParameterRandomiserTest : public ::testing::Test
{
protected:
    NativeRig rig;
    TessavineAudioProcessor& processor = *rig.processor;

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor.getParameterTree().getParameter (id);
    }
};

TEST_F (ParameterRandomiserTest, WildStaysInsideItsBoundsAndFlipsTheSwitches)
{
    std::map<juce::String, std::pair<int, int>> switchStates;

    for (int seed = 0; seed < numSeeds; ++seed)
    {
        juce::Random random (seed);
        randomizeParameters (processor.getParameterTree(), seed % 2 == 0 ? "wild" : "anything else", random);

        for (auto& [id, value] : readValues (processor))
        {
            auto& p = parameter (id);
            const auto* range = rangeOf (id);
            const auto low = range != nullptr ? snapped (p, range->min) : 0.0f;
            const auto high = range != nullptr ? snapped (p, range->max) : 1.0f;

            EXPECT_GE (value, low - epsilon) << id << " seed " << seed;
            EXPECT_LE (value, high + epsilon) << id << " seed " << seed;

            if (id.endsWith ("Bypass"))
                (value >= 0.5f ? switchStates[id].first : switchStates[id].second)++;
        }
    }

    ASSERT_EQ (switchStates.size(), 4u);
    for (auto& [id, counts] : switchStates)
    {
        EXPECT_GT (counts.first, 0) << id;
        EXPECT_GT (counts.second, 0) << id;
    }
}

TEST_F (ParameterRandomiserTest, GentleTakesSmallStepsAndLeavesTheSwitchesAlone)
{
    // Start from the ends as well as the defaults.
    parameter ("filterCutoff").setValueNotifyingHost (1.0f);
    parameter ("masterVolume").setValueNotifyingHost (0.0f);
    parameter ("delayBypass").setValueNotifyingHost (1.0f);

    for (int seed = 0; seed < numSeeds; ++seed)
    {
        const auto before = readValues (processor);
        juce::Random random (seed);
        randomizeParameters (processor.getParameterTree(), "gentle", random);
        const auto after = readValues (processor);

        for (auto& [id, value] : after)
        {
            const auto old = before.at (id);

            if (id.containsIgnoreCase ("bypass"))
            {
                EXPECT_EQ (value, old) << id;
                continue;
            }

            auto& p = parameter (id);
            EXPECT_GE (value, snapped (p, std::max (0.0f, old - 0.15f)) - epsilon) << id << " seed " << seed;
            EXPECT_LE (value, snapped (p, std::min (1.0f, old + 0.15f)) + epsilon) << id << " seed " << seed;
        }
    }

    // Master tune moves by at most 12 Hz (a range of 80 Hz).
    auto& tune = parameter ("tuning_masterTune");
    tune.setValueNotifyingHost (tune.convertTo0to1 (440.0f));
    juce::Random random (7);
    randomizeParameters (processor.getParameterTree(), "gentle", random);
    EXPECT_NEAR (tune.convertFrom0to1 (tune.getValue()), 440.0f, 12.0f + 0.01f);
}

TEST_F (ParameterRandomiserTest, SoundOnlyKeepsTheTuningChordAndLevelParameters)
{
    int moved = 0;

    for (int seed = 0; seed < 40; ++seed)
    {
        const auto before = readValues (processor);
        juce::Random random (seed);
        randomizeParameters (processor.getParameterTree(), "soundOnly", random);

        for (auto& [id, value] : readValues (processor))
        {
            if (isKept (id))
            {
                EXPECT_EQ (value, before.at (id)) << id;
            }
            else if (value != before.at (id))
            {
                ++moved;
            }
        }
    }

    EXPECT_GT (moved, 40 * 30);

    // "wild" and "gentle" do move the kept ones.
    for (auto* mode : { "wild", "gentle" })
    {
        std::map<juce::String, bool> changed;

        for (int seed = 0; seed < 40; ++seed)
        {
            const auto before = readValues (processor);
            juce::Random random (seed + 1000);
            randomizeParameters (processor.getParameterTree(), mode, random);

            for (auto* id : soundOnlyKeptIds)
                changed[id] = changed[id] || readValues (processor).at (id) != before.at (id);
        }

        for (auto* id : soundOnlyKeptIds)
            EXPECT_TRUE (changed[id]) << mode << " " << id;
    }
}

TEST_F (ParameterRandomiserTest, TheNativeAnswers)
{
    const auto before = readValues (processor);
    EXPECT_EQ (rig.call ("randomizeParameters"), juce::var (false));
    EXPECT_EQ (readValues (processor), before);

    EXPECT_EQ (rig.call ("randomizeParameters", "[42]"), juce::var (true));
    EXPECT_NE (readValues (processor), before);

    // A randomised temperament reaches the tuning engine through the parameter listener.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (rig.call ("randomizeParameters", "[\"wild\", \"extra\"]"), juce::var (true));
        auto& temperament = parameter ("tuning_temperamentPreset");
        const auto index = juce::roundToInt (temperament.convertFrom0to1 (temperament.getValue()));
        if (index != 10)
        {
            EXPECT_EQ (processor.getTuning().getEngine().getTemperamentIndex(), index);
        }
    }
}

} // namespace
} // namespace tessavine::test
