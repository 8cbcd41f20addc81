#include "EventCapture.h"

namespace relaytest
{
std::vector<EmittedEvent>& emittedEvents()
{
    static std::vector<EmittedEvent> events;
    return events;
}

tessavine::web::WebBrowserComponent* standInView()
{
    static char storage alignas (16) [16] {};
    return reinterpret_cast<tessavine::web::WebBrowserComponent*> (storage);
}
} // namespace relaytest

// Weak: the view's own definition takes precedence wherever it is linked in.
namespace tessavine::web
{
__attribute__ ((weak)) void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId,
                                                                              const juce::var& object)
{
    relaytest::emittedEvents().push_back ({ this, eventId, object });
}
} // namespace tessavine::web
