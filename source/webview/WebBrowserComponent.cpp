#include "webview/WebBrowserComponent.h"
#include "webview/WebViewDiagnostics.h"

#include "common/TextBuilder.h"
#include "webview/NativeWindowState.h"
#include "webview/ViewProcessConnection.h"
#include "webview/WebBridgeCore.h"

#include <BridgeScripts.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace tessavine::web
{

using namespace viewprotocol;

//==============================================================================
/**
    What stands behind a WebBrowserComponent: the bridge core, and the view process that shows
    the page in the component while it is showing.

    Diagnostics (WebViewDiagnostics.h): while a test tool has set a file with
    setDiagnosticsFile(), a view made then appends one line per step to it and its page runs a
    small probe; otherwise they do nothing.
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

    /** @internal */
    void goToURL (const juce::String& url);
    /** @internal */
    void emitEvent (const juce::Identifier& eventId, const juce::var& object);
    /** @internal */
    void updateShowing();
    /** @internal */
    void resized();

    /** @internal The options' lifetime listeners. */
    const std::vector<WebViewLifetimeListener*> lifetimeListeners;

private:
    void timerCallback() override;
    void startView();
    void stopView (const juce::String& failure);
    void fail (const juce::String& message);
    void handleFrame (viewprotocol::Kind kind, const std::string& body);
    void answerResource (uint32_t requestId, std::string_view uri);
    void flushEvents();
    static std::string createEventsScript (const std::vector<ViewProcessConnection::PageEvent>&);

    WebBrowserComponent& owner;
    DiagnosticsLog diagnostics;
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
    juce::uint32 shownAt = 0, viewStartedAt = 0, viewLastRanAt = 0;
    juce::uint64 viewProcessorTicks = 0;

    // A view process that shows no window is taken for one that cannot start once it has not
    // run at all for a while (it waits for something that never comes), or in any case after
    // the longer limit. On a loaded machine WebKit may take far longer than a quiet one to
    // start; a view process that still runs is waited for.
    static constexpr juce::uint32 idleWithoutWindowMs = 10000, windowTimeoutMs = 120000;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

//==============================================================================
WebBrowserComponent::Impl::Impl (WebBrowserComponent& o, const Options& options)
    : lifetimeListeners (options.getLifetimeListeners()),
      owner (o),
      bridge (diagnostics.withProbe (options)),
      keepPageLoaded (options.keepsPageLoadedWhenBrowserIsHidden())
{
    failureLabel.setJustificationType (juce::Justification::centred);
    failureLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    owner.addChildComponent (failureLabel);

    bridge.setEventSink ([this] (const juce::String& eventId, const juce::String& payload)
    {
        if (view == nullptr)
            return;

        if (diagnostics.isOn())
        {
            if (eventId == "__juce__complete" && ! firstAnswerLogged)
            {
                firstAnswerLogged = true;
                diagnostics.log ("first-answer " + juce::String (juce::Time::getMillisecondCounter() - shownAt));
            }
            else if (! eventId.startsWith ("__juce__"))
            {
                diagnostics.log ("event " + eventId);
            }
        }

        // Events of one message-loop turn (the editor's two per tick, a burst of answers) go
        // to the view together.
        pendingEvents.push_back ({ eventId.toStdString(), payload.toStdString(), replaceKey.toStdString() });

        if (! flushPending)
        {
            flushPending = true;
            juce::MessageManager::callAsync ([this, weakAlive = std::weak_ptr<bool> (alive)]
            {
                if (! weakAlive.expired())
                    flushEvents();
            });
        }
    });

    // Hosts hide editors in more ways than the component callbacks report (a parent hidden,
    // a window minimised), so the showing state is also checked now and then.
    startTimer (250);
}

WebBrowserComponent::Impl::~Impl()
{
    *alive = false;
    stopTimer();
    stopView ({});
}

void WebBrowserComponent::Impl::flushEvents()
{
    flushPending = false;

    if (view != nullptr && ! pendingEvents.empty())
        view->sendEvents (pendingEvents);

    pendingEvents.clear();
}

std::string WebBrowserComponent::Impl::createEventsScript (const std::vector<ViewProcessConnection::PageEvent>& events)
{
    TextBuilder script;

    for (const auto& event : events)
        script << WebBridgeCore::createEmitScript (juce::String::fromUTF8 (event.eventId.data(), (int) event.eventId.size()),
                                                   juce::String::fromUTF8 (event.payloadJson.data(), (int) event.payloadJson.size()))
               << '\n';

    return script.toString().toStdString();
}

void WebBrowserComponent::Impl::attachTransport (WebBridgeCore::EventSink sink)
{
    externalTransport = true;
    stopView ({});
    bridge.setEventSink (std::move (sink));
}

bool WebBrowserComponent::Impl::canEmitEvents() const noexcept
{
    return externalTransport || (showing && view != nullptr && pageAtRoot);
}

int WebBrowserComponent::Impl::getViewProcessId() const noexcept
{
    return view != nullptr ? (int) view->getProcessId() : 0;
}

void WebBrowserComponent::Impl::goToURL (const juce::String& url)
{
    if (! isAllowedUrl (url.toStdString()))
        return;

    currentUrl = url;

    if (view != nullptr && showing)
        view->send (loadUrl, url.toStdString());
}

void WebBrowserComponent::Impl::emitEvent (const juce::Identifier& eventId, const juce::var& object)
{
    if (! canEmitEvents())
        return;

    // Each of these is the newest state of something (notes, a position, a control's value or
    // properties): a newer one of the same id and type replaces it while the page has not taken
    // it. Answers to the page's calls come another way and are all kept.
    replaceKey = eventId.toString() + "\n" + object.getProperty ("eventType", {}).toString();
    bridge.emitEvent (eventId, object);
    replaceKey = {};
}

void WebBrowserComponent::Impl::timerCallback()
{
    updateShowing();

    if (view != nullptr && embed == nullptr)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (const auto ticks = view->getProcessorTicks(); ticks != viewProcessorTicks)
        {
            viewProcessorTicks = ticks;
            viewLastRanAt = now;
        }

        if (now - viewLastRanAt > idleWithoutWindowMs || now - viewStartedAt > windowTimeoutMs)
            fail ("The editor page cannot be shown here.\nIts view program opened no window.");
    }
}

void WebBrowserComponent::Impl::fail (const juce::String& message)
{
    diagnostics.log ("failed " + message.replace ("\n", " "));
    stopView (message);
}

void WebBrowserComponent::Impl::updateShowing()
{
    const auto nowShowing = owner.isShowing() && isNativeWindowViewable (owner);

    if (nowShowing == showing || externalTransport)
        return;

    showing = nowShowing;

    if (showing)
    {
        shownAt = juce::Time::getMillisecondCounter();
        firstAnswerLogged = false;
        diagnostics.log ("shown");

        if (view == nullptr)
            startView();
        else if (currentUrl.isNotEmpty())
            view->send (loadUrl, currentUrl.toStdString());
    }
    else
    {
        diagnostics.log ("hidden");

        // The page is not kept while hidden: it starts afresh when shown again.
        if (view != nullptr && ! keepPageLoaded)
        {
            pageAtRoot = false;
            view->send (loadUrl, "about:blank");
        }
    }
}

void WebBrowserComponent::Impl::startView()
{
    juce::String error;
    std::weak_ptr<bool> weakAlive = alive;

    view = ViewProcessConnection::start (findViewProcessExecutable(),
        {
            [this, weakAlive] (Kind kind, const std::string& body)
            {
                if (! weakAlive.expired())
                    handleFrame (kind, body);
            },
            [this, weakAlive]
            {
                if (! weakAlive.expired())
                    stopView ("The editor page has stopped. Close and open the editor to show it again.");
            },
            createEventsScript
        },
        error);

    if (view == nullptr)
    {
        diagnostics.log ("failed " + error);
        stopView ("The editor page cannot be shown here.\n" + error);
        return;
    }

    failureLabel.setVisible (false);
    viewStartedAt = viewLastRanAt = juce::Time::getMillisecondCounter();
    viewProcessorTicks = 0;
    diagnostics.log ("started " + juce::String (view->getProcessId()));
    view->send (setBootstrapScript,
                bridge.createBootstrapScript (juce::String::fromUTF8 (BridgeScripts::batchedpost_js,
                                                                      BridgeScripts::batchedpost_jsSize))
                    .toStdString());

    if (currentUrl.isNotEmpty())
        view->send (loadUrl, currentUrl.toStdString());
}

void WebBrowserComponent::Impl::stopView (const juce::String& failure)
{
    const auto hadView = view != nullptr;

    if (embed != nullptr)
    {
        // The client window may already be gone with its process.
        ScopedXErrorTrap trap;
        embed->removeClient();
        embed.reset();
    }

    view.reset();
    pageAtRoot = false;
    committedUrl = {};

    if (hadView)
    {
        bridge.pageEnded();
        diagnostics.log ("ended");
    }

    // Kept as it is: a new view process starts only when the component is shown again, so a
    // view that cannot run is not restarted over and over.
    failureLabel.setText (failure, juce::dontSendNotification);
    failureLabel.setVisible (failure.isNotEmpty());
    resized();
}

void WebBrowserComponent::Impl::handleFrame (Kind kind, const std::string& body)
{
    switch (kind)
    {
        case windowCreated:
        {
            const auto windowId = (unsigned long) std::strtoull (body.c_str(), nullptr, 10);

            if (windowId == 0 || embed != nullptr)
                return;

            // Only the view process's own window is taken in, never another program's.
            if (getWindowProcessId (windowId) != std::optional<long> ((long) view->getProcessId()))
            {
                fail ("The editor page cannot be shown here.\nIts view program named a window that is not its own.");
                return;
            }

            ScopedXErrorTrap trap;
            embed = std::make_unique<juce::XEmbedComponent> (windowId, true, false);
            owner.addAndMakeVisible (*embed);
            resized();
            diagnostics.log ("window");
            return;
        }

        case resourceRequest:
        {
            if (body.size() < 4)
                return;

            answerResource (readU32 (body.data()), std::string_view (body).substr (4));
            return;
        }

        case pageCommitted:
        {
            committedUrl = juce::String::fromUTF8 (body.data(), (int) body.size());
            pageAtRoot = isUnderResourceRoot (body);
            pendingEvents.clear();
            view->dropWaitingEvents();
            bridge.pageLoadStarted();
            diagnostics.log ("committed " + committedUrl);
            return;
        }

        case pageFinished:
            diagnostics.log ("finished " + juce::String::fromUTF8 (body.data(), (int) body.size()));
            return;

        case pageChannelReady:
            if (body == "1")
                diagnostics.log ("page channel");
            return;

        case pageMessage:
            // Only the page at the resource root may talk to the instrument.
            if (pageAtRoot)
                bridge.handlePageMessage ({ body.data(), body.size() });
            return;

        default:
            return;
    }
}

void WebBrowserComponent::Impl::answerResource (uint32_t requestId, std::string_view uri)
{
    std::optional<Resource> resource;

    if (const auto path = resourcePathOf (uri))
        resource = bridge.getResource (juce::String::fromUTF8 (path->data(), (int) path->size()));

    std::string body;
    appendU32 (body, requestId);
    appendU32 (body, resource ? 200u : 404u);
    const auto mime = resource ? resource->mimeType.toStdString() : std::string();
    appendU32 (body, (uint32_t) mime.size());
    body += mime;

    if (resource)
        body.append (reinterpret_cast<const char*> (resource->data.data()), resource->data.size());

    if (view != nullptr)
        view->send (resourceAnswer, body);
}

void WebBrowserComponent::Impl::resized()
{
    const auto area = owner.getLocalBounds();

    if (embed != nullptr)
    {
        embed->setBounds (area);
        embed->updateEmbeddedBounds();
    }

    failureLabel.setBounds (area.reduced (20));
}

//==============================================================================
WebBrowserComponent::WebBrowserComponent (const Options& options)
    : impl (std::make_unique<Impl> (*this, options))
{
    setOpaque (false);

    for (auto* listener : options.getLifetimeListeners())
        listener->webViewConstructed (this);
}

WebBrowserComponent::~WebBrowserComponent()
{
    for (auto* listener : impl->lifetimeListeners)
        listener->webViewDestructed (this);

    impl.reset();
}

void WebBrowserComponent::goToURL (const juce::String& url)
{
    impl->goToURL (url);
}

void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object)
{
    impl->emitEvent (eventId, object);
}

juce::String WebBrowserComponent::getResourceProviderRoot()
{
    return juce::String (resourceRoot.data(), resourceRoot.size());
}

WebBridgeCore& WebBrowserComponent::attachTransport (WebBridgeCore::EventSink sink)
{
    impl->attachTransport (std::move (sink));
    return impl->getBridge();
}

bool WebBrowserComponent::canEmitEvents() const noexcept   { return impl->canEmitEvents(); }
juce::String WebBrowserComponent::getCurrentUrl() const    { return impl->getCurrentUrl(); }
int WebBrowserComponent::getViewProcessId() const noexcept { return impl->getViewProcessId(); }

void WebBrowserComponent::resized()                  { impl->resized(); }
void WebBrowserComponent::visibilityChanged()        { impl->updateShowing(); }
void WebBrowserComponent::parentHierarchyChanged()   { impl->updateShowing(); }

} // namespace tessavine::web
