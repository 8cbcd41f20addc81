#pragma once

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
