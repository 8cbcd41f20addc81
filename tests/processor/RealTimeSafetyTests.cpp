#include "support/AllocationCounter.h"
#include "ProcessorTestRig.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

using namespace tessavine;

namespace
{
TEST (AllocationCounter, SeesNewMallocAndJuceHeapBlocks)
{
    if (! allocationCountingAvailable)
        GTEST_SKIP() << "heap calls are not counted in sanitizer trees";

    // Kept visible to the optimiser so that it cannot drop the allocations.
    static void* volatile sink = nullptr;
    ScopedAllocationCount count;

    auto* object = new int (1);
    sink = object;
    delete object;

    juce::HeapBlock<float> block (64);
    sink = block.get();

    std::vector<int> list;
    list.push_back (1);
    sink = list.data();

    EXPECT_EQ (count.getAllocations(), 3);
    EXPECT_EQ (count.getDeallocations(), 1);
    EXPECT_NE (sink, nullptr);
}

enum class Automation { minimum, maximum, random };

struct SoakCase
{
    double rate;
    int preparedBlockSize;
    Automation automation;
};

// Sets every parameter: all at the ends of their ranges, or each at a random position.
void automate (ProcessorRig& rig, Automation automation, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (auto* parameter : rig.processor->getParameters())
    {
        const auto value = automation == Automation::minimum ? 0.0f
                         : automation == Automation::maximum ? 1.0f
                                                             : unit (random);
        parameter->setValueNotifyingHost (value);
    }

    // Keep the worst case audible and busy: every effect on, with the most feedback.
    if (automation == Automation::minimum)
        for (auto* id : { parameterId (P::masterVolume), parameterId (P::gainA), parameterId (P::gainB) })
            rig.set (id, 1.0f);
}

juce::MidiBuffer randomMidi (std::mt19937& random, int numSamples)
{
    juce::MidiBuffer midi;
    std::uniform_int_distribution<int> position (0, juce::jmax (0, numSamples - 1));
    std::uniform_int_distribution<int> key (0, 127), velocity (1, 127), count (0, 6);

    for (int i = count (random); --i >= 0;)
    {
        const auto message = (random() & 3) != 0 ? juce::MidiMessage::noteOn (1, key (random), (juce::uint8) velocity (random))
                                                 : juce::MidiMessage::noteOff (1, key (random));
        midi.addEvent (message, position (random));
    }

    return midi;
}

// Random block sizes up to 8192 at rates from 22.05 to 192 kHz, parameters at their extremes
// and under random automation, about a minute of audio in all: the output stays finite and
// bounded, and after the first blocks processBlock never touches the heap.
TEST (RealTimeSafety, SoakWithRandomBlocksRatesAndAutomation)
{
    const std::vector<SoakCase> cases {
        { 22050.0, 512, Automation::maximum },
        { 32000.0, 64, Automation::random },
        { 44100.0, 1024, Automation::minimum },
        { 48000.0, 256, Automation::random },
        { 88200.0, 2048, Automation::maximum },
        { 96000.0, 128, Automation::random },
        { 192000.0, 512, Automation::random },
    };

    constexpr double secondsPerCase = 60.0 / 7.0;
    constexpr int warmUpBlocks = 8;
    constexpr float bound = 64.0f;

    std::mt19937 random (2024);
    std::uniform_int_distribution<int> blockSize (1, 8192);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, prepared " + juce::String (c.preparedBlockSize));
        ProcessorRig rig (c.rate, c.preparedBlockSize);
        automate (rig, c.automation, random);

        juce::AudioBuffer<float> buffer (2, 8192);
        const auto totalSamples = (int) (c.rate * secondsPerCase);
        long allocations = 0, deallocations = 0;
        float peak = 0.0f;

        for (int done = 0, block = 0; done < totalSamples; ++block)
        {
            const auto n = blockSize (random);
            auto midi = randomMidi (random, n);

            if (c.automation == Automation::random && block % 4 == 0)
                automate (rig, c.automation, random);

            buffer.setSize (2, n, false, false, true);

            {
                ScopedAllocationCount count;
                rig.processor->processBlock (buffer, midi);

                if (block >= warmUpBlocks)
                {
                    allocations += count.getAllocations();
                    deallocations += count.getDeallocations();
                }
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto x = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (x)) << "block " << block << " sample " << i;
                    peak = juce::jmax (peak, std::abs (x));
                }
            }

            done += n;
        }

        EXPECT_LT (peak, bound);
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (deallocations, 0);
    }
}

// A host that automates the tuning parameters calls the listener on the audio thread, between
// blocks; temperament, master tune and stretch changes must not touch the heap there either.
TEST (RealTimeSafety, TuningAutomationOnTheAudioThreadDoesNotAllocate)
{
    ProcessorRig rig;
    rig.render (4096, 512, ProcessorRig::noteOn (60));

    long allocations = 0;
    std::mt19937 random (5);
    juce::AudioBuffer<float> buffer (2, 512);

    for (int block = 0; block < 200; ++block)
    {
        auto midi = ProcessorRig::noteOn (40 + block % 40);
        ScopedAllocationCount count;

        rig.set (parameterId (P::temperamentPreset), (float) (block % 11));
        rig.set (parameterId (P::masterTune), 400.0f + (float) (random() % 800) * 0.1f);
        rig.set (parameterId (P::octaveStretch), 0.95f + (float) (random() % 300) * 0.001f);
        rig.processor->processBlock (buffer, midi);

        if (block >= 22)
            allocations += count.getAllocations() + count.getDeallocations();
    }

    EXPECT_EQ (allocations, 0);
}

// While the message thread holds the engine's scale lock and the degree tables' writer lock (as
// a scale load from the editor does), automated temperament, master tune and stretch must not
// hold up the block; they take effect once the locks are free, and the notes started then sound
// at the new tuning. The locks are held until the blocks are done, however long a loaded machine
// takes for them; a block that waited for them would keep them held until the hold ran out.
TEST (RealTimeSafety, AutomatedTuningNeverWaitsForTheEngineOrTheTables)
{
    ProcessorRig rig (48000.0, 64);
    auto& processor = *rig.processor;
    rig.set (parameterId (P::detuneRandom), 0.0f);
    rig.set (parameterId (P::timingRandom), 0.0f);

    // Five degrees, so that the row chosen below also has the degree tables follow it.
    processor.getTuning().applyScale ({ 0.0, 240.0, 480.0, 720.0, 960.0, 1200.0 }, "Five");
    rig.process (64);

    std::mutex holding;
    std::condition_variable changed;
    bool held = false, blocksDone = false, holdRanOut = false;

    std::thread holder ([&]
    {
        auto scaleLock = processor.getTuning().getEngine().holdScaleLock();
        auto tablesLock = processor.getTuning().getEnabledDegrees().holdWriterLock();
        std::unique_lock<std::mutex> guard (holding);
        held = true;
        changed.notify_all();
        holdRanOut = ! changed.wait_for (guard, std::chrono::seconds (60), [&] { return blocksDone; });
    });

    {
        std::unique_lock<std::mutex> guard (holding);
        changed.wait (guard, [&] { return held; });
    }

    struct Change { tessavine::Parameter parameter; float value; };
    const Change changes[] { { P::temperamentPreset, 9.0f }, { P::masterTune, 432.0f }, { P::octaveStretch, 1.02f } };
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer noMidi;

    for (int block = 0; block < 12; ++block)
    {
        const auto& change = changes[block % 3];
        rig.set (parameterId (change.parameter), change.value);
        processor.processBlock (buffer, noMidi);
    }

    {
        const std::lock_guard<std::mutex> guard (holding);
        blocksDone = true;
    }
    changed.notify_all();
    holder.join();

    ASSERT_FALSE (holdRanOut) << "a block waited for the locks";

    rig.process (64);
    rig.process (64, ProcessorRig::noteOn (62));
    rig.process (64);

    TuningEngine reference;
    reference.setTemperament (9);
    reference.setMasterTune (432.0);
    reference.setOctaveStretch (1.02f);

    EXPECT_EQ (processor.getTuning().getEngine().getNoteFrequencies(), reference.getNoteFrequencies());
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), std::vector<bool> (12, true)) << "a row of twelve degrees";

    const auto notes = processor.collectActiveVoiceLevels();
    ASSERT_FALSE (notes.empty());

    for (const auto& note : notes)
        EXPECT_FLOAT_EQ (note.frequency, (float) reference.getNoteFrequency (note.midiNote)) << "key " << note.midiNote;
}
} // namespace
