/*
 * Builds web view options in a value style: each with-method copies the current options, changes
 * one field of the copy and returns it, so the options it was called on stay as they were and
 * calls can be chained.
 */
#include "webview/WebBrowserComponent.h"

namespace tessavine::web
{

using Options = WebBrowserComponent::Options;

Options Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto copy = *this;
    copy.keepPageLoaded = true;
    return copy;
}

Options Options::withResourceProvider (ResourceProvider provider) const
{
    auto copy = *this;
    copy.resourceProvider = std::move (provider);
    return copy;
}

Options Options::withNativeFunction (const juce::Identifier& name, NativeFunction function) const
{
    auto copy = *this;
    // Appends rather than replaces, so registering the same name twice keeps both entries, in call
    // order.
    copy.nativeFunctions.push_back ({ name, std::move (function) });
    return copy;
}

Options Options::withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const
{
    auto copy = *this;
    copy.eventListeners.push_back ({ eventId, std::move (listener) });
    return copy;
}

Options Options::withInitialisationData (const juce::String& name, const juce::var& value) const
{
    auto copy = *this;
    copy.initialisationData.push_back ({ name, value });
    return copy;
}

Options Options::withUserScript (juce::StringRef script) const
{
    auto copy = *this;
    copy.userScripts.add (script);
    return copy;
}

Options Options::withWebViewLifetimeListener (WebViewLifetimeListener* listener) const
{
    auto copy = *this;
    // A null listener is dropped, so the list holds only non-null pointers.
    if (listener != nullptr)
        copy.lifetimeListeners.push_back (listener);
    return copy;
}

} // namespace tessavine::web
