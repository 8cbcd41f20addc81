#pragma once

#include "editor/webview/WebBrowserComponent.h"

#include <memory>
#include <vector>

/**
    A web view for the relay tests, with what the relays sent to the page recorded in order.

    Where the view's implementation is linked, this is a real WebBrowserComponent whose bridge
    is taken over by the test (no view process is started): page events go in through the
    bridge as the frontend module's JSON messages, and events to the page are caught at the
    bridge's output. Before that, EventCapture.cpp stands in for the view's emit call, and page
    events go straight to the listeners the options carry.
*/
namespace relaytest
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

    /** Delivers an event as the page's frontend module emits it. Returns false if no listener
        took it.
    */
    bool pageEmits (const juce::String& eventId, const juce::var& payload);

    /** Every event sent towards the page since the last clear. */
    std::vector<EmittedEvent> events;

private:
    struct Backend;
    std::unique_ptr<Backend> backend;
};
} // namespace relaytest
