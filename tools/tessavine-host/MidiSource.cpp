/*
 * Collects the MIDI a render plays into one time-ordered list, either from a Standard MIDI File or
 * from a text list of notes, controller changes and pitch-wheel moves. Both readers pass each
 * message to add, which inserts it in sorted place, counts note-ons and keeps the latest time
 * seen. The parsers throw HostFailure with ExitCode::usage at the first bad item, and events added
 * before that item stay in the list.
 */
#include "MidiSource.h"
#include "HostedPlugin.h"
#include "Report.h"

#include <algorithm>

namespace tessavine::host
{

// Builds the usage failure that quotes the item as written. It does not throw; the callers throw
// what it returns.
static HostFailure badItem (const juce::String& item, const juce::String& why)
{
    return { ExitCode::usage, "bad MIDI item " + FactLine::quote (item) + ": " + why };
}

// Accepts anything parseFiniteNumber reads, including fractions and exponents such as 1e-3.
// Negative times are refused, so no event can come before the render's first sample.
static double parseTime (const juce::String& item, const juce::String& text)
{
    const auto seconds = parseFiniteNumber (text);

    if (! seconds)
        throw badItem (item, "time " + FactLine::quote (text) + " is not a number");

    if (*seconds < 0.0)
        throw badItem (item, "time must be 0 or more seconds");

    return *seconds;
}

// The text is checked by hand before getIntValue, which would read "12abc" as 12. Only an optional
// leading minus and one to nine digits pass, so the value always fits an int. For example, "200"
// with range 0..127 fails with "200 is outside 0..127".
static int parseInteger (const juce::String& item, const juce::String& text, int minimum, int maximum)
{
    const auto trimmed = text.trim();
    const auto digits = trimmed.startsWithChar ('-') ? trimmed.substring (1) : trimmed;

    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        throw badItem (item, FactLine::quote (text) + " is not a whole number");

    const auto value = trimmed.getIntValue();

    if (value < minimum || value > maximum)
        throw badItem (item, juce::String (value) + " is outside " + juce::String (minimum) + ".."
                                + juce::String (maximum));
    return value;
}

// upper_bound puts the new event after every event of equal time and rank, so equal events keep
// their given order. For example, a note-off at 1.0 added after a note-on at 1.0 is placed before
// that note-on.
void MidiSource::add (double seconds, const juce::MidiMessage& message)
{
    auto timed = message;
    timed.setTimeStamp (seconds);

    // Note-offs first at equal times, everything else in the order given.
    const auto rank = [] (const TimedMessage& e) { return e.message.isNoteOff() ? 0 : 1; };
    const TimedMessage event { seconds, timed };
    const auto position = std::upper_bound (events.begin(), events.end(), event,
                                            [&] (const TimedMessage& a, const TimedMessage& b)
                                            {
                                                return a.seconds < b.seconds
                                                    || (a.seconds == b.seconds && rank (a) < rank (b));
                                            });
    events.insert (position, event);

    // endSeconds only ever grows, so it holds the latest time ever added, whatever the order of
    // the calls.
    numNotes += message.isNoteOn() ? 1 : 0;
    endSeconds = std::max (endSeconds, seconds);
}

void MidiSource::addMidiFile (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        throw HostFailure { ExitCode::usage, "cannot read MIDI file " + FactLine::quote (file.getFullPathName()) };

    juce::MidiFile midi;
    int format = 0;

    // The true argument lets JUCE add note-offs for note-ons that lack them, and format receives
    // the header's file type.
    if (! midi.readFrom (stream, true, &format))
        throw HostFailure { ExitCode::usage, "not a Standard MIDI File: " + FactLine::quote (file.getFullPathName()) };

    if (format == 2)
        throw HostFailure { ExitCode::usage, "MIDI file format 2 (independent sequences) is not played" };

    // Tick times become seconds through the file's tempo events, so the add calls below receive
    // seconds.
    midi.convertTimestampTicksToSeconds();

    // The tracks are merged by add's sorted insert. Meta events are skipped, and every other
    // message is added.
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
            if (! holder->message.isMetaEvent())
                add (holder->message.getTimeStamp(), holder->message);

    // getLastTimestamp also counts meta events such as end-of-track, so a file may end after its
    // last added message.
    endSeconds = std::max (endSeconds, midi.getLastTimestamp());
}

void MidiSource::addEventList (const juce::String& text)
{
    constexpr int channel = 1;
    auto items = juce::StringArray::fromTokens (text, " \t\r\n", "");
    items.removeEmptyStrings();

    for (const auto& item : items)
    {
        const auto parts = juce::StringArray::fromTokens (item, ":", "");

        // "cc" and "pb" match in any case. Any other item is read as a note, so its first field
        // must be a key number.
        if (parts[0].equalsIgnoreCase ("cc"))
        {
            if (parts.size() != 4)
                throw badItem (item, "expected cc:NUMBER:TIME:VALUE");

            add (parseTime (item, parts[2]),
                 juce::MidiMessage::controllerEvent (channel, parseInteger (item, parts[1], 0, 127),
                                                     parseInteger (item, parts[3], 0, 127)));
        }
        else if (parts[0].equalsIgnoreCase ("pb"))
        {
            if (parts.size() != 3)
                throw badItem (item, "expected pb:TIME:VALUE");

            add (parseTime (item, parts[1]),
                 juce::MidiMessage::pitchWheel (channel, parseInteger (item, parts[2], -8192, 8191) + 8192));
        }
        else
        {
            if (parts.size() != 3)
                throw badItem (item, "expected KEY:START-END:VELOCITY");

            const auto key = parseInteger (item, parts[0], 0, 127);
            const auto times = parts[1];
            int dash = -1;

            // The dash between the times, not the sign of an exponent such as 1e-3.
            for (int i = 1; i < times.length() && dash < 0; ++i)
                if (times[i] == '-' && times[i - 1] != 'e' && times[i - 1] != 'E')
                    dash = i;

            if (dash < 0)
                throw badItem (item, "expected START-END");

            const auto start = parseTime (item, times.substring (0, dash));
            const auto end = parseTime (item, times.substring (dash + 1));

            // An end equal to the start is refused because add would sort that note-off before its
            // own note-on.
            if (end <= start)
                throw badItem (item, "the note must end after it starts");

            // The minimum is 1 because in MIDI a note-on with velocity 0 acts as a note-off.
            const auto velocity = parseInteger (item, parts[2], 1, 127);
            add (start, juce::MidiMessage::noteOn (channel, key, (juce::uint8) velocity));
            add (end, juce::MidiMessage::noteOff (channel, key));
        }
    }
}

} // namespace tessavine::host
