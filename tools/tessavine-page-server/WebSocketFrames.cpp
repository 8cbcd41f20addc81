/*
 * Implements the server's side of the WebSocket wire format: the handshake's accept value,
 * outgoing frames, and a reader that turns a client's bytes into whole text messages. The
 * handshake hashes the client's key with SHA-1 and encodes the digest in base64. Outgoing frames
 * are always single and unmasked. WebSocketReader keeps received bytes in its buffer and, on each
 * next() call, takes out as many frames as it can, joining text fragments and checking UTF-8. It
 * also passes over messages past the size bound by counting their bytes down instead of holding
 * them.
 */
#include "WebSocketFrames.h"

#include "viewprotocol/ViewProcessProtocol.h"

#include <algorithm>
#include <array>

namespace tessavine::pageserver
{
namespace
{
// The editor's bound on a page message, so that both read the same texts.
constexpr size_t maxMessageSize = web::viewprotocol::maxPageMessageSize;

std::array<uint8_t, 20> sha1 (const std::string& input)
{
    uint32_t h[5] = { 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0 };
    // The message is padded to a multiple of 64 bytes: a 0x80 byte, zeros until 8 bytes short of a
    // block, then the bit length big-endian. A 3-byte input fits one block; a 56-byte input needs
    // two, since 57 bytes pass the 56 mark.
    std::string data = input;
    const uint64_t bitLength = (uint64_t) input.size() * 8;
    data.push_back ((char) 0x80);
    while (data.size() % 64 != 56)
        data.push_back (0);
    for (int i = 7; i >= 0; --i)
        data.push_back ((char) ((bitLength >> (8 * i)) & 0xff));

    auto rotl = [] (uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };

    // Each 64-byte block is read as sixteen big-endian words, expanded to eighty, and mixed into
    // the five running state words.
    for (size_t chunk = 0; chunk < data.size(); chunk += 64)
    {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t) (uint8_t) data[chunk + 4 * i] << 24 | (uint32_t) (uint8_t) data[chunk + 4 * i + 1] << 16
                 | (uint32_t) (uint8_t) data[chunk + 4 * i + 2] << 8 | (uint32_t) (uint8_t) data[chunk + 4 * i + 3];
        for (int i = 16; i < 80; ++i)
            w[i] = rotl (w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];

        for (int i = 0; i < 80; ++i)
        {
            uint32_t f, k;
            if (i < 20)      { f = (b & c) | (~b & d);           k = 0x5A827999; }
            else if (i < 40) { f = b ^ c ^ d;                    k = 0x6ED9EBA1; }
            else if (i < 60) { f = (b & c) | (b & d) | (c & d);  k = 0x8F1BBCDC; }
            else             { f = b ^ c ^ d;                    k = 0xCA62C1D6; }

            const auto t = rotl (a, 5) + f + e + k + w[i];
            e = d; d = c; c = rotl (b, 30); b = a; a = t;
        }

        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
    }

    std::array<uint8_t, 20> out {};
    // The digest is the five state words written out big-endian, 20 bytes in all.
    for (int i = 0; i < 20; ++i)
        out[(size_t) i] = (uint8_t) (h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

std::string base64 (const uint8_t* data, size_t size)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;

    // Every 3 input bytes give 4 characters; a short last group is padded with '='. A 20-byte
    // SHA-1 digest gives six full groups plus one 2-byte group, so 28 characters ending in one
    // '='. Empty input gives an empty string.
    for (size_t i = 0; i < size; i += 3)
    {
        const uint32_t n = (uint32_t) data[i] << 16 | (i + 1 < size ? (uint32_t) data[i + 1] << 8 : 0)
                         | (i + 2 < size ? (uint32_t) data[i + 2] : 0);
        out.push_back (alphabet[(n >> 18) & 63]);
        out.push_back (alphabet[(n >> 12) & 63]);
        out.push_back (i + 1 < size ? alphabet[(n >> 6) & 63] : '=');
        out.push_back (i + 2 < size ? alphabet[n & 63] : '=');
    }

    return out;
}
} // namespace

std::string webSocketAccept (const std::string& key)
{
    // The fixed GUID from the WebSocket handshake is appended to the key exactly as received, so
    // any stray whitespace in the key changes the result.
    const auto digest = sha1 (key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    return base64 (digest.data(), digest.size());
}

std::string makeWebSocketFrame (const std::string& payload, uint8_t opcode)
{
    std::string frame;
    frame.reserve (payload.size() + 10);
    frame.push_back ((char) (0x80 | opcode));

    // The payload length takes 1, 3 or 9 bytes. A 200-byte payload is written as 126 followed by
    // 0x00 0xC8.
    if (payload.size() < 126)
    {
        frame.push_back ((char) payload.size());
    }
    else if (payload.size() <= 0xffff)
    {
        frame.push_back ((char) 126);
        frame.push_back ((char) (payload.size() >> 8));
        frame.push_back ((char) (payload.size() & 0xff));
    }
    else
    {
        frame.push_back ((char) 127);
        for (int i = 7; i >= 0; --i)
            frame.push_back ((char) (((uint64_t) payload.size() >> (8 * i)) & 0xff));
    }

    return frame.append (payload);
}

std::string makeWebSocketClose (uint16_t code)
{
    // The code goes big-endian as the whole payload: 1000 becomes bytes 0x03 0xE8.
    return makeWebSocketFrame ({ (char) (code >> 8), (char) (code & 0xff) }, 0x8);
}

bool isValidUtf8 (const std::string& bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*> (bytes.data());
    const auto* end = p + bytes.size();

    while (p < end)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

        int extra;
        uint32_t value, lowest;

        // The lead byte sets how many continuation bytes follow and the smallest value that form
        // may carry. A value below that minimum is an overlong form: C0 80 decodes to 0, which is
        // under 0x80, and is rejected.
        if ((lead & 0xe0) == 0xc0)      { extra = 1; value = lead & 0x1fu; lowest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; value = lead & 0x0fu; lowest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; value = lead & 0x07u; lowest = 0x10000; }
        else return false;

        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;
            value = value << 6 | (*p & 0x3fu);
        }

        // ED A0 80 decodes to 0xD800, a surrogate, and is rejected like values past U+10FFFF.
        if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
    }

    return true;
}

WebSocketReader::Result WebSocketReader::next (std::string& message)
{
    for (;;)
    {
        // The rest of a message past the bound goes as it comes, never held.
        if (skipping > 0)
        {
            // Only what is already buffered is dropped; the remaining count carries over to later
            // add() calls.
            const auto passed = (size_t) std::min<uint64_t> (skipping, buffer.size());
            buffer.erase (0, passed);
            skipping -= passed;

            if (skipping > 0)
                return Result::needMore;
        }

        if (buffer.size() < 2)
            return Result::needMore;

        const auto b0 = (uint8_t) buffer[0], b1 = (uint8_t) buffer[1];
        const bool fin = (b0 & 0x80) != 0;
        const int opcode = b0 & 0x0f;
        const bool masked = (b1 & 0x80) != 0;
        uint64_t length = b1 & 0x7f;
        size_t header = 2;

        const bool control = (opcode & 0x8) != 0;

        // Clients always mask; no extension is agreed, so the reserved bits stay clear.
        if (! masked || (b0 & 0x70) != 0)
            return invalid (1002);

        // Control frames are whole and short.
        if (control && (! fin || (b1 & 0x7f) > 125))
            return invalid (1002);

        if (length == 126)
        {
            if (buffer.size() < 4)
                return Result::needMore;
            length = (uint64_t) (uint8_t) buffer[2] << 8 | (uint8_t) buffer[3];
            header = 4;
        }
        else if (length == 127)
        {
            if (buffer.size() < 10)
                return Result::needMore;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = length << 8 | (uint8_t) buffer[2 + (size_t) i];
            header = 10;
        }

        // A text message past the bound is not read, and the connection goes on: its frames
        // are passed over, and the next message is read as usual.
        if (! control && (dropping || length > maxMessageSize || fragments.size() + length > maxMessageSize))
        {
            // Even an oversized frame must fit the fragment order, meaning a new message only when
            // none is open and a continuation only inside one. Any other data opcode is a protocol
            // error.
            if ((opcode == 0x1 || opcode == 0x2) == inFragments || opcode > 0x2)
                return invalid (1002);

            if (opcode == 0x2)
                return invalid (1003);

            if (buffer.size() < header + 4)
                return Result::needMore;

            // The header and its 4-byte mask are removed now; the payload itself is then counted
            // down by skipping without being unmasked.
            buffer.erase (0, header + 4);
            skipping = length;
            fragments.clear();
            // If this frame is not final, the continuation frames that follow belong to the
            // dropped message and are passed over too; a final frame ends the drop.
            inFragments = dropping = ! fin;
            continue;
        }

        // The check cannot overflow, since lengths past the bound were handled above.
        if (buffer.size() < header + 4 + length)
            return Result::needMore;

        const auto* mask = buffer.data() + header;
        std::string payload (buffer, header + 4, (size_t) length);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = (char) (payload[i] ^ mask[i % 4]);
        buffer.erase (0, header + 4 + (size_t) length);

        switch (opcode)
        {
            case 0x1:
            case 0x0:
                // A text frame while a fragmented message is open, or a continuation with none
                // open, breaks fragment order.
                if ((opcode == 0x1) == inFragments)
                    return invalid (1002);
                fragments += payload;
                inFragments = ! fin;
                if (fin)
                {
                    // The joined message is only checked as UTF-8 once whole, so a code point
                    // split across fragments is accepted.
                    message.swap (fragments);
                    fragments.clear();
                    return isValidUtf8 (message) ? Result::text : invalid (1007);
                }
                continue;

            case 0x2: return invalid (1003);
            // The close frame's own payload is not read; the caller answers with its own close.
            case 0x8: return Result::close;
            // The ping's payload is handed back so the caller can echo it in a pong. Pongs are
            // ignored.
            case 0x9: message = payload; return Result::ping;
            case 0xA: continue;
            default:  return invalid (1002);
        }
    }
}

} // namespace tessavine::pageserver
