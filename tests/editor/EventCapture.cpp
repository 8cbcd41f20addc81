/*
 * TestView owns a real WebBrowserComponent and replaces its transport with a lambda that parses
 * each outgoing payload into events. pageEmits wraps an id and payload as the frontend's JSON
 * message and feeds it to the bridge, so tests can drive both directions.
 */
#include "EventCapture.h"

#include "webview/WebBridgeCore.h"

namespace tessavine::test
{
using tessavine::web::WebBrowserComponent;

TestView::TestView (const WebBrowserComponent::Options& options)
    : view (std::make_unique<WebBrowserComponent> (options))
{
    // core points into the view's bridge and stays valid only while view lives; the lambda
    // captures this.
    core = &view->attachTransport ([this] (const juce::String& eventId, const juce::String& payloadJson)
    {
        events.push_back ({ eventId, juce::JSON::parse (payloadJson) });
    });
}

TestView::~TestView() = default;

tessavine::web::WebBridgeCore& TestView::bridge()
{
    return *core;
}

bool TestView::pageEmits (const juce::String& eventId, const juce::var& payload)
{
    // The var takes over the reference-counted object, so the raw new leaves nothing to free.
    auto* message = new juce::DynamicObject();
    message->setProperty ("eventId", eventId);
    message->setProperty ("payload", payload);
    return core->handlePageMessage (juce::JSON::toString (juce::var (message), true).toStdString());
}
} // namespace tessavine::test
