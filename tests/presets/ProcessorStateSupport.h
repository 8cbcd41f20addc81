#pragma once

#include "common/Parameters.h"
#include "processor/PluginProcessor.h"
#include "tuning/TemperamentTable.h"

#include <initializer_list>
#include <vector>

using namespace tessavine;

using P = tessavine::Parameter;
using tessavine::parameterId;

namespace tessavine::test
{
/** A temperament row as the engine installs it: its degrees followed by its period. */
inline std::vector<double> rowWithPeriod (int index)
{
    const auto& row = temperamentPresets[(size_t) index];
    std::vector<double> cents (row.cents, row.cents + row.count);
    cents.push_back (row.period);
    return cents;
}

/** Sets a parameter to a value in its own range and unit, as a host would. */
inline void setPlain (TessavineAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Installs a scale of its own with a tonic and some degrees switched off, as the page's
    tuning natives do. */
inline void useScale (TessavineAudioProcessor& processor, const std::vector<double>& cents, const juce::String& name,
                      int tonic, std::initializer_list<int> disabledDegrees = {})
{
    processor.getTuning().applyScale (cents, name);
    processor.getTuning().getEngine().setTonic (tonic);

    for (auto degree : disabledDegrees)
        processor.getTuning().getEnabledDegrees().write (degree, false);
}
} // namespace tessavine::test
