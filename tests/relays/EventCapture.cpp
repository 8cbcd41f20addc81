#include "EventCapture.h"

#include <algorithm>

#if __has_include("editor/webview/WebBrowserImpl.h")
 #include "editor/webview/WebBrowserImpl.h"
 #define RELAYTEST_REAL_VIEW 1
#else
 #define RELAYTEST_REAL_VIEW 0
#endif

namespace relaytest
{
using tessavine::web::WebBrowserComponent;

#if RELAYTEST_REAL_VIEW

struct TestView::Backend
{
    std::unique_ptr<WebBrowserComponent> view;
};

TestView::TestView (const WebBrowserComponent::Options& options)
    : backend (std::make_unique<Backend>())
{
    backend->view = std::make_unique<WebBrowserComponent> (options);
    // The lambda captures `this`. The component that stores it is owned through `backend`, so it
    // is destroyed together with the `TestView`.
    backend->view->getImpl().attachTransport ([this] (const juce::String& eventId, const juce::String& payloadJson)
    {
        // Outgoing payloads arrive as JSON text and are parsed back into a `var`, so tests compare
        // objects in the same form in both builds.
        events.push_back ({ eventId, juce::JSON::parse (payloadJson) });
    });
}

TestView::~TestView() = default;

bool TestView::pageEmits (const juce::String& eventId, const juce::var& payload)
{
    // The `DynamicObject` is reference-counted, and the `juce::var` built from it below takes
    // ownership, so no explicit delete is needed.
    auto* message = new juce::DynamicObject();
    message->setProperty ("eventId", eventId);
    message->setProperty ("payload", payload);
    return backend->view->getImpl().getBridge().handlePageMessage (juce::JSON::toString (juce::var (message), true));
}

#else

// Stands for the view until its implementation is linked: the relays' emit call lands here.
std::vector<std::pair<const WebBrowserComponent*, TestView*>>& liveViews()
{
    static std::vector<std::pair<const WebBrowserComponent*, TestView*>> views;
    return views;
}

struct TestView::Backend
{
    WebBrowserComponent::Options options;
    // Only the address of these bytes is used: it gives each `TestView` a distinct pointer that
    // stays fixed while the `Backend` lives. The shown code only passes it to listeners and
    // compares it.
    alignas (16) char identity[16] {};

    WebBrowserComponent* asView() { return reinterpret_cast<WebBrowserComponent*> (identity); }
};

TestView::TestView (const WebBrowserComponent::Options& options)
    : backend (std::make_unique<Backend>())
{
    backend->options = options;
    // Registration comes before the constructed notification, so an emit made from inside
    // `webViewConstructed` already finds this view.
    liveViews().push_back ({ backend->asView(), this });
    for (auto* listener : options.getLifetimeListeners())
        listener->webViewConstructed (backend->asView());
}

TestView::~TestView()
{
    // Listeners hear of the destruction while the view is still registered, the reverse of the
    // order in the constructor.
    for (auto* listener : backend->options.getLifetimeListeners())
        listener->webViewDestructed (backend->asView());
    auto& views = liveViews();
    // Entries are matched by `TestView` pointer, so only this object's entry is removed and other
    // live views keep theirs.
    views.erase (std::remove_if (views.begin(), views.end(), [this] (const auto& v) { return v.second == this; }), views.end());
}

bool TestView::pageEmits (const juce::String& eventId, const juce::var& payload)
{
    // The frontend module's messages travel as JSON text.
    const auto delivered = juce::JSON::parse (juce::JSON::toString (payload, true));
    bool taken = false;

    // Every listener whose id matches is called, not just the first; `taken` ends true if at least
    // one matched.
    for (const auto& l : backend->options.getEventListeners())
    {
        if (l.eventId.toString() == eventId)
        {
            l.listener (delivered);
            taken = true;
        }
    }

    return taken;
}

#endif
} // namespace relaytest

#if ! RELAYTEST_REAL_VIEW
namespace tessavine::web
{
// Weak, so that the view's own definition wins wherever it is linked in.
__attribute__ ((weak)) void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId,
                                                                              const juce::var& object)
{
    // A linear search over the live views: an emit on a component that no `TestView` registered is
    // silently dropped.
    for (const auto& [view, testView] : relaytest::liveViews())
        if (view == this)
            testView->events.push_back ({ eventId.toString(), juce::JSON::parse (juce::JSON::toString (object, true)) });
}
} // namespace tessavine::web
#endif
