#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/**
    The editor's web view with a native bridge: page resources served from memory, native
    functions the page can call, events in both directions and the initial data the page's
    frontend module reads at start.

    JUCE 7.0.5 has no such bridge, so this layer provides one with the member names and types of
    later JUCE versions; moving to those is a change of namespace. The page runs in a separate
    view process (GTK 3 + WebKitGTK) embedded into the editor, so the plug-in itself links no GTK
    or WebKit and loads in GTK 2 and GTK 3 hosts alike.

    Everything here runs on the message thread unless a member says otherwise.
*/
namespace tessavine::web
{
class WebBridgeCore;

class WebBrowserComponent;

/** Something that adds its own settings to a set of options, such as a parameter relay. */
template <typename OptionsType>
class OptionsBuilder
{
public:
    virtual ~OptionsBuilder() = default;

    /** Returns the given options with this builder's settings added. */
    virtual OptionsType buildOptions (const OptionsType& initialOptions) = 0;
};

/** Told when a web view made from options that named it is constructed and destroyed; relays
    use it to learn the view they emit their events to.
*/
class WebViewLifetimeListener
{
public:
    virtual ~WebViewLifetimeListener() = default;

    /** The view has been constructed from options that carried this listener. */
    virtual void webViewConstructed (WebBrowserComponent*) = 0;

    /** The view is about to be destroyed; emit nothing to it after this. */
    virtual void webViewDestructed (WebBrowserComponent*) = 0;

    /** The page the view showed has gone (another document replaced it, or its process
        ended): whatever it left unfinished, such as a drag, is over.
    */
    virtual void webViewPageEnded() {}
};

/** The embedded web view. */
class WebBrowserComponent : public juce::Component
{
public:
    /** One served page file: its exact bytes and MIME type. */
    struct Resource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };

    /** Answers a resource request for a path such as "/index.html", or no value (404). */
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String& path)>;

    /** Called exactly once with a native function's answer. May be called on any thread; the
        answer reaches the page from the message thread.
    */
    using NativeFunctionCompletion = std::function<void (juce::var)>;

    /** A function the page can call by name; the arguments arrive in an array. */
    using NativeFunction = std::function<void (const juce::Array<juce::var>&, NativeFunctionCompletion)>;

    /** Receives the payload of an event that the page emits. */
    using NativeEventListener = std::function<void (juce::var)>;

    /** The settings a web view is built from. Every setter returns a changed copy. */
    class Options
    {
    public:
        /** Keeps the page loaded while the view is hidden (by default it is dropped and
            loaded afresh when the view shows again).
        */
        [[nodiscard]] Options withKeepPageLoadedWhenBrowserIsHidden() const;

        /** Serves every request under getResourceProviderRoot() from the provider. */
        [[nodiscard]] Options withResourceProvider (ResourceProvider provider) const;

        /** Adds a native function the page can call by name. */
        [[nodiscard]] Options withNativeFunction (const juce::Identifier& name, NativeFunction function) const;

        /** Adds a listener for an event the page emits. */
        [[nodiscard]] Options withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const;

        /** Adds a value to an array of window.__JUCE__.initialisationData under name. */
        [[nodiscard]] Options withInitialisationData (const juce::String& name, const juce::var& value) const;

        /** Adds a script run in the page at document start, after the bridge is defined. */
        [[nodiscard]] Options withUserScript (juce::StringRef script) const;

        /** Adds a listener told when the view is constructed and destroyed. */
        [[nodiscard]] Options withWebViewLifetimeListener (WebViewLifetimeListener* listener) const;

        /** Returns the options as the builder extends them. */
        template <typename OptionsType>
        [[nodiscard]] Options withOptionsFrom (OptionsBuilder<OptionsType>& builder) const
        {
            return builder.buildOptions (*this);
        }

        //==============================================================================
        /** @internal */
        struct NamedFunction        { juce::Identifier name; NativeFunction function; };
        /** @internal */
        struct NamedListener        { juce::Identifier eventId; NativeEventListener listener; };
        /** @internal */
        struct NamedInitialisation  { juce::String name; juce::var value; };

        bool keepsPageLoadedWhenBrowserIsHidden() const noexcept                { return keepPageLoaded; }
        const ResourceProvider& getResourceProvider() const noexcept            { return resourceProvider; }
        const std::vector<NamedFunction>& getNativeFunctions() const noexcept   { return nativeFunctions; }
        const std::vector<NamedListener>& getEventListeners() const noexcept    { return eventListeners; }
        const std::vector<NamedInitialisation>& getInitialisationData() const noexcept { return initialisationData; }
        const juce::StringArray& getUserScripts() const noexcept                { return userScripts; }
        const std::vector<WebViewLifetimeListener*>& getLifetimeListeners() const noexcept { return lifetimeListeners; }

    private:
        bool keepPageLoaded = false;
        ResourceProvider resourceProvider;
        std::vector<NamedFunction> nativeFunctions;
        std::vector<NamedListener> eventListeners;
        std::vector<NamedInitialisation> initialisationData;
        juce::StringArray userScripts;
        std::vector<WebViewLifetimeListener*> lifetimeListeners;
    };

    /** Builds the view from options; the page is loaded only by goToURL(). Tells the options'
        lifetime listeners.
    */
    explicit WebBrowserComponent (const Options& options);

    /** Tells the lifetime listeners, then closes the page and its view process. */
    ~WebBrowserComponent() override;

    /** Loads a URL; only URLs under getResourceProviderRoot() and "about:blank" are allowed. */
    void goToURL (const juce::String& url);

    /** Sends an event to the page if the view is showing with the page loaded; otherwise the
        event is dropped. The object is sent as JSON text. Events are live state: while the page
        has not taken one, a newer event of the same id (and "eventType") replaces it.
    */
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object);

    /** The root URL the resource provider serves: "juce://juce.backend/". */
    static juce::String getResourceProviderRoot();

    /** @internal */
    void resized() override;
    /** @internal */
    void visibilityChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;

    /** Hands the bridge core to another transport (the page server, a test): from now on the
        view process is stopped and never started, events go to the sink whether or not the
        component is showing (an empty sink drops them), and the transport feeds the page's
        messages to the returned core. Message thread.
    */
    WebBridgeCore& attachTransport (std::function<void (const juce::String& eventId, const juce::String& payloadJson)> sink);

    /** Whether an event emitted now reaches a page: one at the resource root showing in the
        view, or another transport.
    */
    bool canEmitEvents() const noexcept;

    /** The URL the last allowed goToURL() asked for, or empty. */
    juce::String getCurrentUrl() const;

    /** The view process's id, or 0 when none runs. */
    int getViewProcessId() const noexcept;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponent)
};

/** For test tools: while a file is set, every web view made afterwards appends one line per step
    to it (view started, page committed, first answer, events sent, view ended), and its page
    runs a small probe that measures native round trips and counts the events it receives,
    through two natives of its own ("__diagnostics", "__diagnostics_ping"). With no file set,
    which is how the plug-in runs, none of it exists. An empty file turns it off. Message thread.
*/
void setDiagnosticsFile (const juce::File& file);

/** For test tools: the sizes, in bytes and separated by commas, of the texts the probe of every
    web view made afterwards posts to test the page channel ("" for none, as the plug-in runs):
    each padded call, then a call of its own, and first the posts of a page that replaced
    String.prototype.toWellFormed. Message thread.
*/
void setDiagnosticsPosts (const juce::String& sizes);

} // namespace tessavine::web
