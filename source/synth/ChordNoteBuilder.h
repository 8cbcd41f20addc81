#pragma once

#include <array>
#include <cstddef>

namespace tessavine
{
//==============================================================================
/** One note of the chord that a key press expands into. */
struct ChordNote
{
    int note = 0;           ///< MIDI key number; may lie outside 0..127.
    int octave = 0;         ///< Periods that the voicing added (-1 for the dropped note of "Drop-2").
    float threshold = 0.0f; ///< Complexity threshold of the chord slot: (i / 12) x 0.85 for slot i.

    bool operator== (const ChordNote& other) const noexcept
    {
        return note == other.note && octave == other.octave && threshold == other.threshold;
    }

    bool operator!= (const ChordNote& other) const noexcept { return ! operator== (other); }
};

/** The voicing patterns, indexed as the choices of the "voicingMode" parameter. */
enum class VoicingMode
{
    free = 0,
    close,
    open,
    dropTwo,
    thirds,
    quartal,
    quintal
};

//==============================================================================
/**
    The notes of one chord: a fixed-capacity list of at most twelve ChordNote entries, so that
    building a chord on the audio thread allocates nothing.
*/
class ChordNoteList
{
public:
    static constexpr int capacity = 12;

    /** The number of notes, 1..12 for a built chord. */
    int size() const noexcept { return numNotes; }
    bool isEmpty() const noexcept { return numNotes == 0; }

    const ChordNote& operator[] (int index) const noexcept { return notes[(std::size_t) index]; }
    ChordNote& operator[] (int index) noexcept { return notes[(std::size_t) index]; }

    const ChordNote* begin() const noexcept { return notes.data(); }
    const ChordNote* end() const noexcept { return notes.data() + numNotes; }
    ChordNote* begin() noexcept { return notes.data(); }
    ChordNote* end() noexcept { return notes.data() + numNotes; }

    /** Appends a note; ignored when the list is full. */
    void add (const ChordNote& note) noexcept
    {
        if (numNotes < capacity)
            notes[(std::size_t) numNotes++] = note;
    }

private:
    std::array<ChordNote, capacity> notes {};
    int numNotes = 0;
};

//==============================================================================
/**
    Turns one pressed key into the notes of its chord.

    The key is placed in the period (key 60 + keyRoot is degree 0), the nearest enabled degree
    is found (around the period; on a tie the one listed first), and the enabled degrees, seen
    from that degree, are laid out on the pressed key by the voicing mode (a VoicingMode index;
    any other value plays "Free"). The pressed key is always the first note.

    Returns twelve notes, or the single note {note, 0, 0} when the degree list is empty or steps
    (the scale's degree count) is 0 or less. Never allocates.

    @param note             the pressed MIDI key
    @param keyRoot          the key root 0..11
    @param enabledDegrees   the enabled degree indices, ascending as the enabled-degree table lists them
    @param numEnabled       the number of enabled degrees
    @param steps            the scale's degree count (keys per period)
    @param mode             the VoicingMode index
*/
ChordNoteList buildChordNotes (int note, int keyRoot, const int* enabledDegrees, int numEnabled,
                               int steps, int mode) noexcept;

/** The same for any container with data() and size() (juce::Array<int>, std::vector<int>, ...). */
template <typename IntContainer>
ChordNoteList buildChordNotes (int note, int keyRoot, const IntContainer& enabledDegrees, int steps, int mode) noexcept
{
    return buildChordNotes (note, keyRoot, enabledDegrees.data(), (int) enabledDegrees.size(), steps, mode);
}
} // namespace tessavine
