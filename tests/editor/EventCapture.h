#pragma once

#include "webview/WebBrowserComponent.h"

namespace tessavine::web { class WebBridgeCore; }

#include <memory>
#include <vector>

/**
    A web view for the relay tests, with what the relays sent to the page recorded in order.

    It is a real WebBrowserComponent whose bridge the test takes over (no view process is
    started): page events go in through the bridge as the frontend module's JSON messages, and
    events to the page are caught at the bridge's output.
*/
namespace tessavine::test
{
struct EmittedEvent
{
    juce::String eventId;
    juce::var object;
};

/** A view built from options, and the events it was asked to send to the page. */
class TestView
{
public:
    explicit TestView (const tessavine::web::WebBrowserComponent::Options& options);
    ~TestView();

    /** Delivers an event as the page's frontend module emits it. Returns false if the bridge
        did not take the message.
    */
    bool pageEmits (const juce::String& eventId, const juce::var& payload);

    /** The view's bridge, to play the page's coming and going. */
    tessavine::web::WebBridgeCore& bridge();

    /** Every event sent towards the page since the last clear. */
    std::vector<EmittedEvent> events;

private:
    std::unique_ptr<tessavine::web::WebBrowserComponent> view;
    tessavine::web::WebBridgeCore* core = nullptr;
};
} // namespace tessavine::test
