#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tessavine
{
//==============================================================================
/**
    One partial of a bank's additive recipe.

    The partial fades in along a sin-squared curve while the wavetable position moves from
    morphStart to morphEnd and keeps its full weight above that; a partial whose morphEnd is
    not above its morphStart is present at full weight in every frame.
*/
struct WavetablePartial
{
    double ratio;       ///< Frequency as a multiple of the frame's fundamental (one cycle per frame).
    double morphStart;  ///< Position (0..1) at or below which the partial is absent.
    double morphEnd;    ///< Position at or above which the partial has its full weight.
    double amplitude;   ///< Weight at full presence.
    double phase;       ///< Start phase in radians.
};

/** A read-only view of one bank's partial table. */
struct WavetablePartialTable
{
    const WavetablePartial* partials = nullptr;
    int size = 0;
};

//==============================================================================
/**
    Twenty generated wavetable banks with their build-once slots.

    A bank is one contiguous block of numMipLevels x framesPerMipLevel x frameSize floats,
    mip-major: sample s of frame f of mip level m lies at (m * 256 + f) * 2048 + s. Blocks are
    aligned to 2 MiB and asked to be backed by huge pages where the system offers them: the
    oscillators read frames scattered over hundreds of MiB, and with small pages a good part of
    their time went into page-table walks. Each slot
    is built at most once, under its own mutex, and is then never changed or freed while the
    store lives, so a returned pointer stays valid for the store's life.

    The process-wide store is reached through WavetableBanks; separate stores exist for
    tests and benchmarks, which need banks that are not built yet.
*/
class WavetableBankStore
{
public:
    /** Fills a block of WavetableBanks::samplesPerBank floats with the bank of the given index. */
    using Generator = void (*) (float* destination, int bankIndex);

    /** Creates a store whose slots are all unbuilt; banks are made by the given generator
        (by default the additive generator with each bank's partial table).
    */
    explicit WavetableBankStore (Generator generator = nullptr);
    ~WavetableBankStore();

    /** Returns the bank (index clamped to 0..19), building it first if needed.

        Never returns null. Blocks while the bank is being built, by this caller or by another
        thread that started first; a ready bank is returned without locking or allocating.
        If the block cannot be allocated, the allocator's exception reaches the caller and the
        slot stays unbuilt, so a later call tries again.
    */
    const float* getBank (int bankIndex);

    /** Returns the bank (index clamped to 0..19) if it is ready, otherwise nullptr.

        Never waits, locks or allocates: this is the form for the audio thread, whose caller
        keeps playing the bank it already has until the requested one is ready.
    */
    const float* getBankIfReady (int bankIndex) const noexcept;

    /** True once the bank (index clamped to 0..19) has been built. */
    bool isBankReady (int bankIndex) const noexcept;

    /** Moves a bank that is not ready yet (index clamped to 0..19) to the front of the build
        queue: prewarmAllBanks() starts the most recently requested banks first, then the rest
        in index order. Never waits, locks or allocates, so the audio thread may call it.
    */
    void requestBank (int bankIndex) noexcept;

    /** Builds every bank that is not ready yet: the requested ones first, latest request
        first, then the others in index order.

        The work is shared among up to numThreads threads (the calling one included); each bank
        is built once, under its own mutex, by the thread that takes it, and a request made
        while the build runs decides which bank the next free thread takes. Returns when every
        bank is ready; an allocation failure is rethrown after all threads finished.
    */
    void prewarmAllBanks (int numThreads);

    /** The number of threads prewarmAllBanks() uses for a background build on this machine. */
    static int getDefaultBuildThreadCount() noexcept;

private:
    /** Gives back a bank's block, which comes from an allocation aligned to a huge page. */
    struct BlockDeleter
    {
        void operator() (float* block) const noexcept;
    };

    struct Slot
    {
        std::unique_ptr<float[], BlockDeleter> block;
        std::atomic<bool> ready { false };
        std::mutex buildLock;
        std::atomic<bool> taken { false };              // a prewarmAllBanks() thread builds it
        std::atomic<std::uint64_t> requestOrder { 0 };  // 0: never requested; higher: later
    };

    int takeNextBank() noexcept;

    Generator generator;
    std::array<Slot, 20> slots;
    std::atomic<std::uint64_t> requestCount { 0 };

    WavetableBankStore (const WavetableBankStore&) = delete;
    WavetableBankStore& operator= (const WavetableBankStore&) = delete;
};

//==============================================================================
/**
    The process-wide store of the twenty wavetable banks that every oscillator reads, and the
    additive generator that makes them.

    All plug-in instances in a process share the banks; each is generated the first time
    anybody asks for it and stays in memory, unchanged, until the process ends.
*/
class WavetableBanks
{
public:
    static constexpr int numBanks = 20;
    static constexpr int numMipLevels = 11;
    static constexpr int framesPerMipLevel = 256;
    static constexpr int lastFrame = framesPerMipLevel - 1;    ///< the frame a position of 1 selects
    static constexpr int frameSize = 2048;
    static constexpr std::size_t samplesPerMipLevel = (std::size_t) framesPerMipLevel * frameSize;
    static constexpr std::size_t samplesPerBank = (std::size_t) numMipLevels * samplesPerMipLevel;

    /** Partials above this frequency (Hz) are left out of a mip level. */
    static constexpr double bandLimit = 21600.0;

    /** The lowest fundamental (Hz) that mip level m is made for: 20 x 2^m. */
    static constexpr double mipBaseFrequency (int mipLevel) noexcept { return 20.0 * (double) (1 << mipLevel); }

    /** Index of the first float of a frame within a bank. */
    static constexpr std::size_t frameOffset (int mipLevel, int frame) noexcept
    {
        return ((std::size_t) mipLevel * framesPerMipLevel + (std::size_t) frame) * frameSize;
    }

    //==============================================================================
    /** Returns the first float of a bank (index clamped to 0..19), generating it if needed.

        Never returns null and may block while the bank is generated (by this thread or one that
        started first), so call it from the message thread, a background task or an offline
        render, which nothing waits for. For the audio thread in real time use getBankIfReady().
    */
    static const float* getBank (int bankIndex);

    /** Returns the bank (index clamped to 0..19) if it is ready, otherwise nullptr.

        Never waits, locks or allocates. The audio thread calls this and keeps playing the bank
        it has until the requested one is ready; bank 0 is ready once any oscillator exists,
        and the background task of the processor's first prepareToPlay builds the rest.
    */
    static const float* getBankIfReady (int bankIndex) noexcept;

    /** True once the bank (index clamped to 0..19) has been generated. */
    static bool isBankReady (int bankIndex) noexcept;

    /** Moves a bank that is not ready yet to the front of the background build; the latest
        request goes first. Never waits, locks or allocates (audio thread).
    */
    static void requestBank (int bankIndex) noexcept;

    /** Generates every bank that is not ready yet (the body of the background task).

        Requested banks are started first, latest request first, then the others in index
        order, shared among a few threads; a bank that another thread is already building is
        waited for, not built again.
    */
    static void prewarmAllBanks();

    //==============================================================================
    /** The partial table of a bank (index clamped to 0..19). */
    static WavetablePartialTable getPartialTable (int bankIndex) noexcept;

    /** The display name of a bank (index clamped to 0..19), e.g. "JI Harmonic". */
    static const char* getBankName (int bankIndex) noexcept;

    /** Fills a whole bank (samplesPerBank floats) by additive synthesis from a partial table.

        Every sample is the weighted sum of the partials that are below the mip level's band
        limit and whose morph weight is above 0.0001, each less its mean over the frame, divided
        by the sum of those weights when that exceeds 1: every frame is centred on 0 (no DC),
        even where a ratio is not a whole number. All arithmetic is double precision and each
        sample is stored as a float.
    */
    static void buildPartialBank (float* destination, const WavetablePartial* partials, int numPartials);

    /** Fills a bank with the generator of the given bank index (clamped to 0..19). */
    static void buildBank (float* destination, int bankIndex);

private:
    static WavetableBankStore& getStore();

    WavetableBanks() = delete;
};
} // namespace tessavine
