#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace tessavine
{
class TuningEngine;

/**
    One entry of the built-in tuning library.

    The cents hold the degrees of one period, ascending from 0, without the period;
    loading the entry appends the period and installs the list under the name.
*/
struct EmbeddedTuning
{
    const char* id;             /**< Identifier of the form category word, "/", short name, e.g. "edo/17". */
    const char* name;           /**< The scale name the entry installs. */
    const char* category;       /**< One of tuningCategoryNames. */
    std::vector<double> cents;  /**< Degrees of one period, 0 first, without the period. */
    double period;              /**< The period in cents. */

    /** Returns the entry as a cents list: its degrees followed by its period. */
    std::vector<double> getCentsList() const;
};

/** The five library categories, in the order the page lists them. */
inline constexpr std::array<const char*, 5> tuningCategoryNames
    { "Historical", "Just Intonation", "Equal Divisions", "Non-Octave", "World" };

/** Builds the process-wide library once; concurrent first callers wait for the one build.
    Every function below that reads the library calls it first. */
void ensureEmbeddedTuningsBuilt();

/** Returns the 24 built-in tunings in their fixed order. The list never changes once
    built, so it may be read from any thread without a lock. */
const std::vector<EmbeddedTuning>& getEmbeddedTunings();

/** Returns the entry whose identifier equals the text exactly (case-sensitive), or
    nullptr when none does. */
const EmbeddedTuning* findEmbeddedTuning (const juce::String& id);

/** Returns a new list of the five category names. */
juce::StringArray getTuningCategories();

/** Installs the entry with the given identifier as the engine's scale (with setScale,
    under the entry's name). Returns false, changing nothing, when no entry has that
    identifier or the entry has no degrees. */
bool loadEmbeddedTuning (TuningEngine& engine, const juce::String& id);
} // namespace tessavine
