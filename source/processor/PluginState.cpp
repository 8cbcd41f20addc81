#include "processor/PluginProcessor.h"

// Saving and restoring the plug-in state lives apart from the audio road.
void TessavineAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void TessavineAudioProcessor::setStateInformation (const void*, int) {}
