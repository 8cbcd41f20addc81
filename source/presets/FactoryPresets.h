#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace tessavine
{
/**
    One of the instrument's built-in sounds.

    A factory preset names only the parameters it sets (as value texts in each
    parameter's own unit, or the choice index for choice parameters) plus the
    tuning the preset manager writes into the state it builds. Every parameter it
    does not name keeps its current value when the preset is loaded.
*/
struct FactoryPreset
{
    /** The preset's name; unique in the table. */
    const char* name = nullptr;

    /** One of the five categories of factoryPresetCategories (never "All"). */
    const char* category = nullptr;

    /** (parameter id, value text) pairs, applied in this order. */
    std::vector<std::pair<juce::String, juce::String>> parameterValues;

    /** Row of the temperament table; also the "tuning_temperamentPreset" choice. */
    int temperamentIndex = 0;

    /** Name the scale receives, one of the temperament choice texts. */
    juce::String scaleName;

    /** Pitch class of the tonic, 0 (C) to 11. */
    int tonic = 0;
};

/** The preset categories in display order. "All" names the whole list and is no preset's category. */
constexpr const char* factoryPresetCategories[] = { "All", "Ambient", "Cinematic", "Classic Pads", "Drones", "Experimental" };

/** The category of a user preset file that carries none. */
constexpr const char* userPresetCategory = "User";

/**
    Returns the twelve factory presets in their fixed order.

    The table is built once, on the first call from any thread, and lives until
    the process exits.
*/
const std::vector<FactoryPreset>& getFactoryPresets();
} // namespace tessavine
