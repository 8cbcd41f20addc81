/*
 * Checks the factory preset table as a fixed piece of data: the twelve entries, their order,
 * names, categories, temperaments and value counts, and that the table is built once per process.
 * It also checks that each preset's values name known parameters once each, are plain numeric
 * text, and never touch the tuning, master-tune, bend-range or mid-band EQ parameters. A category
 * list starting with "All" and the separate user category close the checks.
 */
#include "presets/FactoryPresets.h"
#include "common/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace tessavine;

using P = tessavine::Parameter;
using tessavine::parameterId;

namespace
{
TEST (FactoryPresets, TableHoldsTheTwelveEntriesInOrder)
{
    // The value counts pin each preset's list length, so an added or dropped line in the table
    // fails here first.
    struct Expected { const char* name; const char* category; int temperament; const char* scaleName; size_t numValues; };
    const Expected expected[] = {
        { "Init", "Classic Pads", 8, "Just Intonation", 0 },
        { "Deep Space", "Ambient", 8, "Just Intonation", 31 },
        { "Film Score", "Cinematic", 8, "Just Intonation", 34 },
        { "Ancient Drone", "Drones", 8, "Just Intonation", 30 },
        { "Pythagorean Fifths", "Classic Pads", 1, "Pythagorean", 24 },
        { "Glass Bells", "Classic Pads", 8, "Just Intonation", 31 },
        { "Microtonal Explorer", "Experimental", 9, "Bohlen-Pierce", 34 },
        { "Crystal Cave", "Ambient", 8, "Just Intonation", 32 },
        { "Cinematic Tension", "Cinematic", 8, "Just Intonation", 36 },
        { "Sacred Geometry", "Drones", 8, "Just Intonation", 29 },
        { "Warm Analog", "Classic Pads", 8, "Just Intonation", 28 },
        { "Whisper Texture", "Experimental", 2, "Zarlino", 33 },
    };

    const auto& presets = getFactoryPresets();
    ASSERT_EQ (presets.size(), std::size (expected));
    // Comparing addresses shows getFactoryPresets hands back one table for the process rather than
    // building a new one on each call.
    EXPECT_EQ (&presets, &getFactoryPresets()) << "one table for the process";

    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_STREQ (presets[i].name, expected[i].name);
        EXPECT_STREQ (presets[i].category, expected[i].category);
        EXPECT_EQ (presets[i].temperamentIndex, expected[i].temperament);
        EXPECT_EQ (presets[i].scaleName, expected[i].scaleName);
        // The scale name must equal the temperament choice text at the preset's index. For
        // example, index 8 must read "Just Intonation", so the table and the choice list cannot
        // drift apart.
        EXPECT_EQ (presets[i].scaleName, tessavine::ParameterChoices::temperament[(size_t) presets[i].temperamentIndex]);
        EXPECT_EQ (presets[i].tonic, 0);
        EXPECT_EQ (presets[i].parameterValues.size(), expected[i].numValues);
    }
}

TEST (FactoryPresets, ValuesNameKnownParametersOnceEachAndNeverTheTuning)
{
    const std::set<juce::String> known (tessavine::parameterIds.begin(), tessavine::parameterIds.end());
    const std::set<juce::String> neverSet { parameterId (P::keyRoot), parameterId (P::masterTune), parameterId (P::octaveStretch),
                                            parameterId (P::pitchBendRange), parameterId (P::temperamentPreset),
                                            parameterId (P::eqMidGain), parameterId (P::eqMidFreq) };
    // Skipping the first entry leaves out "All", which is a filter and not a category any preset
    // may carry.
    const std::set<juce::String> categories (std::begin (factoryPresetCategories) + 1, std::end (factoryPresetCategories));

    for (const auto& preset : getFactoryPresets())
    {
        SCOPED_TRACE (preset.name);
        EXPECT_EQ (categories.count (preset.category), (size_t) 1);
        std::set<juce::String> seen;

        for (const auto& [id, value] : preset.parameterValues)
        {
            EXPECT_EQ (known.count (id), (size_t) 1) << id;
            EXPECT_EQ (neverSet.count (id), (size_t) 0) << id;
            EXPECT_TRUE (seen.insert (id).second) << id << " twice";
            // Only digits, minus and dot are allowed, so each value reads back through
            // getDoubleValue with no units or exponent.
            EXPECT_TRUE (value.containsOnly ("-0123456789.")) << id << " = " << value;

            // Every bypass parameter a preset lists must be "0", so a factory preset never
            // switches an effect off.
            if (id.endsWith ("Bypass"))
            {
                EXPECT_EQ (value, "0") << id;
            }
        }
    }

    // Spot checks against the table's text.
    const auto& deepSpace = getFactoryPresets()[1].parameterValues;
    EXPECT_EQ (deepSpace.front(), std::make_pair (juce::String ("voiceCount"), juce::String ("8")));
    EXPECT_EQ (deepSpace.back(), std::make_pair (juce::String ("masterVolume"), juce::String ("0.85")));
    const auto& filmScore = getFactoryPresets()[2].parameterValues;
    // Index 32 is the second-to-last of Film Score's 34 values, so this checks the table's order
    // as well as its content.
    EXPECT_EQ (filmScore[32], std::make_pair (juce::String ("eqHighGain"), juce::String ("-1.5")));
    const auto& microtonal = getFactoryPresets()[6].parameterValues;
    EXPECT_EQ (microtonal[27], std::make_pair (juce::String ("delayTime"), juce::String ("0.333")));
}

TEST (FactoryPresets, CategoriesBeginWithAll)
{
    const std::vector<juce::String> categories (std::begin (factoryPresetCategories), std::end (factoryPresetCategories));
    EXPECT_EQ (categories, (std::vector<juce::String> { "All", "Ambient", "Cinematic", "Classic Pads", "Drones", "Experimental" }));
    EXPECT_STREQ (userPresetCategory, "User");
}
} // namespace
