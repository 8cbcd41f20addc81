/*
 * Pairs each scale-changing engine call with bringing the enabled-degree tables to the engine's
 * new degree count. A failed load returns before the tables are touched.
 */
#include "tuning/Tuning.h"

#include "tuning/TuningLibrary.h"

namespace tessavine
{
Tuning::Tuning()
{
    // The temperament is set first so that the table below is built for that row's degree count.
    engine.setTemperament (defaultTemperamentIndex);
    enabledDegrees.rebuild (engine.getDegreeCount());
}

void Tuning::followDegreeCount()
{
    enabledDegrees.sync (engine.getDegreeCount());
}

void Tuning::applyScale (const std::vector<double>& centsList, const juce::String& name)
{
    engine.setScale (centsList, name);
    followDegreeCount();
}

void Tuning::applyTemperament (int index)
{
    engine.setTemperament (index);
    followDegreeCount();
}

bool Tuning::loadScalaFile (const juce::File& file)
{
    if (! engine.loadSclFile (file))
        return false;

    followDegreeCount();
    return true;
}

bool Tuning::loadKeyboardMapping (const juce::File& file)
{
    // A mapping keeps the degree count, so the tables need no follow-up.
    return engine.loadKbmFile (file);
}

bool Tuning::loadLibraryTuning (const juce::String& id)
{
    if (! loadEmbeddedTuning (engine, id))
        return false;

    followDegreeCount();
    return true;
}

void Tuning::resetEnabledDegrees()
{
    enabledDegrees.rebuild (engine.getDegreeCount());
}

void Tuning::restoreScale (const std::vector<double>& centsList, const juce::String& name)
{
    // restoreEnabledDegrees reads the engine's degree count, so it belongs after this call.
    engine.setScale (centsList, name);
}

void Tuning::restoreEnabledDegrees (const std::vector<bool>& flags)
{
    enabledDegrees.restore (flags, engine.getDegreeCount());
}
} // namespace tessavine
