#pragma once

#include "webview/WebBrowserComponent.h"

#include <memory>

namespace tessavine::web
{
/**
    A web view's diagnostics for the test tools: the log file that setDiagnosticsFile() had set
    when the view was made, one line per step, and the probe its page runs. With no file set,
    which is how the plug-in runs, it does nothing. Message thread.
*/
class DiagnosticsLog
{
public:
    /** Takes the file set now; with none, the log stays off. */
    DiagnosticsLog();

    /** Whether a file was set when this was made. */
    bool isOn() const noexcept   { return file != juce::File(); }

    /** Appends a line, stamped with the millisecond counter; nothing when off. */
    void log (const juce::String& line);

    /** The options with the page's probe and its natives ("__diagnostics" writes a line
        here, "__diagnostics_ping" answers with what it was given, "__diagnostics_posts" with
        the sizes setDiagnosticsPosts() had set) when on; the options as they are when off. The
        natives refer to this log, which must outlive the bridge built from them.
    */
    WebBrowserComponent::Options withProbe (const WebBrowserComponent::Options& options);

private:
    juce::File file;
    juce::String posts;
    std::unique_ptr<juce::FileOutputStream> stream;
};
} // namespace tessavine::web
