/*
 * Interns each window-manager atom that JUCE's X11 code only looks up, on a connection of its own,
 * and keeps that connection open until destruction so the server keeps the atoms.
 */
#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <array>
#include <cstdlib>

namespace tessavine::tools
{
namespace
{
// Every atom that JUCE 7.0.5's X11 window code fetches with only_if_exists.
constexpr std::array atomNames {
    "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE",
    "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS",
};
} // namespace

std::string WindowManagerAtoms::displayName()
{
    const auto* name = std::getenv ("DISPLAY");
    // An unset DISPLAY and an empty one both give ":0.0".
    return name != nullptr && *name != '\0' ? name : ":0.0";
}

WindowManagerAtoms::WindowManagerAtoms()
{
    auto* connection = ::XOpenDisplay (displayName().c_str());

    if (connection == nullptr)
        return;

    // False asks the server to create each missing atom; XSync then waits until every request has
    // been handled.
    for (const auto* atom : atomNames)
        ::XInternAtom (connection, atom, False);

    ::XSync (connection, False);
    // Set only after the atoms exist, so hasDisplay stays false when opening failed.
    display = connection;
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (display != nullptr)
        ::XCloseDisplay (static_cast<Display*> (display));
}

} // namespace tessavine::tools
