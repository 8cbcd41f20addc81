#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tessavine::web
{

/** Whether the component's native window is really on screen. A plug-in's window sits inside
    the host's; when the host hides (unmaps) its own window, the plug-in's stays mapped but is no
    longer viewable, which juce::Component::isShowing() cannot see.
*/
bool isNativeWindowViewable (const juce::Component& component);

/** The process id that a window's owner gave in its _NET_WM_PID, or no value when the window
    or the property does not exist. Message thread.
*/
std::optional<long> getWindowProcessId (unsigned long window);

} // namespace tessavine::web

namespace tessavine::web
{

/** While it exists, X errors of this process are ignored instead of handled by whatever handler
    the host installed (GTK's aborts the host). Used around work on a window whose owner, the
    view process, may have died. Message thread; the destructor waits for the server's answers
    so that no error of that work arrives later.
*/
class ScopedXErrorTrap
{
public:
    ScopedXErrorTrap();
    ~ScopedXErrorTrap();

private:
    void* previousHandler = nullptr;
    JUCE_DECLARE_NON_COPYABLE (ScopedXErrorTrap)
};

} // namespace tessavine::web
