#pragma once

#include "webview/WebBridgeCore.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessavine::pageserver
{

/** Limits of a PageServer; the defaults suit one browser on the same machine. */
struct PageServerLimits
{
    /** Open connections, the page's WebSocket included. */
    size_t maxConnections = 128;
    /** How long a connection may take to send its whole request. */
    std::chrono::steady_clock::duration requestTimeout = std::chrono::seconds (5);
    /** How long a peer may leave waiting output untaken before it is closed. */
    std::chrono::steady_clock::duration writeTimeout = std::chrono::seconds (5);
    /** Output waiting for a peer beyond which it is closed at once. */
    size_t maxWaitingOutput = 64u << 20;
    /** Output waiting for a peer beyond which its messages are no longer read. */
    size_t pauseReadingAtOutput = 1u << 20;
    /** Messages (and their bytes) of one page waiting for the message thread. */
    size_t maxWaitingMessages = 256;
    size_t maxWaitingMessageBytes = 16u << 20;
};

/**
    Loopback HTTP and WebSocket server in front of one bridge core. One page at a time owns the
    bridge: a new WebSocket connection takes it over (like a page reload in the editor).

    Every socket is served by one thread with poll(), so no peer can hold up another:
    - sockets never block; what a peer has not taken yet waits in its own outgoing buffer, and a
      peer that takes nothing for writeTimeout is closed;
    - a connection without a complete request after requestTimeout is closed, and at most
      maxConnections are open (a new one pushes out the oldest still waiting for its request);
    - a page's messages wait for the message thread only up to a bound; beyond it the server stops
      reading from that page until the message thread has caught up.

    Every request carries the random token in its path ("/TOKEN/..."); nothing else is served.
*/
class PageServer
{
public:
    using Clock = std::chrono::steady_clock;

    /** Takes the view's bridge over: serves its resources and carries its messages. */
    explicit PageServer (web::WebBrowserComponent& view, PageServerLimits limits = {});

    /** Closes every connection; message thread. */
    ~PageServer();

    /** Listens on 127.0.0.1:port (0: any free port); returns the port, or 0 on failure. */
    int start (int port);

    /** The random token every request's path starts with. */
    const std::string& getToken() const noexcept { return token; }

private:
    struct Peer;
    struct Connection;

    void run();
    void runOnce();
    void acceptConnections();
    void readFrom (Connection&);
    void handleRequest (Connection&);
    void takeOverBridge (Connection&);
    void handleMessages (Connection&);
    bool wantsInput (Connection&) const;
    void writeTo (Connection&);
    void closeConnection (Connection&);
    Connection* oldestWaitingForRequest() const;
    bool canTakeMessages (Connection&) const;
    void wake();

    void respond (Connection&, int status, const char* reason, const std::string& type,
                  const std::string& body);
    std::string withBridgeScript (const std::string& html) const;
    juce::String bootstrapScript() const;
    bool isOwnHost (const juce::String& host) const;
    bool isOwnOrigin (const juce::String& origin) const;

    void onMessageThread (std::function<void()>);
    void sendToPage (const juce::String& eventId, const juce::String& payloadJson);   // on the message thread

    web::WebBrowserComponent& view;
    web::WebBridgeCore& bridge;
    const PageServerLimits limits;
    const std::string token;
    int listener = -1, wakeUp = -1, boundPort = 0;
    std::atomic<bool> stopping { false };
    std::thread thread;

    // The serving thread's own.
    std::vector<std::unique_ptr<Connection>> connections;
    Clock::time_point acceptPausedUntil {};

    // The page that owns the bridge, as the serving thread sees it, and the generation of its
    // messages (older ones are dropped when the message thread comes to them).
    std::shared_ptr<Peer> page;
    std::atomic<int> pageGeneration { 0 };

    // Where the bridge's output goes: the message thread's own. It moves to a new page there,
    // together with the bridge's new document, so that no answer to an earlier page's call can
    // reach a later page.
    std::shared_ptr<Peer> outputPage;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

} // namespace tessavine::pageserver
