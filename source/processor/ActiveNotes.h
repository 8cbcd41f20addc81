#pragma once

#include <vector>

namespace tessavine
{
/** One sounding note layer as the editor displays it. */
struct ActiveNote
{
    /** The key of the layer (the base, octave-up or octave-down key of a chord slot). */
    int midiNote = 0;

    /** The frequency in Hz the layer was started with, detune included. */
    float frequency = 0.0f;

    /** The layer's current weight within its voice, 0..1 (no envelope, velocity or gains). */
    float level = 0.0f;
};

/** Layers whose weight is at or below this are not worth showing. */
inline constexpr float activeNoteThreshold = 0.01f;

/**
    Appends the sounding layers of one voice: for each chord slot in order, its base, octave-up
    and octave-down layer, each when its weight is above activeNoteThreshold. A free voice
    (sounding note below 0) adds nothing.

    Voice is anything with the sounding-note getters of WavetableVoice; the values may come from
    consecutive blocks of a voice that the audio thread keeps writing.
*/
template <typename Voice>
void appendActiveNotes (const Voice& voice, std::vector<ActiveNote>& notes)
{
    if (voice.getSoundingNote() < 0)
        return;

    const auto slots = voice.getSlotCount();

    for (int slot = 0; slot < slots; ++slot)
    {
        const auto upperGate = voice.getUpperGate (slot);
        const auto lowerGate = voice.getLowerGate (slot);
        const auto gate = voice.getVoiceCountGate (slot) * voice.getComplexityGate (slot);

        const float weights[] { gate * (1.0f - upperGate) * (1.0f - lowerGate),
                                gate * upperGate,
                                gate * lowerGate };

        const decltype (voice.getBaseSlotNote (slot)) layers[] { voice.getBaseSlotNote (slot),
                                                                 voice.getUpperSlotNote (slot),
                                                                 voice.getLowerSlotNote (slot) };

        for (int layer = 0; layer < 3; ++layer)
            if (weights[layer] > activeNoteThreshold)
                notes.push_back ({ layers[layer].note, layers[layer].frequency, weights[layer] });
    }
}
} // namespace tessavine
