/*
 * Keeps the diagnostics file and posts sizes as process-wide settings in function-local statics.
 * Each DiagnosticsLog copies both when it is constructed, so later changes to the settings leave
 * existing logs as they were. The log opens its stream on the first line written. withProbe adds
 * the natives and the probe script only when a file was set.
 */
#include "webview/WebViewDiagnostics.h"

#include <BridgeScripts.h>

namespace tessavine::web
{
namespace
{
juce::File& diagnosticsFileSetting()
{
    // A function-local static is created on first use, so the setting exists before any caller
    // reads or writes it.
    static juce::File file;
    return file;
}

juce::String& diagnosticsPostsSetting()
{
    static juce::String sizes;
    return sizes;
}
} // namespace

void setDiagnosticsFile (const juce::File& file)
{
    diagnosticsFileSetting() = file;
}

void setDiagnosticsPosts (const juce::String& sizes)
{
    diagnosticsPostsSetting() = sizes;
}

DiagnosticsLog::DiagnosticsLog() : file (diagnosticsFileSetting()), posts (diagnosticsPostsSetting()) {}

void DiagnosticsLog::log (const juce::String& line)
{
    if (! isOn())
        return;

    // Unbuffered, so that a reader sees each line at once; flush() would also fsync, which
    // cost more than the events being logged.
    if (stream == nullptr)
        stream = file.createOutputStream (0);

    // If the file could not be opened, the stream stays null and the next line tries again.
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
            // Answers with the first argument unchanged.
            done (args[0]);
        })
        .withNativeFunction ("__diagnostics_posts", [sizes = posts] (const juce::Array<juce::var>&, Completion done)
        {
            // The sizes are copied into the lambda now, so the answer is fixed when withProbe
            // runs.
            done (sizes);
        })
        .withUserScript (juce::String::fromUTF8 (BridgeScripts::diagnosticsprobe_js, BridgeScripts::diagnosticsprobe_jsSize));
}
} // namespace tessavine::web
