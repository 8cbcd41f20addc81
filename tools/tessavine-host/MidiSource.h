#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tessavine::host
{

/** One MIDI message at a time in seconds from the start of the render. */
struct TimedMessage
{
    double seconds = 0.0;
    juce::MidiMessage message;
};

/**
    The MIDI that a render plays: read from a Standard MIDI File or built from note lists.

    Events are kept in time order; at the same time, note-offs come first so that a key
    released and struck again in one instant sounds again.
*/
class MidiSource
{
public:
    /** Adds every channel message of a Standard MIDI File (format 0 or 1; all tracks merged,
        the file's tempo map applied). Throws HostFailure with ExitCode::usage. */
    void addMidiFile (const juce::File& file);

    /**
        Adds events written as white-space separated items, on MIDI channel 1:
        - KEY:START-END:VELOCITY   a note (KEY 0..127, times in seconds, VELOCITY 1..127);
        - cc:NUMBER:TIME:VALUE     a controller change (0..127 each);
        - pb:TIME:VALUE            a pitch-wheel move (-8192..8191, 0 is the centre).
        Throws HostFailure with ExitCode::usage on a malformed item.
    */
    void addEventList (const juce::String& text);

    /** The events in playing order. */
    const std::vector<TimedMessage>& getEvents() const noexcept { return events; }

    /** The number of note-ons. */
    int getNumNotes() const noexcept { return numNotes; }

    /** When the material ends: its last event, or a MIDI file's end-of-track if later. */
    double getEndSeconds() const noexcept { return endSeconds; }

private:
    void add (double seconds, const juce::MidiMessage&);

    std::vector<TimedMessage> events;
    int numNotes = 0;
    double endSeconds = 0.0;
};

} // namespace tessavine::host
