#include "support/MessagePump.h"

#include "webview/ViewProcessConnection.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tessavine::web;
namespace vp = tessavine::web::viewprotocol;

namespace
{
// A stand-in for the view process: a script run with the editor's socket on descriptor 3.
struct Peer
{
    explicit Peer (const juce::String& script)
    {
        file.getFile().replaceWithText (script, false, false, "\n");
        file.getFile().setExecutePermission (true);
    }

    const juce::File& executable() const { return file.getFile(); }

    juce::TemporaryFile file;
};

// A peer that never reads: a host whose page stopped.
const char* const stoppedPeer = "#!/bin/sh\nexec sleep 60\n";

struct Counts
{
    std::atomic<int> frames { 0 }, ends { 0 };
};

std::unique_ptr<ViewProcessConnection> connect (const Peer& peer, Counts& counts, ViewProcessConnection::Limits limits)
{
    juce::String error;
    auto connection = ViewProcessConnection::start (peer.executable(),
                                                    { [&counts] (vp::Kind, const std::string&) { ++counts.frames; },
                                                      [&counts] { ++counts.ends; },
                                                      [] (const std::vector<ViewProcessConnection::PageEvent>& events)
                                                      {
                                                          std::string script;
                                                          for (const auto& e : events)
                                                              script += e.eventId + e.payloadJson;
                                                          return script;
                                                      } },
                                                    error, limits);
    EXPECT_NE (connection, nullptr) << error;
    return connection;
}
} // namespace

// The message thread never waits for a page that stopped reading; a queue that stays over its
// bound gives the page up the way an ended view process does.
TEST (ViewProcessConnection, APageThatStopsReadingIsNeverWaitedForAndIsGivenUp)
{
    Peer peer (stoppedPeer);
    Counts counts;
    ViewProcessConnection::Limits limits;
    limits.maxQueuedBytes = 1u << 20;
    limits.maxFullMs = 300;
    auto connection = connect (peer, counts, limits);
    ASSERT_NE (connection, nullptr);

    // Far more than the socket takes: every send returns at once. The limit counts from the send
    // that takes the queue over its bound, so a slow loop before it cannot end the page early.
    const std::string script (64 * 1024, 'x');
    for (int i = 0; connection->getQueuedBytes() <= limits.maxQueuedBytes && i < 64; ++i)
        ASSERT_TRUE (connection->send (vp::evaluateScript, script)) << i;

    EXPECT_GT (connection->getQueuedBytes(), limits.maxQueuedBytes);
    EXPECT_EQ (counts.ends, 0);

    EXPECT_TRUE (tessavine::test::pumpMessagesUntil ([&] { return counts.ends > 0; }));
    EXPECT_EQ (counts.ends, 1);
    EXPECT_EQ (connection->getQueuedBytes(), 0u);
    EXPECT_FALSE (connection->send (vp::evaluateScript, "x"));
}

// What waits for the page: the newest of each live state, and every answer.
TEST (ViewProcessConnection, WaitingLiveEventsAreReplacedAndAnswersKept)
{
    Peer peer (stoppedPeer);
    Counts counts;
    auto connection = connect (peer, counts, {});
    ASSERT_NE (connection, nullptr);

    // Fill the socket, so that events wait.
    const std::string script (64 * 1024, 'x');
    for (int i = 0; i < 16; ++i)
        connection->send (vp::evaluateScript, script);

    const auto filled = connection->getQueuedBytes();
    ASSERT_GT (filled, 0u);

    const std::string payload (1000, '1');
    for (int i = 0; i < 1000; ++i)
        connection->sendEvents ({ { "activeNotes", payload, "activeNotes\n" },
                                  { "__juce__sliderlfoRate", payload, "__juce__sliderlfoRate\nvalueChanged" } });

    const auto withLiveEvents = connection->getQueuedBytes();
    EXPECT_LT (withLiveEvents - filled, 3 * payload.size());

    for (int i = 0; i < 100; ++i)
        connection->sendEvents ({ { "__juce__complete", payload, {} } });

    EXPECT_GE (connection->getQueuedBytes() - withLiveEvents, 100 * payload.size());
    EXPECT_EQ (counts.ends, 0);
}

// A peer that sends faster than the message thread takes its frames fills its socket and waits;
// nothing piles up without bound in the editor, and nothing is lost.
TEST (ViewProcessConnection, ReceivedFramesWaitingForTheMessageThreadAreBounded)
{
    if (! juce::File ("/usr/bin/python3").existsAsFile())
        GTEST_SKIP() << "no python3 for the sending peer";

    juce::TemporaryFile report;
    Peer peer (R"py(#!/usr/bin/python3
import socket, struct, sys, time
s = socket.socket(fileno=3)
s.setblocking(False)
body = b'M' + b'x' * 1024
frame = struct.pack('<I', len(body)) + body
written, pending, stalled, told = 0, b'', None, False
def tell():
    with open(')py" + report.getFile().getFullPathName() + R"py(', 'w') as f:
        f.write(str(written))
while written < 20000:
    if not pending:
        pending = frame
    try:
        pending = pending[s.send(pending):]
        stalled = None
        if not pending:
            written += 1
    except BlockingIOError:
        stalled = stalled or time.time()
        if not told and time.time() - stalled > 1.0:
            tell()
            told = True
        time.sleep(0.005)
if not told:
    tell()
# Stay until the editor closes its end, as the view program does.
s.setblocking(True)
while s.recv(65536):
    pass
)py");
    Counts counts;
    ViewProcessConnection::Limits limits;
    limits.maxReceivedWaitingFrames = 64;
    auto connection = connect (peer, counts, limits);
    ASSERT_NE (connection, nullptr);

    // The message thread does not run: the reader must stop taking frames.
    for (int waited = 0; report.getFile().getSize() == 0 && waited < tessavine::test::busyMachineTimeoutMs; waited += 10)
        juce::Thread::sleep (10);

    const auto writtenWhileStalled = report.getFile().loadFileAsString().getIntValue();
    EXPECT_GT (writtenWhileStalled, 0);
    EXPECT_LT (writtenWhileStalled, 5000);

    EXPECT_TRUE (tessavine::test::pumpMessagesUntil ([&] { return counts.frames >= 20000; }));
    EXPECT_EQ (counts.frames, 20000);
    EXPECT_EQ (counts.ends, 0);
}

// A page message past the page server's bound is not read, from either socket, and the next one
// is; a page channel whose stream breaks is closed, so that its writer fails instead of waiting
// for good on a socket no one reads.
TEST (ViewProcessConnection, PageMessagesPastTheBoundAreNotReadAndABrokenPageChannelIsClosed)
{
    if (! juce::File ("/usr/bin/python3").existsAsFile())
        GTEST_SKIP() << "no python3 for the sending peer";

    Peer peer (R"py(#!/usr/bin/python3
import socket, struct, time
view, page = socket.socket(fileno=3), socket.socket(fileno=4)
bound = 16 << 20
frame = lambda body: struct.pack('<I', len(body) + 1) + b'M' + body
for s in (view, page):
    for body in (b'x' * bound, b'y' * (bound + 1), b'after'):
        s.sendall(frame(body))
try:
    page.sendall(struct.pack('<I', (64 << 20) + 1) + b'M' + b'z' * (64 << 20))
    view.sendall(frame(b'page channel left open'))
except OSError:
    view.sendall(frame(b'page channel closed'))
# Stay until the editor closes its end, as the view program does.
while view.recv(65536):
    pass
)py");

    std::vector<std::string> received;   // the short bodies, and the long ones' sizes
    std::atomic<int> ends { 0 };
    juce::String error;
    auto connection = ViewProcessConnection::start (peer.executable(),
                                                    { [&received] (vp::Kind, const std::string& body)
                                                      {
                                                          received.push_back (body.size() > 100 ? std::to_string (body.size()) : body);
                                                      },
                                                      [&ends] { ++ends; },
                                                      [] (const std::vector<ViewProcessConnection::PageEvent>&) { return std::string(); } },
                                                    error, {});
    ASSERT_NE (connection, nullptr) << error;

    EXPECT_TRUE (tessavine::test::pumpMessagesUntil ([&] { return received.size() >= 5; }, 60000));
    std::sort (received.begin(), received.end());
    const auto bound = std::to_string (vp::maxPageMessageSize);
    EXPECT_EQ (received, (std::vector<std::string> { bound, bound, "after", "after", "page channel closed" }));
    EXPECT_EQ (ends, 0);
}
