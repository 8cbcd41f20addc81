// JUCE shows its X11 declarations only to a file that asks for them before anything else.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "webview/NativeWindowState.h"

namespace tessavine::web
{

// Without a peer there is no native window, so the answer is false; when the display or the
// attribute query is unavailable, the window counts as viewable.
bool isNativeWindowViewable (const juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return true;

    XWindowAttributes attributes {};
    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer->getNativeHandle(), &attributes) == 0)
        return true;

    // X reports IsViewable only when the window and all its ancestors are mapped, so an unmapped
    // host parent gives IsUnviewable here.
    return attributes.map_state == IsViewable;
}

std::optional<long> getWindowProcessId (unsigned long window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return std::nullopt;

    // The window may be gone, or never have existed.
    ScopedXErrorTrap trap;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    // With only_if_exists set, None means no client has interned the atom, so no window can carry
    // the property.
    const auto property = x->xInternAtom (display, "_NET_WM_PID", True);

    if (property == None)
        return std::nullopt;

    constexpr Atom cardinal = 6;   // XA_CARDINAL
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;

    // Reads one 32-bit item at offset 0 without deleting it, and accepts only a single CARDINAL of
    // format 32.
    if (x->xGetWindowProperty (display, (::Window) window, property, 0, 1, False, cardinal,
                               &type, &format, &items, &remaining, &data) == Success
        && type == cardinal && format == 32 && items == 1 && data != nullptr)
    {
        pid = *reinterpret_cast<const long*> (data);   // format 32 comes as longs
    }

    // Xlib can return data even when the checks above reject it, so it is freed on every path.
    if (data != nullptr)
        x->xFree (data);

    return pid;
}

} // namespace tessavine::web

namespace tessavine::web
{

static int ignoreXError (::Display*, XErrorEvent*) { return 0; }

ScopedXErrorTrap::ScopedXErrorTrap()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display != nullptr)
    {
        // Syncing first sends errors of earlier requests to the previous handler rather than
        // swallowing them here.
        juce::X11Symbols::getInstance()->xSync (display, False);
        previousHandler = reinterpret_cast<void*> (juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError));
    }
}

ScopedXErrorTrap::~ScopedXErrorTrap()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display != nullptr)
    {
        // This sync makes the errors of the trapped work arrive while ignoreXError is still
        // installed.
        juce::X11Symbols::getInstance()->xSync (display, False);
        juce::X11Symbols::getInstance()->xSetErrorHandler (reinterpret_cast<XErrorHandler> (previousHandler));
    }
}

} // namespace tessavine::web
