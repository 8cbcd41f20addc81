#include "editor/PluginEditor.h"

// The processor's layer cannot name the editor, which builds on it: its createEditor() is
// defined here, above both, and compiled into everything that links the layers (a static
// processor library would otherwise miss it whenever the editor library came first).
juce::AudioProcessorEditor* tessavine::TessavineAudioProcessor::createEditor()
{
    return new TessavineAudioProcessorEditor (*this);
}
