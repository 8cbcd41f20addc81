#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

/**
    The frames the editor and its view process exchange over their socket pair. Plain C++ with
    no JUCE, GTK or WebKit, since both sides include it.

    A frame is a 4-byte little-endian length (of what follows), one byte of kind and the body.
    Bodies are text (UTF-8) unless said otherwise; numbers inside bodies are 4-byte little-endian.
*/
namespace tessavine::web::viewprotocol
{

/** The file descriptor the view process finds its end of the socket on. */
inline constexpr int socketFd = 3;

/** The file descriptor the view process finds the page channel on: a second socket pair that
    it hands to the web extension in WebKit's web process, so that page messages and the
    editor's events travel between page and editor directly, without the view process and
    WebKit's own IPC in the way. Frames on it: emitToPage one way, pageMessage and
    pageChannelReady the other.
*/
inline constexpr int pageChannelFd = 4;

/** The folder next to the view process that holds the web extension (and nothing else:
    WebKit loads every module in it).
*/
inline constexpr const char* webExtensionFolder = "webext";

/** Frames larger than this are refused; the largest page file is a few hundred kB. */
inline constexpr uint32_t maxFrameSize = 64u * 1024u * 1024u;

/** The largest text the page may post, in UTF-8 bytes: the page server reads no larger
    WebSocket message, and the editor reads no larger page message on either path. A larger
    text is refused alone; the page's next message is read as usual.
*/
inline constexpr size_t maxPageMessageSize = 16u * 1024u * 1024u;

/** The root every page URL must start with. */
inline constexpr std::string_view resourceRoot = "juce://juce.backend/";

/** Whether a URI lies under the resource root. */
inline bool isUnderResourceRoot (std::string_view uri)
{
    return uri.substr (0, resourceRoot.size()) == resourceRoot;
}

/** Whether a URL may be shown: one under the resource root, or "about:blank". */
inline bool isAllowedUrl (std::string_view uri)
{
    return uri == "about:blank" || isUnderResourceRoot (uri);
}

/** The path a resource request of the full URI is served under: everything from the "/" that
    ends the root ("/index.html?x=1" stays whole, so it matches nothing), or no value for a URI
    outside the root.
*/
inline std::optional<std::string> resourcePathOf (std::string_view uri)
{
    if (! isUnderResourceRoot (uri))
        return std::nullopt;

    return std::string (uri.substr (resourceRoot.size() - 1));
}

enum Kind : uint8_t
{
    // editor -> view
    setBootstrapScript = 'B',   ///< body: the script run at document start in every page
    loadUrl            = 'L',   ///< body: the URL
    evaluateScript     = 'E',   ///< body: the script
    resourceAnswer     = 'R',   ///< body: u32 request id, u32 status, u32 MIME length, MIME, bytes

    // view -> editor
    windowCreated      = 'W',   ///< body: the X window id of the plug window as decimal text
    resourceRequest    = 'G',   ///< body: u32 request id, the full URI
    pageMessage        = 'M',   ///< body: the text the page posted
    pageCommitted      = 'C',   ///< body: the URI of the new document
    pageFinished       = 'F',   ///< body: the URI of the loaded document

    // editor -> web extension, on the page channel
    emitToPage         = 'V',   ///< body: event id, a NUL byte, the payload's JSON text

    // web extension -> editor, on the page channel
    pageChannelReady   = 'D'    ///< body "1": the page channel reaches the page now; "0": it does not
};

/** The body of an emitToPage frame. */
inline std::string makeEmitToPageBody (const std::string& eventId, const std::string& payloadJson)
{
    std::string body;
    body.reserve (eventId.size() + 1 + payloadJson.size());
    body += eventId;
    body.push_back ('\0');
    body += payloadJson;
    return body;
}

inline void appendU32 (std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back ((char) ((v >> (8 * i)) & 0xff));
}

inline uint32_t readU32 (const char* p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (uint32_t) (uint8_t) p[i] << (8 * i);
    return v;
}

/** Makes the bytes of one frame. */
inline std::string makeFrame (Kind kind, std::string_view body)
{
    std::string frame;
    frame.reserve (body.size() + 5);
    appendU32 (frame, (uint32_t) body.size() + 1);
    frame.push_back ((char) kind);
    frame += body;
    return frame;
}

/** Writes all bytes, retrying on interruption and, on a non-blocking socket, waiting for it to
    take more whenever it is full: the call lasts as long as the reader needs to take the
    bytes, no longer. False if the other end is gone.
*/
inline bool writeAll (int fd, std::string_view bytes)
{
    size_t done = 0;

    while (done < bytes.size())
    {
        const auto n = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            // A reader that has gone wakes the poll too, and the next send then fails.
            pollfd writable { fd, POLLOUT, 0 };

            if (::poll (&writable, 1, -1) < 0 && errno != EINTR)
                return false;

            continue;
        }

        if (n <= 0)
            return false;

        done += (size_t) n;
    }

    return true;
}

/** Whether the UTF-16 unit at i starts a surrogate pair. */
inline bool isSurrogatePair (const char16_t* units, size_t i, size_t count)
{
    return units[i] >= 0xd800 && units[i] < 0xdc00 && i + 1 < count && units[i + 1] >= 0xdc00 && units[i + 1] < 0xe000;
}

/** The UTF-8 size of a UTF-16 text with each unpaired surrogate as U+FFFD. */
inline size_t wellFormedUtf8Size (const char16_t* units, size_t count)
{
    size_t size = 0;

    for (size_t i = 0; i < count; ++i)
    {
        const auto u = units[i];

        if (u < 0x80)
            size += 1;
        else if (u < 0x800)
            size += 2;
        else if (isSurrogatePair (units, i, count))
        {
            size += 4;
            ++i;
        }
        else
            size += 3;   // the rest of the plane, and an unpaired surrogate as U+FFFD
    }

    return size;
}

/** Appends a UTF-16 text as UTF-8, with each unpaired surrogate as U+FFFD, as a browser's
    WebSocket sends it; a NUL stays a byte.
*/
inline void appendWellFormedUtf8 (std::string& out, const char16_t* units, size_t count)
{
    const auto put = [&out] (uint32_t c)
    {
        if (c < 0x80)
        {
            out.push_back ((char) c);
        }
        else if (c < 0x800)
        {
            out.push_back ((char) (0xc0 | (c >> 6)));
            out.push_back ((char) (0x80 | (c & 0x3f)));
        }
        else if (c < 0x10000)
        {
            out.push_back ((char) (0xe0 | (c >> 12)));
            out.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
            out.push_back ((char) (0x80 | (c & 0x3f)));
        }
        else
        {
            out.push_back ((char) (0xf0 | (c >> 18)));
            out.push_back ((char) (0x80 | ((c >> 12) & 0x3f)));
            out.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
            out.push_back ((char) (0x80 | (c & 0x3f)));
        }
    };

    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t u = units[i];

        if (isSurrogatePair (units, i, count))
            put (0x10000 + ((u - 0xd800) << 10) + (uint32_t) (units[++i] - 0xdc00));
        else
            put (u >= 0xd800 && u < 0xe000 ? 0xfffd : u);
    }
}

/** Appends the page-message frame of a text the page posted (UTF-16) unless its UTF-8 is
    larger than maxPageMessageSize; returns whether it was appended.
*/
inline bool appendPageMessageFrame (std::string& frames, const char16_t* units, size_t count)
{
    // Every UTF-16 unit is at least one byte: a text that long is past the bound uncounted.
    if (count > maxPageMessageSize)
        return false;

    const auto size = wellFormedUtf8Size (units, count);

    if (size > maxPageMessageSize)
        return false;

    frames.reserve (frames.size() + 5 + size);
    appendU32 (frames, (uint32_t) size + 1);
    frames.push_back ((char) pageMessage);
    appendWellFormedUtf8 (frames, units, count);
    return true;
}

/** Collects bytes as they arrive and hands out whole frames. */
class FrameReader
{
public:
    /** Adds received bytes. */
    void add (const char* data, size_t size)   { buffer.append (data, size); }

    /** Takes the next whole frame if there is one. Returns false when there is none yet; sets
        broken when the stream cannot be a valid one (then the connection should be closed).
    */
    bool next (Kind& kind, std::string& body, bool& broken)
    {
        broken = false;

        if (buffer.size() - offset < 4)
            return false;

        const auto length = readU32 (buffer.data() + offset);

        if (length == 0 || length > maxFrameSize)
        {
            broken = true;
            return false;
        }

        if (buffer.size() - offset - 4 < length)
            return false;

        kind = (Kind) (uint8_t) buffer[offset + 4];
        body.assign (buffer, offset + 5, length - 1);
        offset += 4 + length;

        if (offset == buffer.size())
        {
            buffer.clear();
            offset = 0;
        }
        else if (offset > 1 << 20)
        {
            buffer.erase (0, offset);
            offset = 0;
        }

        return true;
    }

private:
    std::string buffer;
    size_t offset = 0;
};

} // namespace tessavine::web::viewprotocol
