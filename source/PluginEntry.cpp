#include "processor/PluginProcessor.h"

// The VST3 wrapper asks for one processor per plug-in instance through this factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tessavine::TessavineAudioProcessor();
}
