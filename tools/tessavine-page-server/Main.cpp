// tessavine-page-server: the editor page in an ordinary browser. It runs the real processor in
// real time and the real editor off screen, and serves the editor's page on 127.0.0.1 with the
// editor's own bridge core behind it: every native function and relay the editor registers is
// served unchanged. The page's window.__JUCE__ comes from a bootstrap script that talks to the
// bridge over a WebSocket.
//
//   tessavine-page-server [--port N] [--hold-notes 60,64,67]
//
// Prints "SERVING http://127.0.0.1:PORT/TOKEN/" when ready and runs until SIGTERM (or SIGINT)
// or the end of standard input. Requests without the random token are refused. Lines on standard
// input play the host for tests (see HostCommands).

#include "RealTimePlayer.h"
#include "WebSocketFrames.h"

#include "editor/PluginEditor.h"
#include "common/JsonText.h"
#include "editor/webview/ViewProcessProtocol.h"
#include "editor/webview/WebBrowserImpl.h"

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tessavine::pageserver
{
namespace
{
using web::WebBridgeCore;

using web::viewprotocol::writeAll;

std::string randomToken()
{
    std::random_device device;
    std::string token;
    static const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        token.push_back (hex[device() & 15]);
    return token;
}

std::string jsonString (const juce::String& text)
{
    return ("\"" + escapeJsonString (text) + "\"").toStdString();
}

/**
    Loopback HTTP and WebSocket server in front of one bridge core. One page at a time owns the
    bridge: a new WebSocket connection takes it over (like a page reload in the editor).
*/
/**
    The host's side of the parameters, for tests: lines on standard input play the host.

        set ID VALUE    sets the parameter's plain value from this (non-message) thread, as
                        host automation does; prints "SET ID VALUE"
        get ID          prints "VALUE ID PLAIN"
        gestures ID     prints "GESTURES ID BEGINS ENDS": the change gestures the page made

    Unknown commands or identifiers print "ERROR ...".
*/
class HostCommands : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostCommands (TessavineAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~HostCommands() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    /** Runs one command line; returns the answer line. */
    std::string run (const juce::String& line)
    {
        const auto words = juce::StringArray::fromTokens (line.trim(), " ", "");

        if (words.isEmpty())
            return {};

        const auto command = words[0];
        auto* parameter = words.size() > 1 ? processor.apvts.getParameter (words[1]) : nullptr;

        if (command == "set" && parameter != nullptr && words.size() == 3)
        {
            const auto plain = words[2].getFloatValue();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
            return "SET " + words[1].toStdString() + " " + juce::String (plain).toStdString();
        }

        if (command == "get" && parameter != nullptr)
            return "VALUE " + words[1].toStdString() + " "
                 + juce::String (parameter->convertFrom0to1 (parameter->getValue()), 6).toStdString();

        if (command == "gestures" && parameter != nullptr)
        {
            const auto index = (size_t) parameter->getParameterIndex();
            return "GESTURES " + words[1].toStdString() + " " + std::to_string (begins[index].load())
                 + " " + std::to_string (ends[index].load());
        }

        return "ERROR " + line.toStdString();
    }

private:
    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        if (index >= 0 && index < (int) begins.size())
            (starting ? begins : ends)[(size_t) index]++;
    }

    TessavineAudioProcessor& processor;
    std::array<std::atomic<int>, 64> begins {}, ends {};
};

class PageServer
{
public:
    PageServer (WebBridgeCore& b, web::WebBrowserComponent::Impl& i) : bridge (b), impl (i)
    {
        impl.attachTransport ([this] (const juce::String& eventId, const juce::String& payload)
        {
            sendToPage ("[" + jsonString (eventId) + "," + jsonString (payload) + "]");
        });
    }

    ~PageServer()
    {
        *alive = false;
        stopping = true;
        impl.attachTransport ({});

        if (listener >= 0)
            ::shutdown (listener, SHUT_RDWR);

        if (acceptThread.joinable())
            acceptThread.join();

        {
            std::lock_guard<std::mutex> lock (connectionsLock);
            for (auto fd : openConnections)
                ::shutdown (fd, SHUT_RDWR);
        }

        for (auto& t : connectionThreads)
            t.join();

        if (listener >= 0)
            ::close (listener);
    }

    /** Listens on 127.0.0.1:port (0: any free port); returns the port, or 0 on failure. */
    int start (int port)
    {
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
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
        acceptThread = std::thread ([this] { acceptLoop(); });
        return boundPort;
    }

    const std::string& getToken() const noexcept { return token; }

private:
    void acceptLoop()
    {
        while (! stopping)
        {
            const auto fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

            if (fd < 0)
            {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }

            std::lock_guard<std::mutex> lock (connectionsLock);
            openConnections.push_back (fd);
            connectionThreads.emplace_back ([this, fd] { serve (fd); });
        }
    }

    void closeConnection (int fd)
    {
        {
            std::lock_guard<std::mutex> lock (connectionsLock);
            openConnections.erase (std::remove (openConnections.begin(), openConnections.end(), fd), openConnections.end());
        }
        {
            std::lock_guard<std::mutex> lock (pageLock);
            if (pageSocket == fd)
                pageSocket = -1;
        }
        ::close (fd);
    }

    static void respond (int fd, int status, const char* reason, const std::string& type, const std::string& body,
                         const std::string& extraHeaders = {})
    {
        std::string head = "HTTP/1.1 " + std::to_string (status) + " " + reason + "\r\n" + extraHeaders
                         + "Content-Length: " + std::to_string (body.size()) + "\r\n"
                           "Cache-Control: no-store\r\n"
                           "X-Content-Type-Options: nosniff\r\n"
                           "Connection: close\r\n";
        if (! type.empty())
            head += "Content-Type: " + type + "\r\n";
        writeAll (fd, head + "\r\n" + body);
    }

    void serve (int fd)
    {
        std::string request;
        char buffer[8192];

        while (request.find ("\r\n\r\n") == std::string::npos)
        {
            const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
            if (n <= 0 || request.size() > 65536)
                return closeConnection (fd);
            request.append (buffer, (size_t) n);
        }

        const auto headerEnd = request.find ("\r\n\r\n");
        const auto rest = request.substr (headerEnd + 4);
        juce::StringArray lines;
        lines.addTokens (juce::String (request.substr (0, headerEnd)), "\r\n", "");
        lines.removeEmptyStrings();

        const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
        auto header = [&lines] (const juce::String& name)
        {
            for (int i = 1; i < lines.size(); ++i)
                if (lines[i].upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
                    return lines[i].fromFirstOccurrenceOf (":", false, false).trim();
            return juce::String();
        };

        const auto host = header ("Host");
        const auto origin = "http://127.0.0.1:" + juce::String (boundPort);

        if (requestLine.size() != 3 || requestLine[0] != "GET")
        {
            respond (fd, 405, "Method Not Allowed", {}, {});
            return closeConnection (fd);
        }

        // The token guards every request: in the path ("/TOKEN/..."), or, for the page's own
        // absolute paths such as "/css/tuning-panel.css", in the cookie the first answer set.
        // The host name guards against DNS rebinding.
        const auto target = requestLine[1].toStdString();
        const auto prefix = "/" + token + "/";
        const auto cookieName = "tessavine_" + std::to_string (boundPort);
        const auto tokenInPath = target.compare (0, prefix.size(), prefix) == 0;
        auto cookies = juce::StringArray::fromTokens (header ("Cookie"), ";", "\"");
        cookies.trim();
        const auto tokenInCookie = cookies.contains (juce::String (cookieName + "=" + token));
        const auto hostOk = host == "127.0.0.1:" + juce::String (boundPort) || host == "localhost:" + juce::String (boundPort);

        if (! hostOk || ! (tokenInPath || tokenInCookie))
        {
            respond (fd, 403, "Forbidden", {}, {});
            return closeConnection (fd);
        }

        const juce::String path (juce::CharPointer_UTF8 (tokenInPath ? target.c_str() + prefix.size() - 1 : target.c_str()));
        const auto setCookie = tokenInPath ? "Set-Cookie: " + cookieName + "=" + token + "; Path=/; HttpOnly; SameSite=Strict\r\n"
                                           : std::string();

        if (path == "/__bridge")
        {
            const auto key = header ("Sec-WebSocket-Key").toStdString();

            if (! header ("Upgrade").equalsIgnoreCase ("websocket") || key.empty() || header ("Origin") != origin)
            {
                respond (fd, 403, "Forbidden", {}, {});
                return closeConnection (fd);
            }

            writeAll (fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " + webSocketAccept (key) + "\r\n\r\n");
            runWebSocket (fd, rest);
            return closeConnection (fd);
        }

        if (path == "/__bridge.js")
        {
            respond (fd, 200, "OK", "text/javascript", bootstrapScript().toStdString());
            return closeConnection (fd);
        }

        // Browsers ask for it by themselves; the view never does.
        if (path == "/favicon.ico")
        {
            respond (fd, 204, "No Content", {}, {});
            return closeConnection (fd);
        }

        // Served from the editor's own resource provider, like in the view.
        auto resource = bridge.getResource (path);

        if (! resource)
        {
            respond (fd, 404, "Not Found", {}, {});
            return closeConnection (fd);
        }

        std::string body (reinterpret_cast<const char*> (resource->data.data()), resource->data.size());

        if (resource->mimeType == "text/html")
            body = withBridgeScript (body);

        respond (fd, 200, "OK", resource->mimeType.toStdString(), body, setCookie);
        closeConnection (fd);
    }

    // The bridge script has to run before the page's own scripts, so it goes first in <head>.
    static std::string withBridgeScript (const std::string& html)
    {
        const std::string tag = "<script src=\"__bridge.js\"></script>";
        auto lower = html;
        std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });

        const auto head = lower.find ("<head");
        if (head != std::string::npos)
        {
            const auto close = lower.find ('>', head);
            if (close != std::string::npos)
                return html.substr (0, close + 1) + tag + html.substr (close + 1);
        }

        return tag + html;
    }

    juce::String bootstrapScript() const
    {
        juce::String transport;
        transport << "(function () {\n"
                     "  const socket = new WebSocket('ws://' + location.host + '/" << token << "/__bridge');\n"
                     "  const queue = [];\n"
                     "  socket.addEventListener('open', () => { for (const m of queue) socket.send(m); queue.length = 0; });\n"
                     "  socket.addEventListener('message', (e) => {\n"
                     "    const [id, json] = JSON.parse(e.data);\n"
                     "    window.__JUCE__.backend.emitByBackend(id, json);\n"
                     "  });\n"
                     "  Object.defineProperty(window, '__tessavineBridgeSend', { value: (text) => {\n"
                     "    if (socket.readyState === 1) socket.send(text); else if (socket.readyState === 0) queue.push(text);\n"
                     "  } });\n"
                     "})();\n";

        return transport + bridge.createBootstrapScript ("window.__tessavineBridgeSend(text);");
    }

    void runWebSocket (int fd, const std::string& alreadyRead)
    {
        // The newest page owns the bridge; the core drops answers meant for an older one.
        {
            std::lock_guard<std::mutex> lock (pageLock);
            if (pageSocket >= 0)
                ::shutdown (pageSocket, SHUT_RDWR);
            pageSocket = fd;
        }

        const auto generation = ++pageGeneration;
        onMessageThread ([this] { bridge.pageLoadStarted(); });

        WebSocketReader reader;
        reader.add (alreadyRead.data(), alreadyRead.size());
        char buffer[65536];

        for (;;)
        {
            std::string message;
            const auto result = reader.next (message);

            if (result == WebSocketReader::Result::needMore)
            {
                const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
                if (n <= 0)
                    return;
                reader.add (buffer, (size_t) n);
                continue;
            }

            if (result == WebSocketReader::Result::text)
            {
                onMessageThread ([this, generation, text = juce::String::fromUTF8 (message.data(), (int) message.size())]
                {
                    if (generation == pageGeneration)
                        bridge.handlePageMessage (text);
                });
                continue;
            }

            if (result == WebSocketReader::Result::ping)
            {
                std::lock_guard<std::mutex> lock (pageLock);
                writeAll (fd, makeWebSocketFrame (message, 0xA));
                continue;
            }

            if (result == WebSocketReader::Result::close)
            {
                std::lock_guard<std::mutex> lock (pageLock);
                writeAll (fd, makeWebSocketFrame ({}, 0x8));
            }

            return;
        }
    }

    void onMessageThread (std::function<void()> f)
    {
        juce::MessageManager::callAsync ([a = alive, f = std::move (f)] { if (*a) f(); });
    }

    void sendToPage (const juce::String& text)
    {
        std::lock_guard<std::mutex> lock (pageLock);
        if (pageSocket >= 0)
            writeAll (pageSocket, makeWebSocketFrame (text.toStdString()));
    }

    WebBridgeCore& bridge;
    web::WebBrowserComponent::Impl& impl;
    const std::string token = randomToken();
    int listener = -1, boundPort = 0;
    std::atomic<bool> stopping { false };
    std::thread acceptThread;
    std::mutex connectionsLock;
    std::vector<int> openConnections;
    std::vector<std::thread> connectionThreads;
    std::mutex pageLock;
    int pageSocket = -1;
    std::atomic<int> pageGeneration { 0 };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

[[noreturn]] void usage (const std::string& message)
{
    std::cerr << "tessavine-page-server: " << message << "\nusage: tessavine-page-server [--port N] [--hold-notes 60,64,67]\n";
    std::exit (2);
}
} // namespace
} // namespace tessavine::pageserver

int main (int argc, char* argv[])
{
    using namespace tessavine::pageserver;

    int port = 0;
    std::vector<int> notes;

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];

        if (i + 1 >= argc)
            usage ("missing value after " + option);

        const juce::String value (argv[++i]);

        if (option == "--port")
        {
            if (! value.containsOnly ("0123456789") || value.isEmpty() || value.getIntValue() > 65535)
                usage ("--port wants 0..65535");
            port = value.getIntValue();
        }
        else if (option == "--hold-notes")
        {
            for (auto& key : juce::StringArray::fromTokens (value, ",", ""))
            {
                if (! key.trim().containsOnly ("0123456789") || key.trim().isEmpty() || key.getIntValue() > 127)
                    usage ("--hold-notes wants keys 0..127 separated by commas");
                notes.push_back (key.getIntValue());
            }
        }
        else
        {
            usage ("unknown option " + option);
        }
    }

    // Signals are taken by one thread with sigwait; every other thread leaves them blocked.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);
    std::signal (SIGPIPE, SIG_IGN);

    const juce::ScopedJuceInitialiser_GUI juceLibrary;
    auto* messageManager = juce::MessageManager::getInstance();

    {
        tessavine::TessavineAudioProcessor processor;
        using tessavine::tools::RealTimePlayer;
        processor.prepareToPlay (RealTimePlayer::sampleRate, RealTimePlayer::blockSize);
        RealTimePlayer audio (processor, notes);
        std::unique_ptr<juce::AudioProcessorEditor> editorBase (processor.createEditorIfNeeded());
        auto* editor = dynamic_cast<tessavine::TessavineAudioProcessorEditor*> (editorBase.get());

        if (editor == nullptr)
        {
            std::cerr << "tessavine-page-server: the processor made no editor\n";
            return 1;
        }

        auto& impl = editor->getWebView()->getImpl();
        auto server = std::make_unique<PageServer> (impl.getBridge(), impl);
        const auto boundPort = server->start (port);

        if (boundPort == 0)
        {
            std::cerr << "tessavine-page-server: cannot listen on 127.0.0.1:" << port << "\n";
            return 1;
        }

        std::thread ([messageManager, stopSignals]
        {
            int signal = 0;
            sigwait (&stopSignals, &signal);
            messageManager->stopDispatchLoop();
        }).detach();

        // The reading thread outlives the processor; it reaches the commands only under the lock.
        struct CommandLink { std::mutex lock; std::unique_ptr<HostCommands> commands; };
        auto link = std::make_shared<CommandLink>();
        link->commands = std::make_unique<HostCommands> (processor);

        std::thread ([messageManager, link]
        {
            std::string line;
            while (std::getline (std::cin, line))
            {
                std::lock_guard<std::mutex> lock (link->lock);
                if (link->commands == nullptr)
                    break;
                const auto answer = link->commands->run (juce::String::fromUTF8 (line.c_str()));
                if (! answer.empty())
                    std::cout << answer << std::endl;
            }
            messageManager->stopDispatchLoop();
        }).detach();

        std::cout << "SERVING http://127.0.0.1:" << boundPort << "/" << server->getToken() << "/" << std::endl;

        messageManager->runDispatchLoop();

        server.reset();
        {
            std::lock_guard<std::mutex> lock (link->lock);
            link->commands.reset();
        }
        processor.editorBeingDeleted (editorBase.get());
        editorBase.reset();
    }

    return 0;
}
