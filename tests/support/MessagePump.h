#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The step JUCE's own dispatch loop runs; tests drive it directly, since modal loops are off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tessavine::test
{

/** How long a test waits for what it needs: made for a machine under heavy load (and a sanitizer
    build), so that only a hang reaches it.
*/
constexpr int busyMachineTimeoutMs = 60000;

/** Delivers the message thread's pending messages until done() holds or the time is up;
    returns done(). The caller must be the message thread.
*/
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = busyMachineTimeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Delivers pending messages for the given time. */
inline void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

} // namespace tessavine::test
