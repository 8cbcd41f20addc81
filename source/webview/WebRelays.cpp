/*
 * Implements the native ends of page controls. The WebRelay base adds an event listener, an
 * initialisation entry and a lifetime listener to a view's options. It then holds the view it was
 * told about and emits to it. Each subclass reads the page's events, stores the value it carries,
 * and calls its listeners. Each setter stores a value and emits it back to the page.
 */
#include "webview/WebRelays.h"

#include <cmath>

namespace tessavine::web
{

namespace
{
juce::String getEventType (const juce::var& event)
{
    // An event without an eventType matches none of the protocol's names, so the handlers ignore
    // it.
    return event.getProperty ("eventType", {}).toString();
}

// The page's value as a finite number; anything else (missing, text, NaN) gives no value, so
// a malformed event changes nothing.
std::optional<float> getFiniteNumber (const juce::var& event)
{
    const auto v = event.getProperty ("value", {});

    // Bools are accepted too; true counts as 1.
    if (! (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()))
        return std::nullopt;

    const auto d = static_cast<double> (v);

    if (! std::isfinite (d))
        return std::nullopt;

    return static_cast<float> (d);
}
} // namespace

// The event identifier joins prefix and name. For example, "__juce__slider" and "gain" give
// "__juce__slidergain".
WebRelay::WebRelay (juce::StringRef relayName, juce::StringRef eventPrefix, juce::StringRef key)
    : name (relayName),
      eventId (juce::String (eventPrefix) + juce::String (relayName)),
      initialisationKey (key)
{
}

WebRelay::~WebRelay() = default;

WebBrowserComponent::Options WebRelay::buildOptions (const WebBrowserComponent::Options& initialOptions)
{
    // Adds three hooks to a copy of the options. Relays of one kind each add their own entry under
    // the same initialisation key. The listener lambda captures this.
    return initialOptions.withEventListener (eventId, [this] (juce::var event) { handleEvent (event); })
                         .withInitialisationData (initialisationKey, name)
                         .withWebViewLifetimeListener (this);
}

void WebRelay::emitEvent (const juce::var& object)
{
    // Before a view is constructed, or after it is destroyed, the event is dropped.
    if (browser != nullptr)
        browser->emitEventIfBrowserIsVisible (eventId, object);
}

void WebRelay::emitValueChanged (const juce::var& value)
{
    auto* object = new juce::DynamicObject();
    object->setProperty (Protocol::eventType, Protocol::valueChanged);
    object->setProperty (Protocol::value, value);
    emitEvent (juce::var (object));
}

void WebRelay::webViewConstructed (WebBrowserComponent* view)
{
    // The most recently constructed view is the one emitted to.
    browser = view;
}

void WebRelay::webViewDestructed (WebBrowserComponent* view)
{
    // Only the view held here clears the pointer. An older view destroyed after a newer one was
    // constructed leaves the newer one in place.
    if (browser == view)
        browser = nullptr;
}

//==============================================================================
WebSliderRelay::WebSliderRelay (juce::StringRef relayName)
    : WebRelay (relayName, "__juce__slider", "__juce__sliders")
{
}

void WebSliderRelay::setValue (float newValue)
{
    value = newValue;
    emitValueChanged (value);
}

void WebSliderRelay::handleEvent (const juce::var& event)
{
    const auto type = getEventType (event);

    if (type == Protocol::valueChanged)
    {
        if (const auto v = getFiniteNumber (event))
        {
            // The value is stored before the listeners run, so getValue() inside a listener
            // returns it. Unlike the combo box, it is not limited to a range.
            value = *v;
            listeners.call ([this] (Listener& l) { l.sliderValueChanged (this); });
        }
    }
    else if (type == Protocol::sliderDragStarted)
    {
        listeners.call ([this] (Listener& l) { l.sliderDragStarted (this); });
    }
    else if (type == Protocol::sliderDragEnded)
    {
        listeners.call ([this] (Listener& l) { l.sliderDragEnded (this); });
    }
    else if (type == Protocol::requestInitialUpdate)
    {
        listeners.call ([this] (Listener& l) { l.initialUpdateRequested (this); });
    }
}

void WebSliderRelay::pageEnded()
{
    // Lets listeners close a drag the vanished page can no longer end.
    listeners.call ([this] (Listener& l) { l.sliderPageEnded (this); });
}

//==============================================================================
WebToggleButtonRelay::WebToggleButtonRelay (juce::StringRef relayName)
    : WebRelay (relayName, "__juce__toggle", "__juce__toggles")
{
}

void WebToggleButtonRelay::setToggleState (bool newState)
{
    state = newState;
    emitValueChanged (state);
}

void WebToggleButtonRelay::handleEvent (const juce::var& event)
{
    const auto type = getEventType (event);

    if (type == Protocol::valueChanged)
    {
        if (const auto v = getFiniteNumber (event))
        {
            // Any non-zero number counts as on. For example, 2 and -1 both give true.
            state = *v != 0.0f;
            listeners.call ([this] (Listener& l) { l.toggleStateChanged (state); });
        }
    }
    else if (type == Protocol::requestInitialUpdate)
    {
        listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
    }
}

//==============================================================================
WebComboBoxRelay::WebComboBoxRelay (juce::StringRef relayName)
    : WebRelay (relayName, "__juce__comboBox", "__juce__comboBoxes")
{
}

void WebComboBoxRelay::setValue (float newValue)
{
    value = newValue;
    emitValueChanged (value);
}

void WebComboBoxRelay::handleEvent (const juce::var& event)
{
    const auto type = getEventType (event);

    if (type == Protocol::valueChanged)
    {
        if (const auto v = getFiniteNumber (event))
        {
            // Out-of-range positions are clamped: 1.3 becomes 1 and -0.2 becomes 0.
            value = juce::jlimit (0.0f, 1.0f, *v);
            listeners.call ([this] (Listener& l) { l.valueChanged (value); });
        }
    }
    else if (type == Protocol::requestInitialUpdate)
    {
        listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
    }
}

} // namespace tessavine::web
