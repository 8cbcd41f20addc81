// tessavine-webview: the process that shows the editor's page. The editor starts it from the
// plug-in bundle with its socket on file descriptor 3 and embeds its window (XEmbed); the page
// itself comes through the editor, request by request. It quits when the socket closes.

#include "viewprotocol/DescriptorMessage.h"
#include "viewprotocol/LocalSockets.h"
#include "viewprotocol/ViewProcessProtocol.h"
#include "viewprocess/PageChannel.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
namespace vp = tessavine::web::viewprotocol;

struct View
{
    int socket = vp::socketFd;
    vp::FrameReader frames;
    WebKitWebView* webView = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::map<uint32_t, WebKitURISchemeRequest*> pending;
    uint32_t nextRequestId = 1;
    bool quitting = false;
};

View view;

bool isAtRoot (const char* uri)
{
    return uri != nullptr && vp::isUnderResourceRoot (uri);
}

bool isAllowedUrl (const char* uri)
{
    return uri != nullptr && vp::isAllowedUrl (uri);
}

void quit()
{
    if (! view.quitting)
    {
        view.quitting = true;
        gtk_main_quit();
    }
}

void send (vp::Kind kind, const std::string& body)
{
    if (! view.quitting && ! vp::writeAll (view.socket, vp::makeFrame (kind, body)))
        quit();
}

void finishRequest (WebKitURISchemeRequest* request, unsigned status, const std::string& mime, GBytes* bytes)
{
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    auto* response = webkit_uri_scheme_response_new (stream, (gint64) g_bytes_get_size (bytes));
    webkit_uri_scheme_response_set_status (response, status, nullptr);

    if (! mime.empty())
        webkit_uri_scheme_response_set_content_type (response, mime.c_str());

    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
}

void onSchemeRequest (WebKitURISchemeRequest* request, gpointer)
{
    const auto* uri = webkit_uri_scheme_request_get_uri (request);

    if (! isAtRoot (uri))
    {
        auto* empty = g_bytes_new (nullptr, 0);
        finishRequest (request, 404, {}, empty);
        g_bytes_unref (empty);
        return;
    }

    const auto id = view.nextRequestId++;
    view.pending[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));

    // The full URI: WebKit's own path leaves out the query and fragment.
    std::string body;
    vp::appendU32 (body, id);
    body += uri;
    send (vp::resourceRequest, body);
}

void answerRequest (const std::string& body)
{
    if (body.size() < 12)
        return;

    const auto id = vp::readU32 (body.data());
    const auto status = vp::readU32 (body.data() + 4);
    const auto mimeLength = vp::readU32 (body.data() + 8);

    if (body.size() - 12 < mimeLength)
        return;

    const auto found = view.pending.find (id);

    if (found == view.pending.end())
        return;

    auto* request = found->second;
    view.pending.erase (found);

    const std::string mime (body, 12, mimeLength);
    const auto dataOffset = 12 + (size_t) mimeLength;
    auto* bytes = g_bytes_new (body.data() + dataOffset, body.size() - dataOffset);
    finishRequest (request, status == 200 ? 200 : 404, status == 200 ? mime : std::string(), bytes);
    g_bytes_unref (bytes);
    g_object_unref (request);
}

void setBootstrapScript (const std::string& source)
{
    webkit_user_content_manager_remove_all_scripts (view.content);
    auto* script = webkit_user_script_new (source.c_str(),
                                           WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                           nullptr, nullptr);
    webkit_user_content_manager_add_script (view.content, script);
    webkit_user_script_unref (script);
}

void handleFrame (vp::Kind kind, const std::string& body)
{
    switch (kind)
    {
        case vp::setBootstrapScript:
            setBootstrapScript (body);
            break;

        case vp::loadUrl:
            if (isAllowedUrl (body.c_str()))
                webkit_web_view_load_uri (view.webView, body.c_str());
            break;

        case vp::evaluateScript:
            if (isAtRoot (webkit_web_view_get_uri (view.webView)))
                webkit_web_view_evaluate_javascript (view.webView, body.data(), (gssize) body.size(),
                                                     nullptr, nullptr, nullptr, nullptr, nullptr);
            break;

        case vp::resourceAnswer:
            answerRequest (body);
            break;

        default:
            break;
    }
}

gboolean onSocket (gint fd, GIOCondition condition, gpointer)
{
    if (! vp::receiveFrames (fd, view.frames).open)
    {
        quit();   // closed or failed: the editor is gone
        return G_SOURCE_REMOVE;
    }

    vp::Kind kind;
    std::string body;
    bool broken = false;

    while (! view.quitting && view.frames.next (kind, body, broken))
        handleFrame (kind, body);

    if (broken || (condition & (G_IO_HUP | G_IO_ERR)) != 0)
    {
        quit();
        return G_SOURCE_REMOVE;
    }

    return G_SOURCE_CONTINUE;
}

gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    {
        auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
        auto* request = webkit_navigation_action_get_request (action);

        if (! isAllowedUrl (webkit_uri_request_get_uri (request)))
        {
            webkit_policy_decision_ignore (decision);
            return TRUE;
        }
    }

    return FALSE;
}

void onLoadChanged (WebKitWebView* webView, WebKitLoadEvent event, gpointer)
{
    const auto* uri = webkit_web_view_get_uri (webView);

    if (event == WEBKIT_LOAD_COMMITTED)
        send (vp::pageCommitted, uri != nullptr ? uri : "");
    else if (event == WEBKIT_LOAD_FINISHED)
        send (vp::pageFinished, uri != nullptr ? uri : "");
}

void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    // Only a document at the resource root talks to the instrument.
    if (! isAtRoot (webkit_web_view_get_uri (view.webView)))
        return;

    // One text, or the texts the page posted in one turn of its event loop: those leave in
    // one write, so the editor answers them together. The write waits while the editor's
    // socket is full, however large the texts: a slow editor gets them late, never cut.
    const auto frames = vp::makePageMessageFrames (webkit_javascript_result_get_global_context (result),
                                                   webkit_javascript_result_get_value (result));

    if (! frames.empty() && ! view.quitting && ! vp::writeAll (view.socket, frames))
        quit();
}

// The page channel goes to the first web extension that asks for it, over a listening socket
// with a random abstract name that only WebKit's web process learns (in the extension's start-up
// data), and only to a peer of this user. After that the view process holds no copy: when the
// web process goes, the editor sees the channel close and speaks through the view process again.
int pageChannelListener = -1;

gboolean onPageChannelRequest (gint listener, GIOCondition, gpointer)
{
    const auto client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

    if (client < 0)
        return G_SOURCE_CONTINUE;

    ucred peer {};
    socklen_t peerSize = sizeof (peer);

    if (::getsockopt (client, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid())
    {
        ::close (client);
        return G_SOURCE_CONTINUE;
    }

    vp::DescriptorMessage().send (client, vp::pageChannelFd);
    ::close (client);
    ::close (vp::pageChannelFd);
    ::close (listener);
    pageChannelListener = -1;
    return G_SOURCE_REMOVE;
}

void offerPageChannel (WebKitWebContext* context)
{
    char self[4096] = {};
    const auto length = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);

    if (length <= 0 || ::fcntl (vp::pageChannelFd, F_GETFD) < 0)
        return;

    const auto random = vp::randomHexName();

    if (! random)
        return;

    const auto name = "tessavine-page-channel-" + *random;
    const vp::AbstractSocketAddress address (name);
    pageChannelListener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (pageChannelListener < 0 || ::bind (pageChannelListener, address.get(), address.size) != 0
        || ::listen (pageChannelListener, 1) != 0)
    {
        if (pageChannelListener >= 0)
            ::close (pageChannelListener);
        pageChannelListener = -1;
        return;
    }

    g_unix_fd_add (pageChannelListener, G_IO_IN, onPageChannelRequest, nullptr);

    std::string folder (self, (size_t) length);
    folder = folder.substr (0, folder.rfind ('/') + 1) + vp::webExtensionFolder;
    webkit_web_context_set_web_extensions_directory (context, folder.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data (context, g_variant_new_string (name.c_str()));
}

// WebKit's web process went (a crash, the system's memory killer, a kill): the page is loaded
// afresh in a new one. A page that keeps losing its process is given up, and with it this
// process, so that the editor shows its message instead of a page that cannot stay up.
void onWebProcessTerminated (WebKitWebView* webView, WebKitWebProcessTerminationReason, gpointer)
{
    constexpr gint64 window = 60 * G_USEC_PER_SEC;
    constexpr int maxRestartsPerWindow = 3;
    static gint64 windowStart = 0;
    static int restarts = 0;

    const auto now = g_get_monotonic_time();

    if (now - windowStart > window)
    {
        windowStart = now;
        restarts = 0;
    }

    if (++restarts > maxRestartsPerWindow)
    {
        std::fprintf (stderr, "tessavine-webview: the page's web process keeps ending\n");
        quit();
        return;
    }

    if (const auto* uri = webkit_web_view_get_uri (webView); isAllowedUrl (uri))
        webkit_web_view_load_uri (webView, uri);
}

GtkWidget* onCreate (WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr;   // no other windows
}
} // namespace

int main (int argc, char** argv)
{
    // Only the two sockets are ours; anything else the host left open is not.
    ::close_range (vp::pageChannelFd + 1, ~0u, 0);

    if (::fcntl (vp::socketFd, F_GETFD) < 0)
    {
        std::fprintf (stderr, "tessavine-webview: started without the editor's socket\n");
        return 2;
    }

    ::fcntl (vp::socketFd, F_SETFD, FD_CLOEXEC);
    ::fcntl (vp::pageChannelFd, F_SETFD, FD_CLOEXEC);   // for WebKit's processes only through the extension
    ::fcntl (vp::socketFd, F_SETFL, ::fcntl (vp::socketFd, F_GETFL) | O_NONBLOCK);

    // WebKitGTK cannot be embedded into an X11 window from Wayland.
    gdk_set_allowed_backends ("x11");

    if (! gtk_init_check (&argc, &argv))
    {
        std::fprintf (stderr, "tessavine-webview: no X display\n");
        return 3;
    }

    // Nothing of the page is written into the user's home: no cookies, storage or cache.
    auto* dataManager = webkit_website_data_manager_new_ephemeral();
    auto* context = webkit_web_context_new_with_website_data_manager (dataManager);
    webkit_web_context_set_cache_model (context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme (context, "juce", onSchemeRequest, nullptr, nullptr);
    offerPageChannel (context);

    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, "juce");
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, "juce");

    view.content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler (view.content, "__juce__");
    g_signal_connect (view.content, "script-message-received::__juce__", G_CALLBACK (onScriptMessage), nullptr);

    auto* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras (settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, FALSE);

    view.webView = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW,
                                                  "web-context", context,
                                                  "user-content-manager", view.content,
                                                  "settings", settings,
                                                  nullptr));

    g_signal_connect (view.webView, "decide-policy", G_CALLBACK (onDecidePolicy), nullptr);
    g_signal_connect (view.webView, "load-changed", G_CALLBACK (onLoadChanged), nullptr);
    g_signal_connect (view.webView, "create", G_CALLBACK (onCreate), nullptr);
    g_signal_connect (view.webView, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), nullptr);

    auto* plug = gtk_plug_new (0);
    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (view.webView));
    gtk_widget_show_all (plug);

    g_unix_fd_add (vp::socketFd, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), onSocket, nullptr);

    // The window and its _NET_WM_PID, which the editor checks, are on the server before it
    // learns the window's id.
    gdk_display_sync (gdk_display_get_default());
    send (vp::windowCreated, std::to_string ((unsigned long) gtk_plug_get_id (GTK_PLUG (plug))));

    gtk_main();
    return 0;
}
