/*
 * Starts the editor's separate view program as a child process and talks to it over a Unix socket
 * pair. start checks that the executable exists, creates the sockets, spawns the child with one
 * socket end as its protocol descriptor, and returns a connection that owns the other end. A
 * reader thread splits the incoming bytes into frames and posts them, one batch per read, to the
 * message thread. The callbacks run there through a shared Link whose owner pointer the destructor
 * clears, so that no callback reaches a destroyed connection. The destructor stops the reader,
 * closes the socket and makes sure the child is reaped.
 */
#include "editor/webview/ViewProcessConnection.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <vector>

// The host's environment, passed unchanged to the child.
extern char** environ;

namespace tessavine::web
{

// Read and cleared on the message thread only.
struct ViewProcessConnection::Link
{
    ViewProcessConnection* owner = nullptr;
};

juce::File findViewProcessExecutable()
{
    Dl_info info {};

    // dladdr on a function of this binary yields the path of the loaded plug-in file, and the view
    // program is looked for beside it.
    if (::dladdr (reinterpret_cast<const void*> (&findViewProcessExecutable), &info) == 0
        || info.dli_fname == nullptr)
        return {};

    return juce::File (juce::String::fromUTF8 (info.dli_fname)).getSiblingFile ("tessavine-webview");
}

std::unique_ptr<ViewProcessConnection> ViewProcessConnection::start (const juce::File& executable,
                                                                     Callbacks callbacks,
                                                                     juce::String& error)
{
    if (! executable.existsAsFile())
    {
        error = "The editor's view program is missing: " + executable.getFullPathName();
        return {};
    }

    int sockets[2];

    // SOCK_CLOEXEC keeps both ends out of any other program the host process starts.
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    {
        error = "No socket for the editor's view program";
        return {};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // dup2 clears close-on-exec on the copy, so only this end reaches the child.
    posix_spawn_file_actions_adddup2 (&actions, sockets[1], viewprotocol::socketFd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults, none;
    sigemptyset (&defaults);
    // The child resets these signals to their default actions and clears its signal mask. A host
    // that ignores or blocks them would otherwise pass that state on through exec.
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
    // posix_spawn returns an error number instead of setting errno, hence strerror (result) below.
    const auto result = ::posix_spawn (&pid, path.c_str(), &actions, &attributes, argv, environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (sockets[1]);

    if (result != 0)
    {
        ::close (sockets[0]);
        error = "The editor's view program could not start: " + juce::String (std::strerror (result));
        return {};
    }

    return std::unique_ptr<ViewProcessConnection> (new ViewProcessConnection (pid, sockets[0], std::move (callbacks)));
}

ViewProcessConnection::ViewProcessConnection (pid_t p, int f, Callbacks c)
    : pid (p), fd (f), callbacks (std::move (c)), link (std::make_shared<Link>())
{
    // The reader starts last, once every member it uses is set.
    link->owner = this;
    reader = std::thread ([this] { readLoop(); });
}

ViewProcessConnection::~ViewProcessConnection()
{
    // Cleared first, so batches already posted to the message thread stop delivering, and the
    // ended callback is not called for a shutdown the owner started.
    link->owner = nullptr;
    ::shutdown (fd, SHUT_RDWR);
    reader.join();
    ::close (fd);

    // The process quits when its socket closes; give it a moment, then insist.
    auto reaped = [this] (int waitMs)
    {
        for (int waited = 0;; waited += 5)
        {
            const auto r = ::waitpid (pid, nullptr, WNOHANG);

            // ECHILD means the child was already reaped, so there is nothing left to wait for.
            if (r == pid || (r < 0 && errno == ECHILD))
                return true;
            if (waited >= waitMs)
                return false;

            juce::Thread::sleep (5);
        }
    };

    // 300 ms means 61 polls 5 ms apart. SIGTERM then gets another second before SIGKILL and a
    // blocking wait.
    if (reaped (300))
        return;

    ::kill (pid, SIGTERM);

    if (reaped (1000))
        return;

    ::kill (pid, SIGKILL);
    while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
}

bool ViewProcessConnection::send (viewprotocol::Kind kind, const std::string& body)
{
    // Sends the whole frame or reports failure with false.
    return viewprotocol::writeAll (fd, viewprotocol::makeFrame (kind, body));
}

void ViewProcessConnection::readLoop()
{
    viewprotocol::FrameReader frames;
    char buffer[65536];

    for (;;)
    {
        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);

        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the child closed its end, and a negative value is any other error; either way
        // the loop ends.
        if (n <= 0)
            break;

        // Partial frames are kept in the reader until the rest of their bytes arrive.
        frames.add (buffer, (size_t) n);

        // The frames of one read go to the message thread together, so that answers to
        // calls the page made at once leave in one script.
        std::vector<std::pair<viewprotocol::Kind, std::string>> received;
        viewprotocol::Kind kind;
        std::string body;
        bool broken = false;

        while (frames.next (kind, body, broken))
        {
            received.emplace_back (kind, std::move (body));
            // Resets the moved-from string before next fills it again.
            body = {};
        }

        if (! received.empty())
        {
            // The lambda holds its own reference to the Link, which therefore outlives the
            // connection if the connection is destroyed before the lambda runs.
            juce::MessageManager::callAsync ([l = link, r = std::move (received)]
            {
                for (const auto& [k, b] : r)
                {
                    // Looked up again for each: a callback may destroy this connection.
                    if (l->owner == nullptr)
                        return;

                    // A copy of the callback, for the same reason.
                    if (auto f = l->owner->callbacks.frame)
                        f (k, b);
                }
            });
        }

        // Frames parsed before a broken one have been delivered; the rest of the stream is
        // abandoned.
        if (broken)
            break;
    }

    // Posted once, when reading stops for any reason.
    juce::MessageManager::callAsync ([l = link]
    {
        if (l->owner != nullptr)
            if (auto f = l->owner->callbacks.ended)
                f();
    });
}

} // namespace tessavine::web
