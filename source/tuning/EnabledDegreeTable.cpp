/*
 * Keeps two EnabledDegreeTable records and one atomic word, so the audio thread can take a
 * complete table without locking while other threads replace it. read() registers a reader and
 * picks the published record in a single fetch_add, and the ReadHandle it returns gives the record
 * back when it is destroyed. Each writer takes writerLock, fills the unpublished record once no
 * reader holds it, and flips the published bit with one XOR. rebuiltDegreeCount remembers the
 * count of the last rebuild, trySync or restore, so sync() and trySync() can skip an unchanged
 * count.
 */
#include "tuning/EnabledDegreeTable.h"

#include <thread>

namespace tessavine
{
namespace
{
constexpr int reservedDegrees = 128;
}

EnabledDegreeTables::EnabledDegreeTables()
{
    for (auto& table : enabledDegreeTables)
    {
        table.enabled.reserve (reservedDegrees);
        table.enabledIndices.reserve (reservedDegrees);
    }
}

//==============================================================================
EnabledDegreeTables::ReadHandle::ReadHandle (EnabledDegreeTables& o, int i) noexcept
    : owner (&o), table (&o.enabledDegreeTables[(size_t) i]), index (i)
{
}

EnabledDegreeTables::ReadHandle::ReadHandle (ReadHandle&& other) noexcept
    : owner (other.owner), table (other.table), index (other.index)
{
    // Clearing the moved-from owner stops its destructor from releasing the record a second time.
    other.owner = nullptr;
}

EnabledDegreeTables::ReadHandle::~ReadHandle()
{
    if (owner != nullptr)
        owner->release (index);
}

EnabledDegreeTables::ReadHandle EnabledDegreeTables::read() noexcept
{
    // Adds a reader to both counters and reads the published bit in one step, so no flip can fall
    // between the two. Example: state 1 gives index 1, and subtracting readerOne[0] = 2 then
    // leaves 65537, which is one reader on record 1.
    const auto previous = state.fetch_add (readerOne[0] + readerOne[1], std::memory_order_acq_rel);
    const auto index = (int) (previous & activeBit);
    // Until this subtraction the reader also counts on the unpublished record, which can make a
    // writer wait briefly or make trySync give up.
    state.fetch_sub (readerOne[1 - index], std::memory_order_release);
    return ReadHandle (*this, index);
}

void EnabledDegreeTables::release (int index) noexcept
{
    state.fetch_sub (readerOne[index], std::memory_order_release);
}

int EnabledDegreeTables::readersOf (std::uint32_t word, int index) noexcept
{
    // Dividing by the record's unit moves its 15-bit counter to the bottom. Word 65537 gives 0
    // readers for record 0 and 1 reader for record 1.
    return (int) ((word / readerOne[index]) & readerMask);
}

//==============================================================================
template <typename Fill>
void EnabledDegreeTables::publish (Fill&& fill)
{
    const auto target = 1 - (int) (state.load (std::memory_order_acquire) & activeBit);

    // Readers of the unpublished record took it before the last publish; they finish within
    // a block's voice set-up or a copy, so yielding is enough.
    while (readersOf (state.load (std::memory_order_acquire), target) != 0)
        std::this_thread::yield();

    fill (enabledDegreeTables[(size_t) target]);
    state.fetch_xor (activeBit, std::memory_order_acq_rel);
}

void EnabledDegreeTables::fillIndices (EnabledDegreeTable& table)
{
    table.enabledIndices.clear();

    // Example: flags true, false, true give indices 0 and 2. All false, or no flags at all, give
    // the single index 0.
    for (size_t i = 0; i < table.enabled.size(); ++i)
        if (table.enabled[i])
            table.enabledIndices.push_back ((int) i);

    // Readers that build chords always get at least one degree.
    if (table.enabledIndices.empty())
        table.enabledIndices.push_back (0);
}

void EnabledDegreeTables::fillAll (EnabledDegreeTable& table, int count)
{
    table.enabled.clear();
    table.enabledIndices.clear();
    table.degreeCount = count;

    for (int i = 0; i < count; ++i)
    {
        table.enabled.push_back (true);
        table.enabledIndices.push_back (i);
    }
}

void EnabledDegreeTables::rebuildLocked (int count)
{
    publish ([count] (EnabledDegreeTable& table) { fillAll (table, count); });
    rebuiltDegreeCount.store (count);
}


void EnabledDegreeTables::rebuild (int count)
{
    const std::lock_guard<std::mutex> lock (writerLock);
    rebuildLocked (count);
}

bool EnabledDegreeTables::sync (int degreeCount)
{
    const std::lock_guard<std::mutex> lock (writerLock);

    // An unchanged count publishes nothing, so repeated calls keep the flags changed by write()
    // instead of resetting them all to true.
    if (rebuiltDegreeCount.load() == degreeCount)
        return false;

    rebuildLocked (degreeCount);
    return true;
}

bool EnabledDegreeTables::trySync (int degreeCount) noexcept
{
    // try_to_lock keeps the audio thread from blocking on a writer.
    const std::unique_lock<std::mutex> lock (writerLock, std::try_to_lock);

    if (! lock.owns_lock())
        return false;

    if (rebuiltDegreeCount.load() == degreeCount)
        return true;

    // With the writer lock held nothing is published meanwhile, so a reader that arrives now
    // takes the published record: once no reader holds the unpublished one, it stays free.
    const auto word = state.load (std::memory_order_acquire);
    const auto target = 1 - (int) (word & activeBit);

    // Here a held unpublished record makes the call give up rather than yield as publish() does;
    // nothing has been written yet.
    if (readersOf (word, target) != 0)
        return false;

    fillAll (enabledDegreeTables[(size_t) target], degreeCount);
    state.fetch_xor (activeBit, std::memory_order_acq_rel);
    rebuiltDegreeCount.store (degreeCount);
    return true;
}

bool EnabledDegreeTables::write (int degree, bool enabled)
{
    const std::lock_guard<std::mutex> lock (writerLock);

    // Writers are serialised, so the published record cannot change under this writer.
    const auto& current = enabledDegreeTables[(size_t) getPublishedIndex()];

    if (degree < 0 || degree >= (int) current.enabled.size())
        return false;

    // current is the published record and the lambda fills the other one, so the copy never reads
    // the record it writes.
    publish ([&current, degree, enabled] (EnabledDegreeTable& table)
    {
        table.enabled = current.enabled;
        table.degreeCount = current.degreeCount;
        table.enabled[(size_t) degree] = enabled;
        fillIndices (table);
    });

    return true;
}

void EnabledDegreeTables::restore (const std::vector<bool>& flags, int degreeCount)
{
    const std::lock_guard<std::mutex> lock (writerLock);

    publish ([&flags, degreeCount] (EnabledDegreeTable& table)
    {
        table.enabled = flags;
        table.degreeCount = degreeCount;
        fillIndices (table);
    });

    // A later sync with the same count then keeps the restored flags.
    rebuiltDegreeCount.store (degreeCount);
}

std::vector<bool> EnabledDegreeTables::copyFlags()
{
    const auto reader = read();
    return reader->enabled;
}

EnabledDegreeTable EnabledDegreeTables::copyTable()
{
    const auto reader = read();
    return *reader;
}
} // namespace tessavine
