#pragma once

// Sanitizer runtimes own the C heap entry points, so the malloc wrappers are left out there and
// only the calls of operator new are counted (getNewCalls()).
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define TESSAVINE_ALLOCATION_COUNTING 0
#else
 #define TESSAVINE_ALLOCATION_COUNTING 1
#endif

/** True where ScopedAllocationCount counts every heap call (not in sanitizer builds, where
    only getNewCalls() counts). */
constexpr bool allocationCountingAvailable = TESSAVINE_ALLOCATION_COUNTING != 0;

/**
    Counts heap activity (malloc, calloc, realloc, the aligned forms and free; operator new and
    delete and JUCE's HeapBlock all end there) made by the calling thread while an instance
    lives. Other threads are not counted.
*/
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    /** Allocations (including reallocations) made so far by this thread within the scope. */
    long getAllocations() const;

    /** Frees made so far by this thread within the scope. */
    long getDeallocations() const;

    /** Calls of operator new (any form) made so far by this thread within the scope, in every
        build: what C++ code allocates, without what calls malloc itself (JUCE's containers). */
    long getNewCalls() const;

    /** Stops the counting of this thread while it lives: a test's own work inside a counted
        scope. */
    class Pause
    {
    public:
        Pause();
        ~Pause();

    private:
        bool wasCounting;
    };

private:
    long allocationsAtStart, deallocationsAtStart, newCallsAtStart;
    bool wasCounting;
};
