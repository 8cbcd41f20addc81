/*
 * Lets the audio thread read a complete EnabledIntervalTable without locking while other threads
 * replace it. It keeps two records and an atomic word that holds the published index and a reader
 * count for each record. read() registers on both records and learns the index in one fetch_add,
 * then keeps only the published one until its ReadHandle is destroyed. Writers serialise on
 * writerLock, fill the record no reader holds and publish it with one XOR.
 * intervalTableDegreeCount records the scaleSize of the last rebuild, trySync or restore.
 */
#include "tuning/EnabledIntervalTable.h"

#include <thread>

namespace
{
constexpr int reservedDegrees = 128;
}

EnabledIntervalTables::EnabledIntervalTables()
{
    for (auto& table : enabledIntervalTables)
    {
        table.enabled.reserve (reservedDegrees);
        table.enabledIndices.reserve (reservedDegrees);
    }
}

//==============================================================================
EnabledIntervalTables::ReadHandle::ReadHandle (EnabledIntervalTables& o, int i) noexcept
    : owner (&o), table (&o.enabledIntervalTables[(size_t) i]), index (i)
{
}

EnabledIntervalTables::ReadHandle::ReadHandle (ReadHandle&& other) noexcept
    : owner (other.owner), table (other.table), index (other.index)
{
    other.owner = nullptr;
}

EnabledIntervalTables::ReadHandle::~ReadHandle()
{
    if (owner != nullptr)
        owner->release (index);
}

EnabledIntervalTables::ReadHandle EnabledIntervalTables::read() noexcept
{
    // Example: state 0 (record 0 published) returns 0, and after subtracting readerOne[1] = 65536
    // the word is 2, which is one reader on record 0.
    const auto previous = state.fetch_add (readerOne[0] + readerOne[1], std::memory_order_acq_rel);
    const auto index = (int) (previous & activeBit);
    state.fetch_sub (readerOne[1 - index], std::memory_order_release);
    return ReadHandle (*this, index);
}

void EnabledIntervalTables::release (int index) noexcept
{
    state.fetch_sub (readerOne[index], std::memory_order_release);
}

int EnabledIntervalTables::readersOf (std::uint32_t word, int index) noexcept
{
    // Example: word 2 gives 1 reader of record 0 and none of record 1. Each counter holds up to
    // 0x7fff readers.
    return (int) ((word / readerOne[index]) & readerMask);
}

//==============================================================================
template <typename Fill>
void EnabledIntervalTables::publish (Fill&& fill)
{
    const auto target = 1 - (int) (state.load (std::memory_order_acquire) & activeBit);

    // Readers of the unpublished record took it before the last publish; they finish within
    // a block's voice set-up or a copy, so yielding is enough.
    while (readersOf (state.load (std::memory_order_acquire), target) != 0)
        std::this_thread::yield();

    fill (enabledIntervalTables[(size_t) target]);
    // The acq_rel flip makes the fill visible to every reader whose fetch_add sees the new bit.
    // Readers of the old record keep it until they release it.
    state.fetch_xor (activeBit, std::memory_order_acq_rel);
}

void EnabledIntervalTables::fillIndices (EnabledIntervalTable& table)
{
    table.enabledIndices.clear();

    // Example: flags false, true, true give indices 1 and 2.
    for (size_t i = 0; i < table.enabled.size(); ++i)
        if (table.enabled[i])
            table.enabledIndices.push_back ((int) i);

    // Readers that build chords always get at least one degree.
    if (table.enabledIndices.empty())
        table.enabledIndices.push_back (0);
}

void EnabledIntervalTables::fillAll (EnabledIntervalTable& table, int count)
{
    table.enabled.clear();
    table.enabledIndices.clear();
    table.degreeCount = count;

    // Example: count 3 gives flags true, true, true and indices 0, 1, 2. A count of 0 or less
    // gives empty lists.
    for (int i = 0; i < count; ++i)
    {
        table.enabled.push_back (true);
        table.enabledIndices.push_back (i);
    }
}

void EnabledIntervalTables::rebuildLocked (int count)
{
    publish ([count] (EnabledIntervalTable& table) { fillAll (table, count); });
    intervalTableDegreeCount.store (count);
}


void EnabledIntervalTables::rebuild (int count)
{
    const std::lock_guard<std::mutex> lock (writerLock);
    rebuildLocked (count);
}

bool EnabledIntervalTables::sync (int scaleSize)
{
    const std::lock_guard<std::mutex> lock (writerLock);

    // An unchanged scaleSize returns false and publishes nothing, so flags changed by write()
    // survive the call.
    if (intervalTableDegreeCount.load() == scaleSize)
        return false;

    rebuildLocked (scaleSize);
    return true;
}

bool EnabledIntervalTables::trySync (int scaleSize) noexcept
{
    const std::unique_lock<std::mutex> lock (writerLock, std::try_to_lock);

    if (! lock.owns_lock())
        return false;

    if (intervalTableDegreeCount.load() == scaleSize)
        return true;

    // With the writer lock held nothing is published meanwhile, so a reader that arrives now
    // takes the published record: once no reader holds the unpublished one, it stays free.
    const auto word = state.load (std::memory_order_acquire);
    const auto target = 1 - (int) (word & activeBit);

    // A reader on the unpublished record makes this return false instead of waiting; no record has
    // been touched yet.
    if (readersOf (word, target) != 0)
        return false;

    fillAll (enabledIntervalTables[(size_t) target], scaleSize);
    state.fetch_xor (activeBit, std::memory_order_acq_rel);
    intervalTableDegreeCount.store (scaleSize);
    return true;
}

bool EnabledIntervalTables::write (int degree, bool enabled)
{
    const std::lock_guard<std::mutex> lock (writerLock);

    // Writers are serialised, so the published record cannot change under this writer.
    const auto& current = enabledIntervalTables[(size_t) getPublishedIndex()];

    // A negative degree, or one at or beyond the flag count, returns false without publishing.
    if (degree < 0 || degree >= (int) current.enabled.size())
        return false;

    publish ([&current, degree, enabled] (EnabledIntervalTable& table)
    {
        // Copying from the published record into the unpublished one keeps every other flag and
        // the degree count.
        table.enabled = current.enabled;
        table.degreeCount = current.degreeCount;
        table.enabled[(size_t) degree] = enabled;
        fillIndices (table);
    });

    return true;
}

void EnabledIntervalTables::restore (const std::vector<bool>& flags, int scaleSize)
{
    const std::lock_guard<std::mutex> lock (writerLock);

    publish ([&flags, scaleSize] (EnabledIntervalTable& table)
    {
        table.enabled = flags;
        table.degreeCount = scaleSize;
        fillIndices (table);
    });

    // restore counts as a rebuild, so a later sync with this scaleSize will not reset the flags.
    intervalTableDegreeCount.store (scaleSize);
}

std::vector<bool> EnabledIntervalTables::copyFlags()
{
    const auto reader = read();
    return reader->enabled;
}

EnabledIntervalTable EnabledIntervalTables::copyTable()
{
    const auto reader = read();
    return *reader;
}
