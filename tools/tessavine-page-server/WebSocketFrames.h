#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessavine::pageserver
{

/** The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key (SHA-1, then base64). */
std::string webSocketAccept (const std::string& key);

/** One unmasked frame from the server: FIN set, the given opcode (1 text, 8 close, 10 pong). */
std::string makeWebSocketFrame (const std::string& payload, uint8_t opcode = 1);

/** A close frame with a status code (RFC 6455, section 7.4). */
std::string makeWebSocketClose (uint16_t code);

/** Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF). */
bool isValidUtf8 (const std::string& bytes);

/** Collects a client's bytes and hands out whole messages. */
class WebSocketReader
{
public:
    enum class Result { needMore, text, close, ping, invalid };

    /** Adds received bytes. */
    void add (const char* data, size_t size) { buffer.append (data, size); }

    /** Takes the next message: a whole text message (fragments joined), a close, a ping (its
        payload in message) or invalid (close the connection with getCloseCode()).
    */
    Result next (std::string& message);

    /** Why the last message was invalid: 1002 a protocol error (unmasked or reserved bits,
        a control frame fragmented or over 125 bytes), 1003 binary data, 1007 text that is not
        UTF-8. A text message over 16 MiB is not invalid: it is passed over unread, as the
        editor passes over a page message past that bound.
    */
    uint16_t getCloseCode() const noexcept { return closeCode; }

private:
    std::string buffer, fragments;
    bool inFragments = false;
    uint64_t skipping = 0;   // bytes of a message past the bound still to pass over
    bool dropping = false;   // the message past the bound goes on in further fragments
    uint16_t closeCode = 1002;

    Result invalid (uint16_t code) { closeCode = code; return Result::invalid; }
};

} // namespace tessavine::pageserver
