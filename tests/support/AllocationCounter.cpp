/*
 * Counts heap calls made by the calling thread while a `ScopedAllocationCount` is alive. Where
 * counting is compiled in, the C allocation functions are replaced by wrappers that bump
 * thread-local tallies and forward to glibc's internal entry points. The global `operator new` and
 * `delete` are replaced in every build: `new` counts its own calls, then allocates through
 * `malloc` or `posix_memalign`, so in wrapped builds the same call is counted again there. The
 * scope and `Pause` each save and restore the counting flag, so they nest. The getters report
 * differences from totals captured at construction.
 */
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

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
// Thread-local, so each thread has its own flag and tallies. The tallies are never reset; scopes
// measure by subtracting a start snapshot.
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long deallocations = 0;

// Break here in a debugger to see where a counted allocation comes from.
extern "C" __attribute__ ((noinline)) void tessavineAllocationHook()
{
    // The empty volatile asm, with noinline, keeps the call and the function body in place so a
    // breakpoint here has something to stop on.
    asm volatile ("");
}

inline void noteAllocation() noexcept
{
    if (counting)
    {
        ++allocations;
        // Called only for counted allocations, so a breakpoint stops only inside an active,
        // unpaused scope.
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
    // Forwards to glibc's internal entry rather than `malloc`, which here is this wrapper itself
    // and would recurse.
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    // Every `realloc` call counts as one allocation, whatever the pointer and size.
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

    // On failure `*result` is left untouched and `ENOMEM` is returned, the form POSIX gives for
    // this call.
    if (auto* pointer = __libc_memalign (alignment, size))
    {
        *result = pointer;
        return 0;
    }

    return ENOMEM;
}

void free (void* pointer)
{
    // Freeing null is not counted, so `delete nullptr` leaves `getDeallocations()` unchanged.
    if (pointer != nullptr && counting)
        ++deallocations;

    __libc_free (pointer);
}
}
#endif

// operator new counts its calls apart, in every build; where malloc is wrapped, what it calls
// counts there as well, as it would without the replacement.
namespace
{
thread_local long newCalls = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++newCalls;

    // Size 0 becomes 1 so that a zero-size `new` gets a distinct non-null pointer, instead of a
    // possible null from `malloc(0)` that would throw.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++newCalls;

    void* p = nullptr;
    // POSIX requires the alignment to be a multiple of `sizeof(void*)`; for example, a requested
    // alignment of 4 on a 64-bit build becomes 8.
    const auto align = std::max ((std::size_t) alignment, sizeof (void*));

    if (posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Every delete form ends here, including the aligned ones, since memory from `posix_memalign`
    // is released with `free`.
    std::free (p);
}
} // namespace

void* operator new (std::size_t size)                                        { return allocate (size); }
void* operator new[] (std::size_t size)                                      { return allocate (size); }
// The nothrow forms turn `std::bad_alloc` into a null return.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept        { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept      { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                    { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                  { return allocateAligned (size, a); }
void operator delete (void* p) noexcept                                      { release (p); }
void operator delete[] (void* p) noexcept                                    { release (p); }
void operator delete (void* p, std::size_t) noexcept                         { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                       { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept               { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept             { release (p); }
void operator delete (void* p, std::align_val_t) noexcept                    { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                  { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept       { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept     { release (p); }

ScopedAllocationCount::ScopedAllocationCount()
    : allocationsAtStart (allocations), deallocationsAtStart (deallocations), newCallsAtStart (newCalls),
      wasCounting (counting)
{
    // The flag is set only after the snapshots are taken, so constructing the scope adds nothing
    // to its own counts.
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    // Restores the earlier flag rather than clearing it, so an inner scope ending inside an outer
    // one leaves the outer still counting.
    counting = wasCounting;
}

ScopedAllocationCount::Pause::Pause() : wasCounting (counting)
{
    counting = false;
}

ScopedAllocationCount::Pause::~Pause()
{
    counting = wasCounting;
}

// For example, if this thread's total was 5 at construction and is 8 now, the result is 3.
long ScopedAllocationCount::getAllocations() const      { return allocations - allocationsAtStart; }
long ScopedAllocationCount::getNewCalls() const         { return newCalls - newCallsAtStart; }
long ScopedAllocationCount::getDeallocations() const    { return deallocations - deallocationsAtStart; }
