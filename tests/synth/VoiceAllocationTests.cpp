// Counts heap allocations on the audio path of the voices. The global allocation functions of
// this test binary are replaced by forwarding ones that count only on a thread that has asked
// for it, so every other test in the binary is unaffected.

#include "support/VoiceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

using namespace tessavine;

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void* allocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;

    void* p = nullptr;
    const auto align = std::max ((std::size_t) alignment, sizeof (void*));

    if (posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
        return p;

    throw std::bad_alloc();
}

/** Counts the allocations made on this thread while it lives. */
struct AllocationCounter
{
    AllocationCounter()  { allocationCount = 0; countingAllocations = true; }
    ~AllocationCounter() { countingAllocations = false; }

    int count() const    { return allocationCount; }

    /** Stops counting while the test itself allocates. */
    struct Pause
    {
        Pause()  { countingAllocations = false; }
        ~Pause() { countingAllocations = true; }
    };
};
} // namespace

void* operator new (std::size_t size)                                        { return allocate (size); }
void* operator new[] (std::size_t size)                                      { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept        { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept      { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                    { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                  { return allocateAligned (size, a); }
void operator delete (void* p) noexcept                                      { std::free (p); }
void operator delete[] (void* p) noexcept                                    { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                         { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                       { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept               { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept             { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                  { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept       { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept     { std::free (p); }

using namespace voicetest;

TEST (VoiceAllocation, CounterSeesAnAllocation)
{
    AllocationCounter counter;
    auto p = std::make_unique<int> (3);
    EXPECT_EQ (counter.count(), 1);
}

// Everything the audio thread does with the voices, over several notes with chords of every
// voicing mode, strum, detune, layers and voice stealing, allocates nothing.
TEST (VoiceAllocation, AudioThreadPathAllocatesNothing)
{
    Rig rig { 48000.0, 512, 8 };
    rig.useEverySoundFeature();
    rig.settings.lfoDepth = 0.3f;

    // Degree lists of the sizes a scale can have, copied into the voices every block.
    std::vector<int> edo53 (53);
    std::iota (edo53.begin(), edo53.end(), 0);
    const std::vector<std::vector<int>> degreeLists { { 0, 2, 4, 5, 7, 9, 11 }, { 0 }, {}, edo53 };
    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer noMidi;

    AllocationCounter counter;

    for (int note = 0; note < 40; ++note)
    {
        {
            const AllocationCounter::Pause testOwnWork;
            rig.settings.voicingMode = note % 8;
            rig.settings.degrees = degreeLists[(size_t) note % degreeLists.size()];
            rig.settings.degreeCount = rig.settings.degrees.size() == 53 ? 53 : 12;
            rig.settings.lfoPhase = 0.1f * (float) note;
        }

        rig.configure();
        rig.synth.noteOn (1, 30 + (note * 5) % 80, 0.8f);
        out.clear();
        rig.synth.renderNextBlock (out, noMidi, 0, 512);

        if (note % 3 == 0)
            rig.synth.noteOff (1, 30 + ((note - 3) * 5) % 80, 0.5f, true);
    }

    for (int block = 0; block < 20; ++block)
    {
        rig.configure();
        rig.synth.renderNextBlock (out, noMidi, 0, 512);
    }

    EXPECT_EQ (counter.count(), 0);
}
