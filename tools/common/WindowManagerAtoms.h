#pragma once

#include <string>

namespace tessavine::tools
{

/**
    Makes the X atoms that JUCE 7's windows look up "only if they exist" and then use. A window
    manager makes them; on a bare X server (Xvfb with no window manager) nobody has, and JUCE's
    first window then dies with BadAtom. Make one of these before JUCE opens its display.

    The connection stays open for the object's life: an X server that loses its last client
    resets and forgets the atoms, which must outlive the moment until JUCE has connected.
*/
class WindowManagerAtoms
{
public:
    /** Connects to the display JUCE will use ($DISPLAY, else ":0.0") and makes the atoms;
        without a display it does nothing (the tool reports what it cannot show). */
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    /** The display JUCE will use: $DISPLAY, else ":0.0". */
    static std::string displayName();

    /** Whether the display could be opened: JUCE's windows need it. */
    bool hasDisplay() const noexcept { return display != nullptr; }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    void* display = nullptr;
};

} // namespace tessavine::tools
