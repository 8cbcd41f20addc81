#include "webview/WebBrowserComponent.h"
#include "processor/PluginProcessor.h"

// The VST3 wrapper asks for one processor per plug-in instance through this factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tessavine::TessavineAudioProcessor();
}

// A test host that loaded the plug-in into its own process turns the editor's diagnostics on
// through this (see web::setDiagnosticsFile) before it opens an editor; the plug-in itself never
// calls it. The path is absolute UTF-8; null or empty turns them off. Message thread.
extern "C" __attribute__ ((visibility ("default"))) void tessavineSetEditorDiagnosticsFile (const char* path)
{
    const auto text = juce::String::fromUTF8 (path != nullptr ? path : "");
    tessavine::web::setDiagnosticsFile (juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File());
}

// The same for the sizes of the probe's test posts (see web::setDiagnosticsPosts): decimal
// numbers separated by commas; null or empty for none. Message thread.
extern "C" __attribute__ ((visibility ("default"))) void tessavineSetEditorDiagnosticsPosts (const char* sizes)
{
    tessavine::web::setDiagnosticsPosts (juce::String::fromUTF8 (sizes != nullptr ? sizes : ""));
}
