// The web extension of the editor's view: loaded by WebKit into its web process, it takes the
// page channel from the view process and then carries the page's messages to the editor and
// the editor's events to the page directly, without the view process and WebKit's own IPC in
// the way. Events are handed to the page's bridge as values, with no script to compile for each.
// Without the extension (a web process started again after a crash, say) the page talks
// through the view process as before.

#include "viewprotocol/DescriptorMessage.h"
#include "viewprotocol/LocalSockets.h"
#include "viewprotocol/ViewProcessProtocol.h"
#include "viewprocess/PageChannel.h"

#include <glib-unix.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
namespace vp = tessavine::web::viewprotocol;

int channel = -1;
guint channelSource = 0;   // the main loop's watch on the channel
vp::FrameReader frames;
WebKitWebPage* page = nullptr;

/** What the extension holds of the current document; all of it goes with the document. */
struct Document
{
    JSCContext* context = nullptr;   // the page's own world
    JSCValue* backend = nullptr;     // window.__JUCE__.backend, once the bootstrap has made it

    /** Per event id: the id as a page value, and the last payload text with its page value
        (a held chord sends the same text 30 times a second). */
    struct EventValues
    {
        JSCValue* id = nullptr;
        std::string lastText;
        JSCValue* text = nullptr;
    };

    std::map<std::string, EventValues, std::less<>> events;

    void forget()
    {
        for (auto& [name, values] : events)
        {
            g_object_unref (values.id);
            if (values.text != nullptr)
                g_object_unref (values.text);
        }

        events.clear();

        if (backend != nullptr)
            g_object_unref (backend);

        if (context != nullptr)
            g_object_unref (context);

        backend = nullptr;
        context = nullptr;
    }
};

Document document;

/** Payload texts up to this size are kept for the next event of the same id. */
constexpr size_t maxKeptTextSize = 64 * 1024;

JSCValue* newString (const char* data, size_t size)
{
    auto* bytes = g_bytes_new (data, size);
    auto* value = jsc_value_new_string_from_bytes (document.context, bytes);
    g_bytes_unref (bytes);
    return value;
}

/** Calls the bridge's backend.emitByBackend(id, text). Before the bootstrap has run there is no
    backend and the event is dropped, as a page without its bridge drops it.
*/
void emitToPage (std::string_view body)
{
    const auto split = body.find ('\0');

    if (split == std::string_view::npos || document.context == nullptr)
        return;

    if (document.backend == nullptr)
    {
        auto* found = jsc_context_evaluate (document.context, "window.__JUCE__ && window.__JUCE__.backend", -1);

        if (found != nullptr && jsc_value_is_object (found))
            document.backend = found;
        else if (found != nullptr)
            g_object_unref (found);

        jsc_context_clear_exception (document.context);

        if (document.backend == nullptr)
            return;
    }

    const auto eventId = body.substr (0, split);
    const auto payload = body.substr (split + 1);
    auto entry = document.events.find (eventId);

    if (entry == document.events.end())
    {
        Document::EventValues values;
        values.id = newString (eventId.data(), eventId.size());
        entry = document.events.emplace (std::string (eventId), std::move (values)).first;
    }

    auto& values = entry->second;
    JSCValue* text = nullptr;

    if (values.text != nullptr && values.lastText == payload)
    {
        text = JSC_VALUE (g_object_ref (values.text));
    }
    else
    {
        text = newString (payload.data(), payload.size());

        if (values.text != nullptr)
            g_object_unref (values.text);

        values.text = nullptr;
        values.lastText.clear();

        if (payload.size() <= maxKeptTextSize)
        {
            values.text = JSC_VALUE (g_object_ref (text));
            values.lastText = payload;
        }
    }

    auto* result = jsc_value_object_invoke_method (document.backend, "emitByBackend", JSC_TYPE_VALUE, values.id,
                                                   JSC_TYPE_VALUE, text, G_TYPE_NONE);
    g_object_unref (text);

    if (result != nullptr)
        g_object_unref (result);

    jsc_context_clear_exception (document.context);
}

bool pageIsAtRoot()
{
    const auto* uri = page != nullptr ? webkit_web_page_get_uri (page) : nullptr;
    return uri != nullptr && vp::isUnderResourceRoot (uri);
}

void closeChannel()
{
    // The watch goes first, so that it never polls a descriptor number reused by someone else.
    if (channelSource != 0)
        g_source_remove (channelSource);

    if (channel >= 0)
        ::close (channel);

    channelSource = 0;
    channel = -1;
}

gboolean onChannel (gint fd, GIOCondition, gpointer)
{
    if (! vp::receiveFrames (fd, frames).open)
    {
        channelSource = 0;   // removed by returning
        closeChannel();      // the editor is gone
        return G_SOURCE_REMOVE;
    }

    vp::Kind kind;
    std::string body;
    bool broken = false;

    while (frames.next (kind, body, broken))
    {
        // Events reach only a document at the resource root, in the page's own world.
        if (kind == vp::emitToPage && pageIsAtRoot())
            emitToPage (body);
    }

    if (broken)
    {
        channelSource = 0;
        closeChannel();
        return G_SOURCE_REMOVE;
    }

    return G_SOURCE_CONTINUE;
}

/** window.__tessavinePageChannel(texts): the texts (a string or a list of them) the page posted
    in one turn, sent as page messages in one write. A function of JavaScriptCore's C interface,
    which hands over the page's values themselves: their texts are read in C++, whatever the
    page did to its prototypes.
*/
JSValueRef postFromPage (JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[], JSValueRef*)
{
    if (channel >= 0 && count > 0 && pageIsAtRoot())
    {
        const auto bytes = vp::makePageMessageFrames (context, arguments[0]);

        if (! bytes.empty() && ! vp::writeAll (channel, bytes))
            closeChannel();
    }

    return JSValueMakeUndefined (context);
}

void onWindowObjectCleared (WebKitScriptWorld* world, WebKitWebPage* webPage, WebKitFrame* frame, gpointer)
{
    if (! webkit_frame_is_main_frame (frame) || channel < 0)
        return;

    page = webPage;

    // The editor sends events here only while this process shows a document at the root (a
    // page that WebKit moved to another process would not get them).
    if (! vp::writeAll (channel, vp::makeFrame (vp::pageChannelReady, pageIsAtRoot() ? "1" : "0")))
    {
        closeChannel();
        return;
    }

    auto* context = webkit_frame_get_js_context_for_script_world (frame, world);

    // Kept for the editor's events until the next document replaces it (looking it up for
    // every event cost more than delivering some of them).
    document.forget();
    document.context = JSC_CONTEXT (g_object_ref (context));

    g_object_unref (context);

    // Read-only and not enumerable, as the page's bridge expects it.
    auto* pageContext = webkit_frame_get_javascript_context_for_script_world (frame, world);
    auto* name = JSStringCreateWithUTF8CString ("__tessavinePageChannel");
    auto* function = JSObjectMakeFunctionWithCallback (pageContext, name, postFromPage);
    JSObjectSetProperty (pageContext, JSContextGetGlobalObject (pageContext), name, function,
                         kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, nullptr);
    JSStringRelease (name);
}

/** Asks the view process for the page channel; -1 if it does not come within two seconds. */
int receivePageChannel (const char* name)
{
    const auto requester = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const vp::AbstractSocketAddress address (name);

    if (requester < 0 || ::connect (requester, address.get(), address.size) != 0)
    {
        if (requester >= 0)
            ::close (requester);
        return -1;
    }

    pollfd ready { requester, POLLIN, 0 };
    int received = -1;

    if (::poll (&ready, 1, 2000) == 1)
        received = vp::DescriptorMessage().receive (requester);

    ::close (requester);
    return received;
}
} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data (WebKitWebExtension*, const GVariant* data)
{
    if (data == nullptr || ! g_variant_is_of_type (const_cast<GVariant*> (data), G_VARIANT_TYPE_STRING))
        return;

    channel = receivePageChannel (g_variant_get_string (const_cast<GVariant*> (data), nullptr));

    if (channel < 0)
        return;

    channelSource = g_unix_fd_add (channel, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), onChannel, nullptr);
    g_signal_connect (webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK (onWindowObjectCleared), nullptr);
}
