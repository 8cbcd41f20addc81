#pragma once

#include "editor/webview/WebBridgeCore.h"
#include "editor/webview/ViewProcessConnection.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace tessavine::web
{

/**
    What stands behind a WebBrowserComponent: the bridge core, and the view process that shows
    the page in the component while it is showing.

    Another transport (the page server, a test) can take the bridge over with attachTransport();
    the view process is then never started and events go to that transport whether or not the
    component is showing.

    Diagnostics: while a test tool has set a file with setDiagnosticsFile(), a view made then
    appends one line per step to it and its page runs a small probe; otherwise nothing of it
    exists.
*/
class WebBrowserComponent::Impl : private juce::Timer
{
public:
    Impl (WebBrowserComponent& owner, const Options& options);
    ~Impl() override;

    /** The bridge core of this view. */
    WebBridgeCore& getBridge() noexcept { return bridge; }

    /** Hands the bridge to another transport: events go to the sink from now on, and the
        transport feeds the page's messages to getBridge(). Message thread.
    */
    void attachTransport (WebBridgeCore::EventSink sink);

    /** The URL the last goToURL() asked for. */
    const juce::String& getCurrentUrl() const noexcept { return currentUrl; }

    /** Whether the page at the resource root is showing (or another transport is attached). */
    bool canEmitEvents() const noexcept;

    /** The view process's id, or 0 when none runs. */
    int getViewProcessId() const noexcept;

    /** The short text shown in the component's area when the view process failed, or empty. */
    juce::String getFailureMessage() const;

    /** @internal */
    void goToURL (const juce::String& url);
    /** @internal */
    void emitEvent (const juce::Identifier& eventId, const juce::var& object);
    /** @internal */
    void updateShowing();
    /** @internal */
    void resized();

    /** Whether a URL may be shown: one under the resource root, or "about:blank". */
    static bool isAllowedUrl (const juce::String& url);

    /** The path a resource request of the full URI is served under: everything after the root's
        host ("/index.html?x=1" stays whole, so it matches nothing), or no value for a URI
        outside the root.
    */
    static std::optional<juce::String> resourcePathOf (const juce::String& uri);

    /** @internal The options' lifetime listeners. */
    const std::vector<WebViewLifetimeListener*> lifetimeListeners;

private:
    void timerCallback() override;
    void startView();
    void stopView (const juce::String& failure);
    void fail (const juce::String& message);
    void handleFrame (viewprotocol::Kind kind, const std::string& body);
    void answerResource (uint32_t requestId, const juce::String& uri);
    void log (const juce::String& line);
    void flushEvents();
    static std::string createEventsScript (const std::vector<ViewProcessConnection::PageEvent>&);
    static Options withDiagnostics (const Options&, Impl&);

    WebBrowserComponent& owner;
    juce::File diagnosticsFile;
    std::unique_ptr<juce::FileOutputStream> diagnosticsStream;
    WebBridgeCore bridge;
    bool externalTransport = false;
    bool keepPageLoaded;

    std::unique_ptr<ViewProcessConnection> view;
    std::unique_ptr<juce::XEmbedComponent> embed;
    juce::Label failureLabel;
    juce::String currentUrl, committedUrl;
    std::vector<ViewProcessConnection::PageEvent> pendingEvents;
    juce::String replaceKey;   // of the event being emitted by emitEvent(); empty for answers
    bool flushPending = false;
    bool showing = false, pageAtRoot = false, firstAnswerLogged = false;
    juce::uint32 shownAt = 0, viewStartedAt = 0;

    // A view process that shows no window by then is taken for one that cannot start.
    static constexpr juce::uint32 windowTimeoutMs = 10000;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace tessavine::web
