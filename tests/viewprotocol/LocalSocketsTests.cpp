/*
 * Tests the local-socket helpers on Unix socket pairs. receiveFrames reads no more than a per-turn
 * bound into a FrameReader and reports whether the other end has closed. A writer thread sending
 * 2000 frames without pause must be read in bounded turns, with every frame arriving whole and in
 * order. Abstract socket addresses must cut an over-long name the same way on both sides, and
 * randomHexName must yield lowercase hex with two digits per byte.
 */
#include "viewprotocol/LocalSockets.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace tessavine::web::viewprotocol
{
namespace
{
/** Both ends of a connected socket pair, closed on destruction. */
struct SocketPair
{
    // Uses EXPECT because a constructor cannot use gtest's ASSERT macros.
    SocketPair()    { EXPECT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
    ~SocketPair()   { closeWriter(); if (fds[0] >= 0) ::close (fds[0]); }

    void closeWriter()
    {
        if (fds[1] >= 0)
            ::close (fds[1]);
        // Marked -1 so the destructor does not close it a second time.
        fds[1] = -1;
    }

    int reader() const   { return fds[0]; }
    int writer() const   { return fds[1]; }

    int fds[2] { -1, -1 };
};

// Drains every whole frame the reader holds, appends each body, and returns the count; a broken
// stream fails the test.
size_t takeFrames (FrameReader& reader, std::string& bodies)
{
    Kind kind;
    std::string body;
    bool broken = false;
    size_t count = 0;

    while (reader.next (kind, body, broken))
    {
        bodies += body;
        ++count;
    }

    EXPECT_FALSE (broken);
    return count;
}
} // namespace

// What one turn reads, and whether the socket still counts as open, for what the other end did.
TEST (ReceiveFrames, ReadsWhatWaitsUpToTheTurnsBoundAndTellsWhenTheOtherEndHasGone)
{
    struct Case
    {
        const char* name;
        size_t waiting;       // bytes written before the turn
        bool writerCloses;    // and then the writing end closed
        size_t maxBytes;
        size_t expectedBytes;
        bool expectedOpen;
    };

    // With 150000 bytes waiting and a bound of 70000, exactly 70000 are read even though reads are
    // made in buffer-sized pieces; when the writer has closed, any waiting bytes still count
    // before open turns false.
    const Case cases[] {
        { "nothing waiting: returns at once, still open", 0, false, maxBytesPerTurn, 0, true },
        { "less than a turn: all of it", 1000, false, maxBytesPerTurn, 1000, true },
        { "more than a turn: the turn's bound", 100000, false, 4096, 4096, true },
        { "the bound is exact across buffer-sized reads", 150000, false, 70000, 70000, true },
        { "bytes, then the end: the bytes, then not open", 1000, true, maxBytesPerTurn, 1000, false },
        { "the end alone: not open", 0, true, maxBytesPerTurn, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SocketPair pair;
        ASSERT_EQ (::fcntl (pair.writer(), F_SETFL, O_NONBLOCK), 0);
        ASSERT_TRUE (writeAll (pair.writer(), std::string (c.waiting, 'x')));

        if (c.writerCloses)
            pair.closeWriter();

        FrameReader reader;
        const auto received = receiveFrames (pair.reader(), reader, c.maxBytes);

        EXPECT_EQ (received.bytes, c.expectedBytes);
        EXPECT_EQ (received.open, c.expectedOpen);
    }

    FrameReader reader;
    // A failed read on an invalid descriptor counts as the other end being gone.
    EXPECT_FALSE (receiveFrames (-1, reader).open) << "a socket that fails reads as gone";
}

// A writer that never pauses: every turn stays within its bound, and the frames between turns
// come out whole and in order.
TEST (ReceiveFrames, AWriterThatNeverPausesIsReadInBoundedTurnsWithEveryFrameWhole)
{
    SocketPair pair;
    std::string sent;

    // Each piece is the decimal i, (i * 37) % 3000 filler letters and a ';', so piece sizes vary;
    // the ';' lets the writer cut sent back into the same bodies.
    for (int i = 0; i < 2000; ++i)
        sent += std::to_string (i) + std::string ((size_t) (i * 37) % 3000, (char) ('a' + i % 26)) + ";";

    std::thread writer ([&pair, &sent]
    {
        size_t at = 0;
        for (int i = 0; i < 2000; ++i)
        {
            const auto end = sent.find (';', at) + 1;
            writeAll (pair.writer(), makeFrame (pageMessage, sent.substr (at, end - at)));
            at = end;
        }
        // Closing the writing end lets a turn report not open, which ends the loop below.
        pair.closeWriter();
    });

    constexpr size_t turn = 10000;
    FrameReader reader;
    std::string bodies;
    size_t frames = 0;

    // Frames are drained after every turn, including the last, because a turn that reports the
    // close can still carry bytes; a turn with nothing read yields rather than spinning.
    for (auto received = receiveFrames (pair.reader(), reader, turn);; received = receiveFrames (pair.reader(), reader, turn))
    {
        ASSERT_LE (received.bytes, turn);
        frames += takeFrames (reader, bodies);

        if (! received.open)
            break;

        if (received.bytes == 0)
            std::this_thread::yield();
    }

    writer.join();
    EXPECT_EQ (frames, 2000u);
    // Matching concatenated bodies show that every frame came out whole and in order.
    EXPECT_EQ (bodies, sent);
}

// Both ends cut a name too long for the address in the same place, so they still meet.
TEST (AbstractSocketAddress, ALongNameIsCutAlikeOnBothSides)
{
    // The random hex keeps concurrent runs apart, and the 200 extra characters push the name past
    // the length that sun_path can hold.
    const std::string name = "tessavine-test-" + randomHexName().value() + std::string (200, 'n');
    const AbstractSocketAddress listenAt (name), connectTo (name);

    EXPECT_EQ (listenAt.size, (socklen_t) sizeof (sockaddr_un));
    // A leading NUL in sun_path places the name in the Linux abstract namespace.
    EXPECT_EQ (listenAt.address.sun_path[0], '\0') << "abstract: no file";

    const auto listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto client = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ (::bind (listener, listenAt.get(), listenAt.size), 0);
    ASSERT_EQ (::listen (listener, 1), 0);
    // connect reaches the listener only if both addresses cut the name to the same bytes.
    EXPECT_EQ (::connect (client, connectTo.get(), connectTo.size), 0);
    ::close (client);
    ::close (listener);
}

TEST (RandomHexName, IsHexOfTheLengthAskedAndNeverTheSameTwice)
{
    const auto a = randomHexName(), b = randomHexName();
    ASSERT_TRUE (a && b);
    // The default gives 32 characters, and asking for 8 gives 16: two hex digits per byte.
    EXPECT_EQ (a->size(), 32u);
    EXPECT_EQ (a->find_first_not_of ("0123456789abcdef"), std::string::npos);
    EXPECT_NE (*a, *b);
    EXPECT_EQ (randomHexName (8)->size(), 16u);
    EXPECT_FALSE (randomHexName (257)) << "more than the kernel gives in one call";
}
} // namespace tessavine::web::viewprotocol
