#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if TESSAVINE_ALLOCATION_COUNTING
// glibc's own entry points, so that the counting wrappers below can forward to them.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}
#endif

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long deallocations = 0;

// Break here in a debugger to see where a counted allocation comes from.
extern "C" __attribute__ ((noinline)) void tessavineAllocationHook()
{
    asm volatile ("");
}

inline void noteAllocation() noexcept
{
    if (counting)
    {
        ++allocations;
        tessavineAllocationHook();
    }
}
} // namespace

#if TESSAVINE_ALLOCATION_COUNTING
extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();

    if (auto* pointer = __libc_memalign (alignment, size))
    {
        *result = pointer;
        return 0;
    }

    return ENOMEM;
}

void free (void* pointer)
{
    if (pointer != nullptr && counting)
        ++deallocations;

    __libc_free (pointer);
}
}
#endif

ScopedAllocationCount::ScopedAllocationCount()
    : allocationsAtStart (allocations), deallocationsAtStart (deallocations), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    counting = wasCounting;
}

long ScopedAllocationCount::getAllocations() const      { return allocations - allocationsAtStart; }
long ScopedAllocationCount::getDeallocations() const    { return deallocations - deallocationsAtStart; }
