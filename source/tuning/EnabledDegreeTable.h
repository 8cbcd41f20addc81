#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tessavine
{
/**
    Which degrees of the current scale chords may use.

    The flags belong to degree numbers, not to pitches: a new scale with the same number of
    degrees keeps them.
*/
struct EnabledDegreeTable
{
    /** One flag per scale degree; index = degree number. */
    std::vector<bool> enabled;

    /** The numbers of the set flags, ascending; the single number 0 when no flag is set
        (empty only when there are no flags at all).
    */
    std::vector<int> enabledIndices;

    /** The scale's degree count that the table was written for (0 before the first write). */
    int degreeCount = 0;
};

//==============================================================================
/**
    The double-buffered enabled-degree table that the audio thread reads once per block.

    Writers build a complete table in the record that is not published and publish it with one
    atomic operation. Writers are serialised by a mutex; a writer never refills a record that a
    reader still holds, so a reader always sees one complete table. Readers never wait and never
    lock: acquiring a table is one atomic read-modify-write that both reads the published index
    and registers the reader.

    Writers may allocate; reading allocates nothing.

    @code
    {
        const auto reader = tables.read();          // audio thread, once per block
        useDegrees (reader->enabledIndices, reader->degreeCount);
    }                                               // released here
    @endcode
*/
class EnabledDegreeTables
{
public:
    /** Both records start empty; record 0 is published. Reserves room for 128 degrees so that
        writes of up to that many degrees do not allocate.
    */
    EnabledDegreeTables();

    //==============================================================================
    /** A reader's hold on the table that was published when read() was called. The table stays
        unchanged for as long as the handle lives; keep it short (one block's voice set-up).
    */
    class ReadHandle
    {
    public:
        ReadHandle (ReadHandle&& other) noexcept;
        ReadHandle (const ReadHandle&) = delete;
        ReadHandle& operator= (const ReadHandle&) = delete;
        ReadHandle& operator= (ReadHandle&&) = delete;
        ~ReadHandle();

        const EnabledDegreeTable& operator*() const noexcept    { return *table; }
        const EnabledDegreeTable* operator->() const noexcept   { return table; }

        /** The index (0 or 1) of the record held. */
        int getIndex() const noexcept                             { return index; }

    private:
        friend class EnabledDegreeTables;
        ReadHandle (EnabledDegreeTables& owner, int index) noexcept;

        EnabledDegreeTables* owner;
        const EnabledDegreeTable* table;
        int index;
    };

    /** Acquires the published table without waiting. Real-time safe. */
    ReadHandle read() noexcept;

    //==============================================================================
    /** Publishes count set flags, the indices 0..count-1 and degreeCount = count, and remembers
        count as the degree count of the last rebuild. A count of 0 or less gives empty lists.
    */
    void rebuild (int count);

    /** Rebuilds with degreeCount only when it differs from that of the last rebuild
        or restore; the test and the rebuild happen under the writer lock.
        @returns true if a table was published.
    */
    bool sync (int degreeCount);

    /** sync() for the audio thread: never waits, neither for another writer nor for a reader
        of the unpublished record.
        @returns false when it would have had to wait; nothing changed then, and the caller
                 tries again later.
    */
    bool trySync (int degreeCount) noexcept;

    /** Publishes the published table with the flag of one degree changed. A degree below 0 or
        beyond the flags, or a published table without flags, changes nothing.
        @returns true if a table was published.
    */
    bool write (int degree, bool enabled);

    /** Publishes the given flags (their number need not equal degreeCount) with the table's
        degreeCount set to it, and remembers it as the degree count of the last rebuild.
    */
    void restore (const std::vector<bool>& flags, int degreeCount);

    /** A copy of the published table's flags. Allocates; not for the audio thread. */
    std::vector<bool> copyFlags();

    /** A copy of the whole published table. Allocates; not for the audio thread. */
    EnabledDegreeTable copyTable();

    /** The degree count of the last rebuild or restore (0 before the first). */
    int getRebuiltDegreeCount() const noexcept      { return rebuiltDegreeCount.load(); }

    /** The index (0 or 1) of the published record. */
    int getPublishedIndex() const noexcept          { return (int) (state.load() & activeBit); }

    /** Holds off every writer for as long as the returned lock lives; for tests that show
        the audio thread never waits for it. */
    [[nodiscard]] std::unique_lock<std::mutex> holdWriterLock()    { return std::unique_lock<std::mutex> (writerLock); }

private:
    // One word holds the published index (bit 0) and, per record, the number of readers that
    // hold it (15 bits each). A reader registers on both records and reads the index in a single
    // fetch_add, then drops the record it does not need, so no writer can slip between reading
    // the index and registering.
    static constexpr std::uint32_t activeBit = 1u;
    static constexpr std::uint32_t readerOne[2] = { 1u << 1, 1u << 16 };
    static constexpr std::uint32_t readerMask = 0x7fffu;

    static int readersOf (std::uint32_t word, int index) noexcept;
    static void fillIndices (EnabledDegreeTable& table);

    // Called with writerLock held: waits until nobody reads the unpublished record, lets fill
    // write it, then publishes it.
    template <typename Fill>
    void publish (Fill&& fill);

    void release (int index) noexcept;
    void rebuildLocked (int count);
    static void fillAll (EnabledDegreeTable& table, int count);

    std::array<EnabledDegreeTable, 2> enabledDegreeTables;
    std::atomic<std::uint32_t> state { 0 };
    std::atomic<int> rebuiltDegreeCount { 0 };
    std::mutex writerLock;
};
} // namespace tessavine
