/*
 * Checks that AllocationFreeSynthesiser's voice-stealing choice matches juce::Synthesiser's for
 * the same voice state, and that it allocates nothing. ComparingSynthesiser asks both
 * findVoiceToSteal overloads about sound 0 on channel 1. A seeded random walk of note-ons,
 * note-offs and sustain-pedal changes drives eight TestVoices. Before each step's block is
 * rendered, and only when every voice is active, both rules are asked about that step's note.
 * TestVoice stays active for 40 render calls after a tail-off release, so the pool holds a mix of
 * held, sustained and releasing notes.
 */
#include "support/AllocationCounter.h"
#include "processor/AllocationFreeSynthesiser.h"

#include <gtest/gtest.h>

#include <random>

using namespace tessavine;

namespace
{
// Applies to every note and channel, so every note-on finds a sound.
struct TestSound : public juce::SynthesiserSound
{
    bool appliesToNote (int) override      { return true; }
    bool appliesToChannel (int) override   { return true; }
};

// A voice that sounds until released, then stays in its release for a while.
struct TestVoice : public juce::SynthesiserVoice
{
    bool canPlaySound (juce::SynthesiserSound*) override          { return true; }
    // -1 marks a held note; the countdown in renderNextBlock ignores it because it only runs while
    // releaseLeft is above zero.
    void startNote (int, float, juce::SynthesiserSound*, int) override { releaseLeft = -1; }
    void stopNote (float, bool allowTailOff) override
    {
        // With tail-off the voice stays busy for 40 more render calls; without it, the note is
        // cleared at once.
        if (allowTailOff)
            releaseLeft = 40;
        else
            clearCurrentNote();
    }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override
    {
        // The pre-decrement clears the note on the call that takes releaseLeft from 1 to 0, which
        // is the 40th call after stopNote.
        if (releaseLeft > 0 && --releaseLeft == 0)
            clearCurrentNote();
    }

    // -1 while held or idle, 1..40 while releasing.
    int releaseLeft = -1;
};

// Exposes both stealing rules for the same synthesiser state.
struct ComparingSynthesiser : public AllocationFreeSynthesiser
{
    // Sound 0 and MIDI channel 1 match the single sound and the channel of every event the test
    // sends.
    juce::SynthesiserVoice* ours (int note) const
    {
        return AllocationFreeSynthesiser::findVoiceToSteal (getSound (0).get(), 1, note);
    }

    juce::SynthesiserVoice* juces (int note) const
    {
        // A qualified call to the base class runs JUCE's own rule, not the override.
        return juce::Synthesiser::findVoiceToSteal (getSound (0).get(), 1, note);
    }
};

// Random playing with sustain pedal and releases; whenever every voice is busy, the fixed-storage
// rule must pick exactly the voice JUCE's rule picks, without touching the heap.
TEST (AllocationFreeSynthesiser, StealsTheVoiceJuceWouldSteal)
{
    ComparingSynthesiser synth;
    synth.addSound (new TestSound());

    for (int i = 0; i < 8; ++i)
        synth.addVoice (new TestVoice());

    synth.setCurrentPlaybackSampleRate (48000.0);

    // The fixed seed makes the 5000 steps, and any failing step number, repeatable.
    std::mt19937 random (99);
    juce::AudioBuffer<float> buffer (2, 16);
    int comparisons = 0;

    for (int step = 0; step < 5000; ++step)
    {
        // Notes 36..83.
        const auto note = 36 + (int) (random() % 48);
        juce::MidiBuffer midi;

        // Half the steps are note-ons and a sixth each are note-offs, sustain pedal (CC 64) on or
        // off, and nothing, so the pool keeps filling up.
        switch (random() % 6)
        {
            case 0: case 1: case 2: midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0); break;
            case 3: midi.addEvent (juce::MidiMessage::noteOff (1, note), 0); break;
            case 4: midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (random() & 1) != 0 ? 127 : 0), 0); break;
            default: break;
        }

        // Checked before this step's MIDI is rendered, so these are the voices the step's note-on
        // would steal from.
        bool allBusy = true;

        for (int v = 0; v < synth.getNumVoices(); ++v)
            allBusy = allBusy && synth.getVoice (v)->isVoiceActive();

        if (allBusy)
        {
            juce::SynthesiserVoice* ours = nullptr;

            {
                // Only the fixed-storage call is inside the counting scope; JUCE's call below may
                // allocate freely.
                ScopedAllocationCount count;
                ours = synth.ours (note);
                EXPECT_EQ (count.getAllocations() + count.getDeallocations(), 0);
            }

            // ASSERT stops at the first mismatch and reports its step.
            ASSERT_EQ (ours, synth.juces (note)) << "step " << step;
            ++comparisons;
        }

        synth.renderNextBlock (buffer, midi, 0, 16);
    }

    // Makes sure the walk reached a full pool often enough for the comparison to mean something.
    EXPECT_GT (comparisons, 1000);
}
} // namespace
