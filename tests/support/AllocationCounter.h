#pragma once

// Sanitizer runtimes own the heap entry points, so the counting wrappers are left out there
// and every count stays 0.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define TESSAVINE_ALLOCATION_COUNTING 0
#else
 #define TESSAVINE_ALLOCATION_COUNTING 1
#endif

/** True where ScopedAllocationCount really counts (not in sanitizer builds). */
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

private:
    long allocationsAtStart, deallocationsAtStart;
    bool wasCounting;
};
