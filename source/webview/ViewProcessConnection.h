#pragma once

#include "viewprotocol/ViewProcessProtocol.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>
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

    The message thread never waits on the page: what it sends is written without blocking, and
    what the sockets do not take at once waits in a bounded queue, written as they drain. Live
    events the page has not taken yet are replaced by newer ones of the same key; answers and
    other frames are all kept. When the queue stays over its bound (a page that stopped reading,
    or one that asks faster than it reads) the connection gives up: the page is treated as
    ended. The reading side is bounded too: past a number of frames or bytes waiting for the
    message thread, the reader stops reading until the message thread has caught up.
*/
class ViewProcessConnection : private juce::Timer
{
public:
    /** One event for the page: its id, its payload as JSON text (UTF-8), and the key of the
        live state it carries, if any: a newer event of the same key replaces it while it waits.
        Answers and other events that must all arrive have no key.
    */
    struct PageEvent
    {
        std::string eventId, payloadJson, replaceKey;
    };

    /** Receives the frames of the view process on the message thread; ended is told once, when
        the process has closed its end, sent something that is not a frame, or stopped reading
        for good. eventsScript makes the script that delivers events through the view process.
    */
    struct Callbacks
    {
        std::function<void (viewprotocol::Kind, const std::string&)> frame;
        std::function<void()> ended;
        std::function<std::string (const std::vector<PageEvent>&)> eventsScript;
    };

    /** How much may wait for the page, and for how long it may stay above that. */
    struct Limits
    {
        size_t maxQueuedBytes = 16u << 20;
        int maxFullMs = 5000;
        size_t maxReceivedWaitingBytes = viewprotocol::maxFrameSize;
        int maxReceivedWaitingFrames = 4096;
    };

    /** Starts the view process. Returns null (with the reason in error) if it cannot start. */
    static std::unique_ptr<ViewProcessConnection> start (const juce::File& executable, Callbacks callbacks,
                                                         juce::String& error, Limits limits);

    /** Starts the view process with the usual limits. */
    static std::unique_ptr<ViewProcessConnection> start (const juce::File& executable, Callbacks callbacks,
                                                         juce::String& error)
    {
        return start (executable, std::move (callbacks), error, Limits {});
    }

    /** Closes the socket and reaps the process. */
    ~ViewProcessConnection() override;

    /** Queues one frame for the view process and writes what the socket takes now; false if the
        process is gone or the connection gave up. Message thread; never waits.
    */
    bool send (viewprotocol::Kind kind, const std::string& body);

    /** Queues events for the page, in order: straight to the web extension, which hands them to
        the page's bridge, while it says that the page channel reaches the page; else as one
        script through the view process. Returns false if the process is gone or the connection
        gave up. Message thread; never waits.
    */
    bool sendEvents (const std::vector<PageEvent>& events);

    /** Drops the events that have not been written yet (a new page does not want them). */
    void dropWaitingEvents() noexcept   { waiting.clear(); waitingBytes = 0; }

    /** The bytes waiting to be written. */
    size_t getQueuedBytes() const noexcept;

    /** The process id. */
    pid_t getProcessId() const noexcept { return pid; }

    /** The processor time the process has run so far, in clock ticks; 0 where it cannot be read. */
    juce::uint64 getProcessorTicks() const;

private:
    struct Link;

    ViewProcessConnection (pid_t, int fd, int pageChannelFd, Callbacks, Limits);
    void readLoop();
    void flush();
    void giveUp();
    void timerCallback() override;

    pid_t pid;
    int fd, pageChannel;
    Limits limits;
    bool pageChannelReady = false;   // message thread
    Callbacks callbacks;
    std::shared_ptr<Link> link;

    // Message thread: bytes accepted for each socket (whole frames, partly written), and the
    // events still waiting to become bytes.
    std::string toView, toPage;
    std::vector<PageEvent> waiting;
    size_t waitingBytes = 0;
    std::optional<juce::uint32> fullSince;   // when the queue went over its bound
    bool gaveUp = false, viewBroken = false;

    std::thread reader;
};

/** The view process's executable: "tessavine-webview" next to the binary this code is in
    (the plug-in's .so inside its bundle), never looked up through PATH.
*/
juce::File findViewProcessExecutable();

} // namespace tessavine::web
