#include "webview/WebViewDiagnostics.h"

#include <BridgeScripts.h>

namespace tessavine::web
{
namespace
{
juce::File& diagnosticsFileSetting()
{
    static juce::File file;
    return file;
}
} // namespace

void setDiagnosticsFile (const juce::File& file)
{
    diagnosticsFileSetting() = file;
}

DiagnosticsLog::DiagnosticsLog() : file (diagnosticsFileSetting()) {}

void DiagnosticsLog::log (const juce::String& line)
{
    if (! isOn())
        return;

    // Unbuffered, so that a reader sees each line at once; flush() would also fsync, which
    // cost more than the events being logged.
    if (stream == nullptr)
        stream = file.createOutputStream (0);

    if (stream != nullptr)
        *stream << juce::String (juce::Time::getMillisecondCounter()) + " " + line + "\n";
}

WebBrowserComponent::Options DiagnosticsLog::withProbe (const WebBrowserComponent::Options& options)
{
    if (! isOn())
        return options;

    using Completion = WebBrowserComponent::NativeFunctionCompletion;

    return options
        .withNativeFunction ("__diagnostics", [this] (const juce::Array<juce::var>& args, Completion done)
        {
            log ("page " + args[0].toString());
            done (true);
        })
        .withNativeFunction ("__diagnostics_ping", [] (const juce::Array<juce::var>& args, Completion done)
        {
            done (args[0]);
        })
        .withUserScript (juce::String::fromUTF8 (BridgeScripts::diagnosticsprobe_js, BridgeScripts::diagnosticsprobe_jsSize));
}
} // namespace tessavine::web
