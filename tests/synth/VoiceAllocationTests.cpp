// Counts the C++ allocations (operator new) on the audio path of the voices, on the calling
// thread only, so every other test in the binary is unaffected. The rig's juce::Synthesiser is
// not the voices: its voice stealing allocates through JUCE's containers, which is why the
// processor has a synthesiser of its own.

#include "support/AllocationCounter.h"
#include "support/VoiceRig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tessavine::test;

TEST (VoiceAllocation, CounterSeesAnAllocation)
{
    ScopedAllocationCount counter;
    auto p = std::make_unique<int> (3);
    EXPECT_EQ (counter.getNewCalls(), 1);
}

// Everything the audio thread does with the voices, over several notes with chords of every
// voicing mode, strum, detune, layers and voice stealing, allocates nothing.
TEST (VoiceAllocation, AudioThreadPathAllocatesNothing)
{
    Rig rig { 48000.0, 512, 8 };
    rig.useEverySoundFeature();
    rig.settings.lfoDepthA = rig.settings.lfoDepthB = 0.3f;

    // Degree lists of the sizes a scale can have, copied into the voices every block.
    std::vector<int> edo53 (53);
    std::iota (edo53.begin(), edo53.end(), 0);
    const std::vector<std::vector<int>> degreeLists { { 0, 2, 4, 5, 7, 9, 11 }, { 0 }, {}, edo53 };
    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer noMidi;

    ScopedAllocationCount counter;

    for (int note = 0; note < 40; ++note)
    {
        {
            const ScopedAllocationCount::Pause testOwnWork;
            rig.settings.voicingMode = note % 8;
            rig.settings.degrees = degreeLists[(size_t) note % degreeLists.size()];
            rig.settings.degreeCount = rig.settings.degrees.size() == 53 ? 53 : 12;
            rig.settings.lfoPhaseA = rig.settings.lfoPhaseB = 0.1f * (float) note;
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

    EXPECT_EQ (counter.getNewCalls(), 0);
}
