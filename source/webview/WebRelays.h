#pragma once

#include "webview/WebBrowserComponent.h"

/**
    The native ends of the page's slider, combo-box and toggle states.

    A relay is added to a web view's options with withOptionsFrom(): it registers the listener
    for its page events ("__juce__slider" + name, "__juce__comboBox" + name or
    "__juce__toggle" + name), adds its name to the initialisation data the page's frontend
    module reads ("__juce__sliders", "__juce__comboBoxes", "__juce__toggles") and learns the
    view it emits to through the lifetime listener. The event payloads are those of the
    frontend module served at "/js/juce/index.js":

    - page to native: { eventType: "valueChanged", value }, "sliderDragStarted",
      "sliderDragEnded" and "requestInitialUpdate";
    - native to page: { eventType: "valueChanged", value } and
      { eventType: "propertiesChanged", ...properties }.

    A slider's value is the parameter's plain (scaled) value, a combo box's the normalised
    choice position index / (choices - 1), a toggle's a bool.

    Relays live on the message thread. A relay must outlive the view built from its options
    and every attachment that listens to it.
*/
namespace tessavine::web
{

/** What the three relays share: their event identifier, the options they add and the view
    they emit to.
*/
class WebRelay : public OptionsBuilder<WebBrowserComponent::Options>,
                 private WebViewLifetimeListener
{
public:
    ~WebRelay() override;

    /** The name the page asks for, normally the parameter identifier. */
    const juce::String& getName() const noexcept { return name; }

    /** The identifier of this relay's events in both directions. */
    const juce::Identifier& getEventId() const noexcept { return eventId; }

    /** Sends an event object to the page if a view built from this relay's options exists and
        shows the page; otherwise it is dropped (the page asks again when it loads).
    */
    void emitEvent (const juce::var& object);

    /** Adds the event listener, the initialisation data and the lifetime listener. */
    WebBrowserComponent::Options buildOptions (const WebBrowserComponent::Options& initialOptions) override;

protected:
    WebRelay (juce::StringRef relayName, juce::StringRef eventPrefix, juce::StringRef initialisationKey);

    /** Handles one event object that the page emitted for this relay. */
    virtual void handleEvent (const juce::var& event) = 0;

    /** Event types and property names of the frontend module's protocol. */
    struct Protocol
    {
        static inline const juce::Identifier eventType { "eventType" };
        static inline const juce::Identifier value { "value" };
        static constexpr const char* valueChanged = "valueChanged";
        static constexpr const char* propertiesChanged = "propertiesChanged";
        static constexpr const char* requestInitialUpdate = "requestInitialUpdate";
        static constexpr const char* sliderDragStarted = "sliderDragStarted";
        static constexpr const char* sliderDragEnded = "sliderDragEnded";
    };

    /** Sends { eventType: "valueChanged", value }. */
    void emitValueChanged (const juce::var& value);

    /** The page that emitted this relay's events has gone. */
    virtual void pageEnded() {}

private:
    void webViewConstructed (WebBrowserComponent*) override;
    void webViewDestructed (WebBrowserComponent*) override;
    void webViewPageEnded() override { pageEnded(); }

    juce::String name;
    juce::Identifier eventId;
    juce::String initialisationKey;
    WebBrowserComponent* browser = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WebRelay)
};

//==============================================================================
/** The native end of a page slider: a plain value with drag start and end. */
class WebSliderRelay final : public WebRelay
{
public:
    /** Told about the page's actions on the slider. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The page set a new plain value; read it with getValue(). */
        virtual void sliderValueChanged (WebSliderRelay*) = 0;
        /** The page started a drag (a gesture begins). */
        virtual void sliderDragStarted (WebSliderRelay*) = 0;
        /** The page ended a drag (the gesture ends). */
        virtual void sliderDragEnded (WebSliderRelay*) = 0;
        /** The page's slider state was made and wants its properties and value. */
        virtual void initialUpdateRequested (WebSliderRelay*) = 0;
        /** The page went away; a drag it started will never end from there. */
        virtual void sliderPageEnded (WebSliderRelay*) {}
    };

    /** Creates the relay the page reaches with getSliderState (name). */
    explicit WebSliderRelay (juce::StringRef name);

    /** Sets the plain value and sends it to the page. */
    void setValue (float newValue);

    /** The last plain value, set by the page or by setValue(). */
    float getValue() const noexcept { return value; }

    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

private:
    void handleEvent (const juce::var& event) override;
    void pageEnded() override;

    float value = 0.0f;
    juce::ListenerList<Listener> listeners;
};

//==============================================================================
/** The native end of a page on/off button. */
class WebToggleButtonRelay final : public WebRelay
{
public:
    /** Told about the page's actions on the button. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The page set a new state. */
        virtual void toggleStateChanged (bool newState) = 0;
        /** The page's toggle state was made and wants its properties and value. */
        virtual void initialUpdateRequested() = 0;
    };

    /** Creates the relay the page reaches with getToggleState (name). */
    explicit WebToggleButtonRelay (juce::StringRef name);

    /** Sets the state and sends it to the page. */
    void setToggleState (bool newState);

    /** The last state, set by the page or by setToggleState(). */
    bool getToggleState() const noexcept { return state; }

    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

private:
    void handleEvent (const juce::var& event) override;

    bool state = false;
    juce::ListenerList<Listener> listeners;
};

//==============================================================================
/** The native end of a page select list; its value is the normalised choice position. */
class WebComboBoxRelay final : public WebRelay
{
public:
    /** Told about the page's actions on the list. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The page picked a choice; newValue is index / (choices - 1). */
        virtual void valueChanged (float newValue) = 0;
        /** The page's combo-box state was made and wants its properties and value. */
        virtual void initialUpdateRequested() = 0;
    };

    /** Creates the relay the page reaches with getComboBoxState (name). */
    explicit WebComboBoxRelay (juce::StringRef name);

    /** Sets the normalised choice position and sends it to the page. */
    void setValue (float newValue);

    /** The last normalised choice position, set by the page or by setValue(). */
    float getValue() const noexcept { return value; }

    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

private:
    void handleEvent (const juce::var& event) override;

    float value = 0.0f;
    juce::ListenerList<Listener> listeners;
};

} // namespace tessavine::web
