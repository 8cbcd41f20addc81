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

/** Collects a client's bytes and hands out whole messages. */
class WebSocketReader
{
public:
    enum class Result { needMore, text, close, ping, invalid };

    /** Adds received bytes. */
    void add (const char* data, size_t size) { buffer.append (data, size); }

    /** Takes the next message: a whole text message (fragments joined), a close, a ping (its
        payload in message) or invalid (unmasked frame, binary data, too large: close the
        connection).
    */
    Result next (std::string& message);

private:
    std::string buffer, fragments;
    bool inFragments = false;
};

} // namespace tessavine::pageserver
