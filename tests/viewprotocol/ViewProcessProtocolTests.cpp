#include "viewprotocol/ViewProcessProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <thread>
#include <vector>

namespace tessavine::web::viewprotocol
{
namespace
{
struct Frame
{
    Kind kind;
    std::string body;

    bool operator== (const Frame& other) const { return kind == other.kind && body == other.body; }
};

std::ostream& operator<< (std::ostream& os, const Frame& f)
{
    return os << (char) f.kind << ':' << f.body.size() << " bytes";
}

std::string bytesOf (const std::vector<Frame>& frames)
{
    std::string bytes;
    for (const auto& f : frames)
        bytes += makeFrame (f.kind, f.body);
    return bytes;
}

std::string lengthOnly (uint32_t length)
{
    std::string bytes;
    appendU32 (bytes, length);
    return bytes;
}

// Takes every whole frame the reader holds; fails the test if the stream is broken.
void drain (FrameReader& reader, std::vector<Frame>& into)
{
    Frame f { loadUrl, {} };
    bool broken = false;

    while (reader.next (f.kind, f.body, broken))
        into.push_back (f);

    EXPECT_FALSE (broken);
}

const std::vector<Frame> someFrames { { loadUrl, "juce://juce.backend/index.html" },
                                      { pageMessage, "" },
                                      { emitToPage, makeEmitToPageBody ("value", "{\"a\":1}") },
                                      { evaluateScript, std::string (300, 'x') },
                                      { pageChannelReady, "1" } };
} // namespace

// A length the stream cannot carry marks it broken at once and for good, whatever follows;
// a header within the bound only waits for its body.
TEST (FrameReader, RefusesALengthOfZeroOrAboveTheBoundAndWaitsForOneWithin)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool broken;
    };

    const Case cases[] {
        { "zero length", lengthOnly (0) + "Mbody", true },
        { "one above the bound", lengthOnly (maxFrameSize + 1) + "M", true },
        { "the largest length", lengthOnly (0xffffffffu), true },
        { "exactly the bound", lengthOnly (maxFrameSize) + "M", false },
        { "a header cut short", std::string ("\x05\x00\x00", 3), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FrameReader reader;
        reader.add (c.bytes.data(), c.bytes.size());

        Frame f { loadUrl, "untouched" };
        bool broken = ! c.broken;

        for (int call = 0; call < 2; ++call)
        {
            EXPECT_FALSE (reader.next (f.kind, f.body, broken));
            EXPECT_EQ (broken, c.broken);
        }

        if (c.broken)
        {
            // Frames after a broken header are never handed out.
            const auto more = makeFrame (pageMessage, "after");
            reader.add (more.data(), more.size());
            EXPECT_FALSE (reader.next (f.kind, f.body, broken));
            EXPECT_TRUE (broken);
        }

        EXPECT_EQ (f.body, "untouched");
    }
}

// However the stream is cut into reads, the same frames come out in order: split once at
// every byte, fed a byte at a time, and all in one read.
TEST (FrameReader, HandsOutTheSameFramesHoweverTheBytesArrive)
{
    const auto bytes = bytesOf (someFrames);

    for (size_t split = 0; split <= bytes.size(); ++split)
    {
        SCOPED_TRACE (split);
        FrameReader reader;
        std::vector<Frame> got;
        reader.add (bytes.data(), split);
        drain (reader, got);
        reader.add (bytes.data() + split, bytes.size() - split);
        drain (reader, got);
        EXPECT_EQ (got, someFrames);
    }

    FrameReader reader;
    std::vector<Frame> got;
    for (char byte : bytes)
    {
        reader.add (&byte, 1);
        drain (reader, got);
    }
    EXPECT_EQ (got, someFrames);
}

// Over a mebibyte of frames taken, the reader drops what it handed out while a frame is still
// incomplete; the part it keeps, cut anywhere in the next header or body, still reads whole.
TEST (FrameReader, KeepsTheUnreadPartWhenItDropsWhatWasTaken)
{
    std::vector<Frame> frames;
    for (int i = 0; i < 300; ++i)
        frames.push_back ({ evaluateScript, std::string (4096, (char) ('a' + i % 26)) + std::to_string (i) });
    const Frame last { resourceAnswer, std::string (5000, 'z') };
    const auto prefix = bytesOf (frames);
    const auto tail = makeFrame (last.kind, last.body);

    auto expected = frames;
    expected.push_back (last);
    expected.insert (expected.end(), frames.begin(), frames.end());

    for (size_t cut : { size_t (0), size_t (1), size_t (3), size_t (4), size_t (5), size_t (2500), tail.size() - 1 })
    {
        SCOPED_TRACE (cut);
        FrameReader reader;
        std::vector<Frame> got;

        auto first = prefix + tail.substr (0, cut);
        reader.add (first.data(), first.size());
        drain (reader, got);
        EXPECT_EQ (got.size(), frames.size());

        auto rest = tail.substr (cut) + prefix;
        reader.add (rest.data(), rest.size());
        drain (reader, got);
        EXPECT_EQ (got, expected);
    }
}

// A posted text becomes the UTF-8 a browser's WebSocket sends the page server, each unpaired
// surrogate as U+FFFD and a NUL as a byte, up to the page server's bound; a text past it is
// refused whole, whether its UTF-16 or only its UTF-8 is past it.
TEST (PageMessageFrame, IsTheTextsWellFormedUtf8UpToThePageServersBound)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        std::optional<std::string> body;   // none: refused
    };

    const auto bound = maxPageMessageSize;
    const std::vector<Case> cases {
        { "empty", u"", std::string() },
        { "ascii and a NUL", std::u16string (u"a\0b", 3), std::string ("a\0b", 3) },
        { "two and three bytes", u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac" },
        { "a pair", u"\xd83c\xdfb9", "\xf0\x9f\x8e\xb9" },
        { "a lone high surrogate inside", u"a\xd800" u"b", "a\xef\xbf\xbd" "b" },
        { "a lone high surrogate at the end", u"a\xd800", "a\xef\xbf\xbd" },
        { "a lone low surrogate", u"\xdc00" u"a", "\xef\xbf\xbd" "a" },
        { "two high surrogates and a low", u"\xd800\xd83c\xdfb9", "\xef\xbf\xbd\xf0\x9f\x8e\xb9" },
        { "the bound in ascii", std::u16string (bound, u'x'), std::string (bound, 'x') },
        { "one byte past the bound", std::u16string (bound + 1, u'x'), std::nullopt },
        { "past the bound only in UTF-8", std::u16string (bound / 3 + 1, u'\u20ac'), std::nullopt },
        { "past the bound in unpaired surrogates", std::u16string (bound / 3 + 1, u'\xd800'), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::string frames = "before";
        const auto appended = appendPageMessageFrame (frames, c.text.data(), c.text.size());
        EXPECT_EQ (appended, c.body.has_value());
        EXPECT_EQ (frames, "before" + (c.body ? makeFrame (pageMessage, *c.body) : std::string()));
    }
}

// A non-blocking socket that is full makes writeAll wait until the reader takes more: every
// byte arrives, in order, and the write succeeds.
TEST (WriteAll, WaitsForAFullNonBlockingSocketAndWritesEveryByte)
{
    int fds[2];
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::fcntl (fds[1], F_SETFL, ::fcntl (fds[1], F_GETFL) | O_NONBLOCK);

    std::string sent (4u << 20, ' ');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = (char) (i * 7 % 251);

    // The reader starts only once the socket is full (or the write has given up), so the
    // writer surely finds it so.
    std::string received;
    std::atomic<bool> written { false };
    std::thread reader ([&fds, &received, &written]
    {
        for (pollfd writable { fds[1], POLLOUT, 0 }; ! written && ::poll (&writable, 1, 0) != 0; writable.revents = 0)
            std::this_thread::yield();

        char buffer[65536];
        for (ssize_t n; (n = ::read (fds[0], buffer, sizeof (buffer))) > 0;)
            received.append (buffer, (size_t) n);
    });

    EXPECT_TRUE (writeAll (fds[1], sent));
    written = true;
    ::shutdown (fds[1], SHUT_WR);
    reader.join();
    ::close (fds[0]);
    ::close (fds[1]);
    EXPECT_EQ (received.size(), sent.size());
    EXPECT_TRUE (received == sent);
}
} // namespace tessavine::web::viewprotocol
