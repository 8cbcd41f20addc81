#pragma once

#include "tuning/EnabledDegreeTable.h"
#include "tuning/TuningAutomation.h"
#include "tuning/TuningEngine.h"

#include <vector>

namespace tessavine
{
/**
    The tuning of one instrument instance: the engine, the enabled-degree tables and the
    automation that reaches both, kept in step.

    A change of scale may change the number of degrees, and the enabled-degree tables must then
    follow; the operations below do both, so no caller has to remember it. Changes that keep the
    degree count (a tonic, one interval, the master tune) go to the engine itself.

    Threads: the operations are for the message thread and may wait for the engine's mutex and
    the tables' writer lock; the audio thread reaches the tuning through getAutomation(), which
    never waits, and reads the engine and the tables as they document.
*/
class Tuning
{
public:
    /** Starts on the default temperament with every degree enabled. */
    Tuning();

    //==============================================================================
    /** Installs a whole scale under a name (see TuningEngine::setScale); a new degree count
        enables every degree. */
    void applyScale (const std::vector<double>& centsList, const juce::String& name);

    /** Chooses a temperament row; a new degree count enables every degree. An index out of
        range changes nothing. */
    void applyTemperament (int index);

    /** Loads a Scala scale file; a new degree count enables every degree.
        @returns false, changing nothing, when the file does not read as a scale.
    */
    bool loadScalaFile (const juce::File& file);

    /** Loads a Scala keyboard-mapping file (the degrees stay as they are).
        @returns false, changing nothing, when the file does not read as a mapping.
    */
    bool loadKeyboardMapping (const juce::File& file);

    /** Installs the library tuning with the given identifier (see loadEmbeddedTuning); a new
        degree count enables every degree.
        @returns false, changing nothing, when there is no such tuning.
    */
    bool loadLibraryTuning (const juce::String& id);

    /** Enables every degree of the current scale. */
    void resetEnabledDegrees();

    //==============================================================================
    /** Installs a saved scale and leaves the enabled degrees as they are: a saved state brings
        its own flags (restoreEnabledDegrees), and a state without them keeps the current ones. */
    void restoreScale (const std::vector<double>& centsList, const juce::String& name);

    /** Publishes saved enabled-degree flags for the current scale's degree count. */
    void restoreEnabledDegrees (const std::vector<bool>& flags);

    //==============================================================================
    /** The frequencies and the scale; use the operations above for changes of scale. */
    TuningEngine& getEngine() noexcept                              { return engine; }
    const TuningEngine& getEngine() const noexcept                  { return engine; }

    /** Which degrees of the current scale chords may use. */
    EnabledDegreeTables& getEnabledDegrees() noexcept               { return enabledDegrees; }

    /** The host-automated tuning parameters' way in, for any thread. */
    TuningAutomation& getAutomation() noexcept                      { return automation; }

private:
    // Publishes a table of every degree when the engine's degree count changed.
    void followDegreeCount();

    TuningEngine engine;
    EnabledDegreeTables enabledDegrees;
    TuningAutomation automation { engine, enabledDegrees };
};
} // namespace tessavine
