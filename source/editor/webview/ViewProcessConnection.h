#pragma once

#include "editor/webview/ViewProcessProtocol.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tessavine::web
{

/**
    One running view process and the editor's end of its socket.

    start() spawns the executable (posix_spawn: fork and exec, never a fork that keeps running
    the host's code) with the other end of a socket pair as its file descriptor 3, and the end
    of the page channel (a second pair, for the web extension) as 4. A reader thread receives
    the frames of both and hands them to the message thread. The destructor closes
    the socket, which makes the process quit, and reaps it; a process that does not quit soon is
    killed. The process also quits by itself when the host dies, since its socket then closes.
*/
class ViewProcessConnection
{
public:
    /** Receives the frames of the view process on the message thread; ended is told once, when
        the process has closed its end or sent something that is not a frame.
    */
    struct Callbacks
    {
        std::function<void (viewprotocol::Kind, const std::string&)> frame;
        std::function<void()> ended;
    };

    /** Starts the view process. Returns null (with the reason in error) if it cannot start. */
    static std::unique_ptr<ViewProcessConnection> start (const juce::File& executable, Callbacks callbacks,
                                                         juce::String& error);

    /** Closes the socket and reaps the process. */
    ~ViewProcessConnection();

    /** Sends one frame; false if the process is gone. Message thread. */
    bool send (viewprotocol::Kind kind, const std::string& body);

    /** One event for the page: its id and its payload as JSON text (UTF-8). */
    struct PageEvent
    {
        std::string eventId, payloadJson;
    };

    /** Sends events for the page, in order and in one write: straight to the web extension,
        which hands them to the page's bridge, while it says that the page channel reaches the
        page; else as one script (made by makeScript) through the view process. Returns false
        if the process is gone. Message thread.
    */
    bool sendEvents (const std::vector<PageEvent>& events, const std::function<std::string()>& makeScript);

    /** The process id. */
    pid_t getProcessId() const noexcept { return pid; }

private:
    struct Link;

    ViewProcessConnection (pid_t, int fd, int pageChannelFd, Callbacks);
    void readLoop();

    pid_t pid;
    int fd, pageChannel;
    bool pageChannelReady = false;   // message thread
    Callbacks callbacks;
    std::shared_ptr<Link> link;
    std::thread reader;
};

/** The view process's executable: "tessavine-webview" next to the binary this code is in
    (the plug-in's .so inside its bundle), never looked up through PATH.
*/
juce::File findViewProcessExecutable();

} // namespace tessavine::web
