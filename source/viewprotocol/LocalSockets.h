#pragma once

// The socket work both ends of the view link share: reading frames off a socket in bounded
// turns, the address of an abstract Unix socket, and random names. Plain C++ and POSIX.

#include "viewprotocol/ViewProcessProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace tessavine::web::viewprotocol
{
/** The bytes one receiveFrames call reads at most, unless told otherwise: enough for the
    largest page file in a few turns, and a bound on what a writer that never pauses can make
    the reader hold beyond the frame it is in.
*/
inline constexpr size_t maxBytesPerTurn = 1u << 20;

/** What one receiveFrames call did. */
struct Received
{
    size_t bytes = 0;   ///< the bytes added to the reader
    bool open = true;   ///< false once the other end has gone or the socket failed
};

/** Moves the bytes waiting on a socket into a frame reader without blocking, until none wait or
    maxBytes have been read. Whatever the writer does, one call adds at most maxBytes, so the
    caller can take the whole frames out between calls and the reader holds at most one
    unfinished frame and one turn. A socket that has closed reads as not open (what was read
    before the end is in the reader).
*/
inline Received receiveFrames (int fd, FrameReader& reader, size_t maxBytes = maxBytesPerTurn)
{
    char buffer[65536];
    Received result;

    while (result.bytes < maxBytes)
    {
        const auto wanted = std::min (sizeof (buffer), maxBytes - result.bytes);
        const auto n = ::recv (fd, buffer, wanted, MSG_DONTWAIT);

        if (n > 0)
        {
            reader.add (buffer, (size_t) n);
            result.bytes += (size_t) n;
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;

        result.open = false;
        break;
    }

    return result;
}

/** The address of an abstract Unix socket (one with no file), for bind or connect. A name
    longer than the address holds is cut to fit, the same on both sides.
*/
struct AbstractSocketAddress
{
    explicit AbstractSocketAddress (std::string_view name)
    {
        address.sun_family = AF_UNIX;
        const auto length = std::min (name.size(), sizeof (address.sun_path) - 1);
        std::memcpy (address.sun_path + 1, name.data(), length);   // a leading NUL: abstract
        size = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + length);
    }

    /** The address, as bind and connect take it. */
    const sockaddr* get() const noexcept   { return reinterpret_cast<const sockaddr*> (&address); }

    sockaddr_un address {};
    socklen_t size = 0;
};

/** A name no one can guess: the given number of bytes from the kernel's random source, as
    lower-case hex digits. No value if the kernel gave none (then nothing should be offered
    under a guessable name instead).
*/
inline std::optional<std::string> randomHexName (size_t bytes = 16)
{
    unsigned char random[256];

    if (bytes > sizeof (random) || ::getrandom (random, bytes, 0) != (ssize_t) bytes)
        return std::nullopt;

    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    name.reserve (2 * bytes);

    for (size_t i = 0; i < bytes; ++i)
    {
        name += hex[random[i] >> 4];
        name += hex[random[i] & 15];
    }

    return name;
}
} // namespace tessavine::web::viewprotocol
