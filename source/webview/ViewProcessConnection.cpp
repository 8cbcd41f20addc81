#include "webview/ViewProcessConnection.h"

#include "viewprotocol/LocalSockets.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <mutex>
#include <fcntl.h>
#include <algorithm>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace tessavine::web
{

// Shared by the connection, its reader and the reader's messages to the message thread.
struct ViewProcessConnection::Link
{
    ViewProcessConnection* owner = nullptr;   // read and cleared on the message thread only

    // What the reader has handed to the message thread and the message thread has not handled.
    std::mutex lock;
    std::condition_variable handled;
    size_t receivedBytes = 0;
    int receivedFrames = 0;
    bool stopping = false;
};

namespace
{
// What the reader takes from a socket before it looks at the message thread's backlog again.
constexpr size_t readTurnBytes = 65536;

// Writes what the socket takes now, without waiting, and removes it from the front of bytes;
// false if the other end is gone.
bool writeAvailable (int socket, std::string& bytes)
{
    size_t done = 0;

    while (done < bytes.size())
    {
        const auto n = ::send (socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;

        if (n <= 0)
        {
            bytes.clear();
            return false;
        }

        done += (size_t) n;
    }

    bytes.erase (0, done);
    return true;
}
} // namespace

juce::File findViewProcessExecutable()
{
    Dl_info info {};

    if (::dladdr (reinterpret_cast<const void*> (&findViewProcessExecutable), &info) == 0
        || info.dli_fname == nullptr)
        return {};

    return juce::File (juce::String::fromUTF8 (info.dli_fname)).getSiblingFile ("tessavine-webview");
}

std::unique_ptr<ViewProcessConnection> ViewProcessConnection::start (const juce::File& executable,
                                                                     Callbacks callbacks,
                                                                     juce::String& error,
                                                                     Limits limits)
{
    if (! executable.existsAsFile())
    {
        error = "The editor's view program is missing: " + executable.getFullPathName();
        return {};
    }

    int sockets[2], pageSockets[2];

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    {
        error = "No socket for the editor's view program";
        return {};
    }

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pageSockets) != 0)
    {
        ::close (sockets[0]);
        ::close (sockets[1]);
        error = "No socket for the editor's view program";
        return {};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // dup2 clears close-on-exec on the copy, so only these ends reach the child.
    posix_spawn_file_actions_adddup2 (&actions, sockets[1], viewprotocol::socketFd);
    posix_spawn_file_actions_adddup2 (&actions, pageSockets[1], viewprotocol::pageChannelFd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults, none;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    sigaddset (&defaults, SIGTERM);
    sigaddset (&defaults, SIGINT);
    sigaddset (&defaults, SIGCHLD);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const auto path = executable.getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (path.c_str()), nullptr };
    pid_t pid = 0;
    const auto result = ::posix_spawn (&pid, path.c_str(), &actions, &attributes, argv, environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (sockets[1]);
    ::close (pageSockets[1]);

    if (result != 0)
    {
        ::close (sockets[0]);
        ::close (pageSockets[0]);
        error = "The editor's view program could not start: " + juce::String (std::strerror (result));
        return {};
    }

    return std::unique_ptr<ViewProcessConnection> (new ViewProcessConnection (pid, sockets[0], pageSockets[0],
                                                                              std::move (callbacks), limits));
}

ViewProcessConnection::ViewProcessConnection (pid_t p, int f, int pageFd, Callbacks c, Limits l)
    : pid (p), fd (f), pageChannel (pageFd), limits (l), callbacks (std::move (c)), link (std::make_shared<Link>())
{
    link->owner = this;
    reader = std::thread ([this] { readLoop(); });
}

ViewProcessConnection::~ViewProcessConnection()
{
    stopTimer();
    link->owner = nullptr;
    {
        std::lock_guard<std::mutex> guard (link->lock);
        link->stopping = true;
    }
    link->handled.notify_all();
    ::shutdown (fd, SHUT_RDWR);
    ::shutdown (pageChannel, SHUT_RDWR);
    reader.join();
    ::close (fd);
    ::close (pageChannel);

    // The process quits when its socket closes; give it a moment, then insist.
    auto reaped = [this] (int waitMs)
    {
        for (int waited = 0;; waited += 5)
        {
            const auto r = ::waitpid (pid, nullptr, WNOHANG);

            if (r == pid || (r < 0 && errno == ECHILD))
                return true;
            if (waited >= waitMs)
                return false;

            juce::Thread::sleep (5);
        }
    };

    // A process that stopped reading may be stopped altogether: it is not waited for.
    if (! gaveUp)
    {
        if (reaped (300))
            return;

        ::kill (pid, SIGTERM);

        if (reaped (1000))
            return;
    }

    ::kill (pid, SIGKILL);
    while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
}

juce::uint64 ViewProcessConnection::getProcessorTicks() const
{
    // /proc/<pid>/stat: after the name in parentheses come the state and then, 12th and 13th,
    // the user and system time.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");

    if (fields.size() < 13)
        return 0;

    return (juce::uint64) fields[11].getLargeIntValue() + (juce::uint64) fields[12].getLargeIntValue();
}

bool ViewProcessConnection::send (viewprotocol::Kind kind, const std::string& body)
{
    if (gaveUp || viewBroken)
        return false;

    toView += viewprotocol::makeFrame (kind, body);
    flush();
    return ! (gaveUp || viewBroken);
}

bool ViewProcessConnection::sendEvents (const std::vector<PageEvent>& events)
{
    if (gaveUp || viewBroken)
        return false;

    for (const auto& event : events)
    {
        // The newest live state replaces one the page has not taken yet, where it stands.
        auto replaced = std::find_if (waiting.begin(), waiting.end(), [&event] (const PageEvent& e)
        {
            return ! event.replaceKey.empty() && e.replaceKey == event.replaceKey;
        });

        if (replaced != waiting.end())
        {
            waitingBytes = waitingBytes - replaced->payloadJson.size() + event.payloadJson.size();
            replaced->payloadJson = event.payloadJson;
            continue;
        }

        waiting.push_back (event);
        waitingBytes += event.eventId.size() + event.payloadJson.size();
    }

    flush();
    return ! (gaveUp || viewBroken);
}

size_t ViewProcessConnection::getQueuedBytes() const noexcept
{
    return toView.size() + toPage.size() + waitingBytes;
}

void ViewProcessConnection::flush()
{
    if (gaveUp)
        return;

    // A socket whose other end is gone takes nothing more; the reader reports the end.
    if (! viewBroken && ! writeAvailable (fd, toView))
        viewBroken = true;

    if (pageChannelReady && ! writeAvailable (pageChannel, toPage))
        pageChannelReady = false;   // a page channel that failed gives way to the view process for good

    if (! pageChannelReady)
        toPage.clear();

    // Waiting events become bytes once the socket they go to has taken everything before them,
    // so that until then newer live states can still replace them.
    if (! waiting.empty())
    {
        if (pageChannelReady && toPage.empty())
        {
            for (const auto& event : waiting)
                toPage += viewprotocol::makeFrame (viewprotocol::emitToPage,
                                                   viewprotocol::makeEmitToPageBody (event.eventId, event.payloadJson));

            dropWaitingEvents();

            if (! writeAvailable (pageChannel, toPage))
            {
                pageChannelReady = false;
                toPage.clear();
            }
        }
        else if (! pageChannelReady && toView.empty() && ! viewBroken && callbacks.eventsScript)
        {
            toView = viewprotocol::makeFrame (viewprotocol::evaluateScript, callbacks.eventsScript (waiting));
            dropWaitingEvents();

            if (! writeAvailable (fd, toView))
                viewBroken = true;
        }
    }

    if (viewBroken)
    {
        toView.clear();
        dropWaitingEvents();
    }

    const auto queued = getQueuedBytes();

    if (queued > limits.maxQueuedBytes)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (! fullSince)
            fullSince = now;

        if (now - *fullSince >= (juce::uint32) limits.maxFullMs || queued > 4 * limits.maxQueuedBytes)
            return giveUp();
    }
    else
    {
        fullSince.reset();
    }

    if (queued == 0)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (20);
}

void ViewProcessConnection::timerCallback()
{
    flush();
}

void ViewProcessConnection::giveUp()
{
    gaveUp = true;
    stopTimer();
    toView.clear();
    toPage.clear();
    dropWaitingEvents();

    // The reader then sees both sockets end and tells that the page has ended.
    ::shutdown (fd, SHUT_RDWR);
    ::shutdown (pageChannel, SHUT_RDWR);
}

void ViewProcessConnection::readLoop()
{
    viewprotocol::FrameReader frames, pageFrames;
    pollfd fds[2] { { fd, POLLIN, 0 }, { pageChannel, POLLIN, 0 } };

    const auto ended = [l = link]
    {
        juce::MessageManager::callAsync ([l]
        {
            if (l->owner != nullptr)
                if (auto f = l->owner->callbacks.ended)
                    f();
        });
    };

    for (;;)
    {
        // Nothing more is read while the message thread has enough waiting for it; the sockets
        // then fill, and the other side waits instead.
        {
            std::unique_lock<std::mutex> guard (link->lock);
            link->handled.wait (guard, [this]
            {
                return link->stopping || (link->receivedBytes < limits.maxReceivedWaitingBytes
                                          && link->receivedFrames < limits.maxReceivedWaitingFrames);
            });

            if (link->stopping)
                return;
        }

        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            ended();
            return;
        }

        // The view process's socket decides the connection's life; the page channel only
        // falls silent when the web process goes (the view process then speaks for the page).
        for (int channel = 0; channel < 2; ++channel)
        {
            if (fds[channel].fd < 0 || fds[channel].revents == 0)
                continue;

            // One turn at a time, so that the limits above hold between turns.
            auto& reader = channel == 0 ? frames : pageFrames;
            bool broken = ! viewprotocol::receiveFrames (fds[channel].fd, reader, readTurnBytes).open;

            // The frames of one read go to the message thread together, so that answers to
            // calls the page made at once leave in one script.
            std::vector<std::pair<viewprotocol::Kind, std::string>> received;
            viewprotocol::Kind kind;
            std::string body;

            while (! broken && reader.next (kind, body, broken))
            {
                // The page channel carries nothing but what the page says, and a page message
                // past the page server's bound is not read on either socket.
                const auto pageMessageTooLarge = kind == viewprotocol::pageMessage
                                              && body.size() > viewprotocol::maxPageMessageSize;

                if ((channel == 0 || kind == viewprotocol::pageMessage || kind == viewprotocol::pageChannelReady)
                    && ! pageMessageTooLarge)
                    received.emplace_back (kind, std::move (body));

                body = {};
            }

            if (! received.empty())
            {
                size_t bytes = 0;
                for (const auto& frame : received)
                    bytes += frame.second.size();

                const auto frameCount = (int) received.size();
                {
                    std::lock_guard<std::mutex> guard (link->lock);
                    link->receivedBytes += bytes;
                    link->receivedFrames += frameCount;
                }

                juce::MessageManager::callAsync ([l = link, r = std::move (received), bytes, frameCount]
                {
                    {
                        std::lock_guard<std::mutex> guard (l->lock);
                        l->receivedBytes -= bytes;
                        l->receivedFrames -= frameCount;
                    }
                    l->handled.notify_all();

                    for (const auto& [k, b] : r)
                    {
                        // Looked up again for each: a callback may destroy this connection.
                        if (l->owner == nullptr)
                            return;

                        if (k == viewprotocol::pageChannelReady)
                            l->owner->pageChannelReady = b == "1";

                        // A copy of the callback, for the same reason.
                        if (auto f = l->owner->callbacks.frame)
                            f (k, b);
                    }
                });
            }

            if (broken && channel == 0)
            {
                ended();
                return;
            }

            if (broken)
            {
                // Closed, not just left unread: a writer on the other end then fails at once
                // instead of waiting for good on a full socket.
                ::shutdown (pageChannel, SHUT_RDWR);
                fds[1].fd = -1;
                juce::MessageManager::callAsync ([l = link]
                {
                    if (l->owner != nullptr)
                        l->owner->pageChannelReady = false;
                });
            }
        }
    }
}

} // namespace tessavine::web
