/*
 * Checks appendActiveNotes against a fake voice whose per-slot gates and notes are set directly,
 * then checks the real processor's collectActiveVoiceLevels through note-ons, an all-notes-off and
 * the end of the release. The table cases expect notes in slot order, with base, upper and lower
 * inside each slot. A note is listed only when its level is strictly above 0.01. Each layer's
 * level is the product of the slot's gates; for the base this includes (1 − upper) × (1 − lower).
 */
#include "ProcessorTestRig.h"
#include "synth/WavetableVoice.h"

using namespace tessavine;

namespace
{
// A voice whose snapshot fields are set directly.
struct FakeVoice
{
    // Defaults give a fully open slot with both octave layers off, so only the base sounds.
    struct Slot
    {
        float voiceCountGate = 1.0f, complexityGate = 1.0f, upperGate = 0.0f, lowerGate = 0.0f;
        SlotNote base, upper, lower;
    };

    // The "free voice" case sets this to -1 and expects no notes.
    int note = 60;
    std::vector<Slot> slots;

    int getSoundingNote() const             { return note; }
    int getSlotCount() const                { return (int) slots.size(); }
    float getVoiceCountGate (int j) const   { return slots[(size_t) j].voiceCountGate; }
    float getComplexityGate (int j) const   { return slots[(size_t) j].complexityGate; }
    float getUpperGate (int j) const        { return slots[(size_t) j].upperGate; }
    float getLowerGate (int j) const        { return slots[(size_t) j].lowerGate; }
    SlotNote getBaseSlotNote (int j) const  { return slots[(size_t) j].base; }
    SlotNote getUpperSlotNote (int j) const { return slots[(size_t) j].upper; }
    SlotNote getLowerSlotNote (int j) const { return slots[(size_t) j].lower; }
};

// The upper and lower notes sit one octave from the key, and each frequency field holds the key as
// a float, so the tests expect a frequency equal to the key number.
FakeVoice::Slot slot (int key, float voiceCountGate, float complexityGate, float upperGate, float lowerGate)
{
    return { voiceCountGate, complexityGate, upperGate, lowerGate,
             { key, (float) key }, { key + 12, (float) key + 12.0f }, { key - 12, (float) key - 12.0f } };
}

struct SnapshotCase
{
    const char* name;
    int note;
    std::vector<FakeVoice::Slot> slots;
    std::vector<std::pair<int, float>> expected;   // key, level
};

TEST (ActiveNotes, LayersInOrderAboveTheThreshold)
{
    // For example, slot(62, 0.3, 0.5, 0, 0) gives 0.3 × 0.5 = 0.15, and slot(60, 1, 1, 0.5, 0.5)
    // gives a base level of 1 × 1 × 0.5 × 0.5 = 0.25.
    const std::vector<SnapshotCase> cases {
        { "free voice", -1, { slot (60, 1, 1, 0, 0) }, {} },
        { "three base layers", 60, { slot (60, 1, 1, 0, 0), slot (64, 1, 1, 0, 0), slot (67, 1, 1, 0, 0) },
          { { 60, 1.0f }, { 64, 1.0f }, { 67, 1.0f } } },
        { "both octave layers hide the base", 60, { slot (60, 1, 0.5f, 1, 1) }, { { 72, 0.5f }, { 48, 0.5f } } },
        { "base, upper, lower within a slot", 60, { slot (60, 1, 1, 0.5f, 0.5f), slot (62, 1, 1, 0, 1) },
          { { 60, 0.25f }, { 72, 0.5f }, { 48, 0.5f }, { 50, 1.0f } } },
        { "exactly 0.01 is left out", 60, { slot (60, 0.01f, 1, 0, 0) }, {} },
        { "0.0101 is listed", 60, { slot (60, 0.0101f, 1, 0, 0) }, { { 60, 0.0101f } } },
        { "a slot gliding out is listed while above 0.01", 60, { slot (60, 1, 1, 0, 0), slot (62, 0.3f, 0.5f, 0, 0) },
          { { 60, 1.0f }, { 62, 0.15f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeVoice voice;
        voice.note = c.note;
        voice.slots = c.slots;

        std::vector<ActiveNote> notes;
        appendActiveNotes (voice, notes);

        // ASSERT stops this case on a size mismatch, so the loop below never indexes past either
        // vector.
        ASSERT_EQ (notes.size(), c.expected.size());

        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ (notes[i].midiNote, c.expected[i].first) << i;
            EXPECT_FLOAT_EQ (notes[i].frequency, (float) c.expected[i].first) << i;
            EXPECT_FLOAT_EQ (notes[i].level, c.expected[i].second) << i;
        }
    }
}

TEST (ActiveNotes, ProcessorReportsTheSoundingChords)
{
    ProcessorRig rig;
    // With detune, inversion and spacing at zero, the test expects each held note's five slots on
    // consecutive keys starting at that note.
    rig.set (parameterId (P::detuneRandom), 0.0f);
    rig.set (parameterId (P::inversion), 0.0f);
    rig.set (parameterId (P::spacing), 0.0f);

    EXPECT_TRUE (rig.processor->collectActiveVoiceLevels().empty());

    rig.process (512, ProcessorRig::noteOn (60));
    rig.process (512, ProcessorRig::noteOn (72));

    const auto notes = rig.processor->collectActiveVoiceLevels();
    ASSERT_EQ (notes.size(), 10u) << "five slots of two voices, base layers only";

    const auto& engine = rig.processor->getTuning().getEngine();

    for (size_t i = 0; i < notes.size(); ++i)
    {
        // For example, i = 7 gives 72 + 2 = 74, the third slot of the second chord.
        const auto key = (i < 5 ? 60 : 72) + (int) (i % 5);
        EXPECT_EQ (notes[i].midiNote, key);
        // The expected frequency comes from the tuning engine, not the key number, unlike in the
        // fake-voice cases.
        EXPECT_FLOAT_EQ (notes[i].frequency, (float) engine.getNoteFrequency (key));
        EXPECT_FLOAT_EQ (notes[i].level, 1.0f);
    }

    juce::MidiBuffer offs;
    offs.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    rig.process (512, offs);
    // Voices in release still report their notes at level 1 right after the note-off.
    EXPECT_EQ (rig.processor->collectActiveVoiceLevels().size(), 10u) << "releasing voices keep their notes";

    // Renders 3 × 48000 samples in 512-sample blocks, so every voice finishes its release and none
    // are reported afterwards.
    rig.render (3 * 48000, 512);   // the 2 s release ends
    EXPECT_TRUE (rig.processor->collectActiveVoiceLevels().empty());
}
} // namespace
