#include "PageServer.h"

#include "WebSocketFrames.h"

#include "common/JsonTextWriter.h"
#include "viewprotocol/LocalSockets.h"

#include <PageServerScripts.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace tessavine::pageserver
{
namespace
{
constexpr size_t maxRequestHeader = 65536;

// Every answer forbids other pages to frame the editor.
constexpr const char* frameHeaders = "Content-Security-Policy: frame-ancestors 'none'\r\n"
                                     "X-Frame-Options: DENY\r\n";

std::string jsonString (const juce::String& text)
{
    return ("\"" + escapeJsonString (text) + "\"").toStdString();
}
} // namespace

/** What the serving thread and the message thread share about one connection: its outgoing
    bytes and the count of its messages that wait for the message thread.
*/
struct PageServer::Peer
{
    /** Queues bytes unless the stream has ended; marks the peer overflowing past the limit. */
    void append (const std::string& bytes, size_t limit)
    {
        std::lock_guard<std::mutex> lock (outputLock);

        if (ended)
            return;

        if (output.size() - sent + bytes.size() > limit)
        {
            overflowing = true;
            return;
        }

        if (output.size() == sent)
            waitingSince = Clock::now();

        output += bytes;
    }

    /** Queues the last bytes: nothing goes out after them. */
    void appendLast (const std::string& bytes, size_t limit)
    {
        append (bytes, limit);
        std::lock_guard<std::mutex> lock (outputLock);
        ended = true;
    }

    /** Bytes queued and not yet sent. */
    size_t waitingOutput()
    {
        std::lock_guard<std::mutex> lock (outputLock);
        return output.size() - sent;
    }

    /** Sends what the socket takes without waiting; false if the socket failed. */
    bool sendSome (int fd)
    {
        std::lock_guard<std::mutex> lock (outputLock);

        while (sent < output.size())
        {
            const auto n = ::send (fd, output.data() + sent, output.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);

            if (n > 0)
            {
                sent += (size_t) n;
                waitingSince = Clock::now();
                continue;
            }

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;

            return false;
        }

        if (sent == output.size())
        {
            output.clear();
            sent = 0;
        }
        else if (sent > (1u << 20))
        {
            output.erase (0, sent);
            sent = 0;
        }

        return true;
    }

    /** Whether output has waited too long or grown too large for the peer. */
    bool isStuck (Clock::time_point now, Clock::duration timeout)
    {
        std::lock_guard<std::mutex> lock (outputLock);
        return overflowing || (output.size() > sent && now - waitingSince > timeout);
    }

    /** The connection is gone: queued output is dropped and nothing more is queued. */
    void close()
    {
        std::lock_guard<std::mutex> lock (outputLock);
        ended = true;
        std::string().swap (output);
        sent = 0;
    }

    std::atomic<size_t> waitingMessages { 0 }, waitingMessageBytes { 0 };
    /** Reading stopped for the message thread; its next finished message wakes the server. */
    std::atomic<bool> paused { false };

private:
    std::mutex outputLock;
    std::string output;
    size_t sent = 0;
    Clock::time_point waitingSince;
    bool ended = false, overflowing = false;
};

/** One socket, owned by the serving thread. */
struct PageServer::Connection
{
    enum class State
    {
        request,     // reading the request head
        response,    // the answer is queued; closed once it is sent
        webSocket,   // a page's bridge connection
        closing      // a close frame is queued; closed once it is sent
    };

    Connection (int f, Clock::time_point now) : fd (f), opened (now) {}

    int fd;
    Clock::time_point opened;
    State state = State::request;
    std::string request;
    WebSocketReader reader;
    int generation = 0;
    std::shared_ptr<Peer> peer = std::make_shared<Peer>();
};

PageServer::PageServer (web::WebBrowserComponent& v, PageServerLimits l)
    : view (v),
      bridge (view.attachTransport ([this] (const juce::String& eventId, const juce::String& payload)
      {
          sendToPage (eventId, payload);
      })),
      limits (l),
      token (web::viewprotocol::randomHexName().value_or (std::string()))
{
}

PageServer::~PageServer()
{
    *alive = false;
    view.attachTransport ({});
    stopping = true;
    wake();

    if (thread.joinable())
        thread.join();

    for (auto& c : connections)
        if (c->fd >= 0)
            ::close (c->fd);

    if (listener >= 0)
        ::close (listener);

    if (wakeUp >= 0)
        ::close (wakeUp);
}

int PageServer::start (int port)
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    wakeUp = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    if (token.empty() || listener < 0 || wakeUp < 0)
        return 0;

    const int yes = 1;
    ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (::bind (listener, (sockaddr*) &address, sizeof (address)) != 0 || ::listen (listener, 64) != 0)
        return 0;

    socklen_t length = sizeof (address);
    ::getsockname (listener, (sockaddr*) &address, &length);
    boundPort = ntohs (address.sin_port);
    thread = std::thread ([this] { run(); });
    return boundPort;
}

void PageServer::wake()
{
    if (wakeUp >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write (wakeUp, &one, sizeof (one));
    }
}

void PageServer::run()
{
    pthread_setname_np (pthread_self(), "page server");

    while (! stopping)
    {
        // Nothing a peer sends may end the server: a failure costs at most the round.
        try
        {
            runOnce();
        }
        catch (const std::exception& e)
        {
            std::cerr << "tessavine-page-server: " << e.what() << std::endl;
        }
        catch (...)
        {
            std::cerr << "tessavine-page-server: unknown failure while serving" << std::endl;
        }
    }
}

void PageServer::runOnce()
{
    auto now = Clock::now();
    std::vector<pollfd> polled;
    polled.push_back ({ wakeUp, POLLIN, 0 });
    polled.push_back ({ now >= acceptPausedUntil ? listener : -1, POLLIN, 0 });

    // Messages read earlier may go on now that the message thread has caught up.
    for (auto& c : connections)
    {
        try
        {
            if (c->fd >= 0 && c->state == Connection::State::webSocket)
                handleMessages (*c);
        }
        catch (...)
        {
            closeConnection (*c);
        }
    }

    const auto polledConnections = connections.size();

    for (auto& c : connections)
    {
        short events = 0;
        if (wantsInput (*c))
            events |= POLLIN;
        if (c->fd >= 0 && c->peer->waitingOutput() > 0)
            events |= POLLOUT;
        polled.push_back ({ c->fd, events, 0 });
    }

    if (::poll (polled.data(), polled.size(), 250) < 0 && errno != EINTR)
        throw std::runtime_error ("poll failed");

    if ((polled[0].revents & POLLIN) != 0)
    {
        uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read (wakeUp, &count, sizeof (count));
    }

    now = Clock::now();

    for (size_t i = 0; i < polledConnections; ++i)
    {
        auto& c = *connections[i];
        const auto revents = polled[i + 2].revents;

        if (c.fd < 0)
            continue;

        try
        {
            if ((revents & POLLIN) != 0 || ((revents & (POLLHUP | POLLERR)) != 0 && wantsInput (c)))
                readFrom (c);
            else if ((revents & (POLLHUP | POLLERR)) != 0)
                closeConnection (c);

            if (c.fd >= 0 && (revents & POLLOUT) != 0 && ! c.peer->sendSome (c.fd))
                closeConnection (c);

            if (c.fd < 0)
                continue;

            const auto done = (c.state == Connection::State::response || c.state == Connection::State::closing)
                           && c.peer->waitingOutput() == 0;
            const auto late = c.state == Connection::State::request && now - c.opened > limits.requestTimeout;

            if (done || late || c.peer->isStuck (now, limits.writeTimeout))
                closeConnection (c);
        }
        catch (...)
        {
            closeConnection (c);
        }
    }

    if ((polled[1].revents & POLLIN) != 0)
        acceptConnections();

    connections.erase (std::remove_if (connections.begin(), connections.end(), [] (auto& c) { return c->fd < 0; }),
                       connections.end());
}

void PageServer::acceptConnections()
{
    for (int i = 0; i < 64; ++i)
    {
        const auto fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;

            // Out of descriptors or memory: make room, or try again a little later.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            {
                if (auto* oldest = oldestWaitingForRequest())
                    closeConnection (*oldest);
                else
                    acceptPausedUntil = Clock::now() + std::chrono::milliseconds (100);
            }

            return;
        }

        const auto open = (size_t) std::count_if (connections.begin(), connections.end(), [] (auto& c) { return c->fd >= 0; });

        if (open >= limits.maxConnections)
        {
            if (auto* oldest = oldestWaitingForRequest())
            {
                closeConnection (*oldest);
            }
            else
            {
                ::close (fd);
                continue;
            }
        }

        connections.push_back (std::make_unique<Connection> (fd, Clock::now()));
    }
}

PageServer::Connection* PageServer::oldestWaitingForRequest() const
{
    Connection* oldest = nullptr;

    for (auto& c : connections)
        if (c->fd >= 0 && c->state == Connection::State::request && (oldest == nullptr || c->opened < oldest->opened))
            oldest = c.get();

    return oldest;
}

bool PageServer::canTakeMessages (Connection& c) const
{
    auto& peer = *c.peer;
    return peer.waitingMessages < limits.maxWaitingMessages
        && peer.waitingMessageBytes < limits.maxWaitingMessageBytes
        && peer.waitingOutput() < limits.pauseReadingAtOutput;
}

bool PageServer::wantsInput (Connection& c) const
{
    if (c.fd < 0)
        return false;

    if (c.state == Connection::State::request)
        return true;

    return c.state == Connection::State::webSocket && canTakeMessages (c);
}

void PageServer::closeConnection (Connection& c)
{
    if (c.fd < 0)
        return;

    // A drag the page started ends with it.
    if (page == c.peer)
    {
        page = nullptr;
        onMessageThread ([this, peer = c.peer]
        {
            if (outputPage == peer)
                outputPage = nullptr;

            bridge.pageEnded();
        });
    }

    c.peer->close();
    ::close (c.fd);
    c.fd = -1;
}

void PageServer::readFrom (Connection& c)
{
    char buffer[65536];
    const auto n = ::recv (c.fd, buffer, sizeof (buffer), MSG_DONTWAIT);

    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;

    if (n <= 0)
        return closeConnection (c);

    if (c.state == Connection::State::request)
    {
        c.request.append (buffer, (size_t) n);

        if (c.request.find ("\r\n\r\n") != std::string::npos)
            handleRequest (c);
        else if (c.request.size() > maxRequestHeader)
            closeConnection (c);

        return;
    }

    if (c.state == Connection::State::webSocket)
    {
        c.reader.add (buffer, (size_t) n);
        handleMessages (c);
    }
}

void PageServer::respond (Connection& c, int status, const char* reason, const std::string& type, const std::string& body)
{
    std::string head = "HTTP/1.1 " + std::to_string (status) + " " + reason + "\r\n"
                     + "Content-Length: " + std::to_string (body.size()) + "\r\n"
                       "Cache-Control: no-store\r\n"
                       "X-Content-Type-Options: nosniff\r\n"
                     + frameHeaders
                     + "Connection: close\r\n";
    if (! type.empty())
        head += "Content-Type: " + type + "\r\n";

    c.peer->appendLast (head + "\r\n" + body, limits.maxWaitingOutput);
    c.state = Connection::State::response;
}

bool PageServer::isOwnHost (const juce::String& host) const
{
    const auto port = ":" + juce::String (boundPort);
    return host.equalsIgnoreCase ("127.0.0.1" + port) || host.equalsIgnoreCase ("localhost" + port);
}

bool PageServer::isOwnOrigin (const juce::String& origin) const
{
    return origin.startsWithIgnoreCase ("http://") && isOwnHost (origin.substring (7));
}

void PageServer::handleRequest (Connection& c)
{
    const auto headerEnd = c.request.find ("\r\n\r\n");
    const auto rest = c.request.substr (headerEnd + 4);
    juce::StringArray lines;
    lines.addTokens (juce::String (c.request.substr (0, headerEnd)), "\r\n", "");
    lines.removeEmptyStrings();
    std::string().swap (c.request);

    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
    auto header = [&lines] (const juce::String& name)
    {
        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
                return lines[i].fromFirstOccurrenceOf (":", false, false).trim();
        return juce::String();
    };

    if (requestLine.size() != 3 || requestLine[0] != "GET")
        return respond (c, 405, "Method Not Allowed", {}, {});

    // The token guards every request: it is the first step of every path ("/TOKEN/..."), so
    // only who was given the page's address can ask for anything. The host name guards
    // against DNS rebinding.
    const auto target = requestLine[1].toStdString();
    const auto prefix = "/" + token + "/";

    if (! isOwnHost (header ("Host")) || target.compare (0, prefix.size(), prefix) != 0)
        return respond (c, 403, "Forbidden", {}, {});

    const juce::String path (juce::CharPointer_UTF8 (target.c_str() + prefix.size() - 1));

    if (path == "/__bridge")
    {
        const auto key = header ("Sec-WebSocket-Key").toStdString();

        if (! header ("Upgrade").equalsIgnoreCase ("websocket") || key.empty() || ! isOwnOrigin (header ("Origin")))
            return respond (c, 403, "Forbidden", {}, {});

        c.peer->append ("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        + std::string (frameHeaders)
                        + "Sec-WebSocket-Accept: " + webSocketAccept (key) + "\r\n\r\n",
                        limits.maxWaitingOutput);
        c.state = Connection::State::webSocket;
        c.reader.add (rest.data(), rest.size());
        takeOverBridge (c);
        return handleMessages (c);
    }

    if (path == "/__bridge.js")
        return respond (c, 200, "OK", "text/javascript", bootstrapScript().toStdString());

    // Browsers ask for it by themselves; the view never does.
    if (path == "/favicon.ico")
        return respond (c, 204, "No Content", {}, {});

    // Served from the editor's own resource provider, like in the view.
    auto resource = bridge.getResource (path);

    if (! resource)
        return respond (c, 404, "Not Found", {}, {});

    std::string body (reinterpret_cast<const char*> (resource->data.data()), resource->data.size());

    if (resource->mimeType == "text/html")
        body = withBridgeScript (body);

    respond (c, 200, "OK", resource->mimeType.toStdString(), body);
}

void PageServer::takeOverBridge (Connection& c)
{
    // The newest page owns the bridge. Its output moves to it on the message thread, in the
    // same step as the core starts a new document (after which the core drops answers to
    // earlier calls), and before any of the new page's messages are handled there.
    const auto previous = std::exchange (page, c.peer);

    if (previous != nullptr)
        for (auto& other : connections)
            if (other->peer == previous)
                closeConnection (*other);

    c.generation = ++pageGeneration;
    onMessageThread ([this, peer = c.peer]
    {
        bridge.pageLoadStarted();
        outputPage = peer;
    });
}

void PageServer::handleMessages (Connection& c)
{
    auto& peer = *c.peer;

    while (c.state == Connection::State::webSocket)
    {
        if (! canTakeMessages (c))
        {
            // The message thread wakes the server when it has handled one of them.
            peer.paused = true;
            if (! canTakeMessages (c))
                return;
        }

        std::string message;
        const auto result = c.reader.next (message);

        switch (result)
        {
            case WebSocketReader::Result::needMore:
                return;

            case WebSocketReader::Result::text:
            {
                const auto size = message.size();
                peer.waitingMessages++;
                peer.waitingMessageBytes += size;
                onMessageThread ([this, size, generation = c.generation, peerLink = c.peer, text = std::move (message)]
                {
                    peerLink->waitingMessages--;
                    peerLink->waitingMessageBytes -= size;

                    if (peerLink->paused.exchange (false))
                        wake();

                    if (generation == pageGeneration)
                        bridge.handlePageMessage (text);
                });
                break;
            }

            case WebSocketReader::Result::ping:
                peer.append (makeWebSocketFrame (message, 0xA), limits.maxWaitingOutput);
                break;

            case WebSocketReader::Result::close:
                peer.appendLast (makeWebSocketFrame ({}, 0x8), limits.maxWaitingOutput);
                c.state = Connection::State::closing;
                break;

            case WebSocketReader::Result::invalid:
                peer.appendLast (makeWebSocketClose (c.reader.getCloseCode()), limits.maxWaitingOutput);
                c.state = Connection::State::closing;
                break;
        }
    }
}

// The bridge script has to run before the page's own scripts, so it goes first in <head>.
// The page's root-absolute links ("/css/...") get the token's folder in front, since nothing
// is served without it.
std::string PageServer::withBridgeScript (const std::string& html) const
{
    std::string out;
    out.reserve (html.size() + 256);

    for (size_t i = 0; i < html.size();)
    {
        bool rewritten = false;

        for (const std::string attribute : { "href=\"/", "src=\"/" })
        {
            if (html.compare (i, attribute.size(), attribute) == 0 && html.compare (i + attribute.size(), 1, "/") != 0)
            {
                out += attribute + token + "/";
                i += attribute.size();
                rewritten = true;
                break;
            }
        }

        if (! rewritten)
            out.push_back (html[i++]);
    }

    // The icon link keeps browsers from asking for "/favicon.ico", which has no token.
    const std::string tag = "<script src=\"__bridge.js\"></script><link rel=\"icon\" href=\"favicon.ico\">";
    auto lower = out;
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });

    const auto head = lower.find ("<head");
    if (head != std::string::npos)
    {
        const auto close = lower.find ('>', head);
        if (close != std::string::npos)
            return out.substr (0, close + 1) + tag + out.substr (close + 1);
    }

    return tag + out;
}

juce::String PageServer::bootstrapScript() const
{
    juce::String transport;
    transport << juce::String::fromUTF8 (PageServerScripts::websockettransport_js, PageServerScripts::websockettransport_jsSize)
              << "(" << juce::String (jsonString ("/" + juce::String (token) + "/__bridge")) << ");\n";

    return transport + bridge.createBootstrapScript ("(text) => window.__tessavineBridgeSend(text)");
}

void PageServer::onMessageThread (std::function<void()> f)
{
    juce::MessageManager::callAsync ([a = alive, f = std::move (f)] { if (*a) f(); });
}

void PageServer::sendToPage (const juce::String& eventId, const juce::String& payloadJson)
{
    if (outputPage == nullptr)
        return;

    // The event id as a JSON string on a line of its own, then the payload's JSON as it is:
    // written again inside a JSON string, a payload of escapes (an answer echoing a call's
    // id of escaped quotes) would take twice its size.
    const auto id = jsonString (eventId);
    std::string text;
    text.reserve (id.size() + 1 + payloadJson.getNumBytesAsUTF8());
    text.append (id).append (1, '\n').append (payloadJson.toRawUTF8(), payloadJson.getNumBytesAsUTF8());

    outputPage->append (makeWebSocketFrame (text), limits.maxWaitingOutput);
    wake();
}

} // namespace tessavine::pageserver
