#pragma once

#include "editor/webview/WebBrowserComponent.h"

#include <vector>

/**
    What the relays sent towards a view, in order.

    The relays emit through WebBrowserComponent::emitEventIfBrowserIsVisible. This test binary
    does not link a view; EventCapture.cpp gives that member a weak definition that records the
    event instead, and the tests hand the relays a stand-in view pointer through the options'
    lifetime listeners.
*/
namespace relaytest
{
struct EmittedEvent
{
    tessavine::web::WebBrowserComponent* view;
    juce::Identifier eventId;
    juce::var object;
};

/** Every event emitted since the last clear. */
std::vector<EmittedEvent>& emittedEvents();

/** A pointer that stands for a constructed view; never dereferenced. */
tessavine::web::WebBrowserComponent* standInView();
} // namespace relaytest
