// JUCE shows its X11 declarations only to a file that asks for them before anything else.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/webview/NativeWindowState.h"

namespace tessavine::web
{

// Whether the component's native X11 window is actually mapped and viewable. A component with no
// peer counts as not viewable.
bool isNativeWindowViewable (const juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    // With no X display to ask, the window is treated as viewable rather than hidden.
    if (display == nullptr)
        return true;

    XWindowAttributes attributes {};
    // The lock is held for the Xlib call below, so other threads using the same display do not
    // interleave with it.
    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer->getNativeHandle(), &attributes) == 0)
        return true;

    // IsViewable means the window and all of its ancestors are mapped; IsUnmapped and IsUnviewable
    // both give false.
    return attributes.map_state == IsViewable;
}

} // namespace tessavine::web

namespace tessavine::web
{

// Swallows every X error, so none reaches Xlib's default handler, which ends the process.
static int ignoreXError (::Display*, XErrorEvent*) { return 0; }

ScopedXErrorTrap::ScopedXErrorTrap()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display != nullptr)
    {
        // The sync first delivers errors from earlier requests to the handler already installed,
        // before the ignoring handler takes over.
        juce::X11Symbols::getInstance()->xSync (display, False);
        previousHandler = reinterpret_cast<void*> (juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError));
    }
}

ScopedXErrorTrap::~ScopedXErrorTrap()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display != nullptr)
    {
        // The sync delivers any errors from requests made inside the scope to the ignoring handler
        // before the previous handler is put back.
        juce::X11Symbols::getInstance()->xSync (display, False);
        juce::X11Symbols::getInstance()->xSetErrorHandler (reinterpret_cast<XErrorHandler> (previousHandler));
    }
}

} // namespace tessavine::web
