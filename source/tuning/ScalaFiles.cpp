/*
 * Reads and writes Scala scale (.scl) and keyboard-mapping (.kbm) text and connects it to
 * TuningEngine. To load, readFileText reads the file through ExternalInput::readRegularFile and
 * decodeFileText turns its bytes into a string. parseSclText or parseKbmText then read that text,
 * tolerating comments, blank lines and malformed numbers. Finally loadSclFile or loadKbmFile hand
 * the result to setScale or setKeyboardMapping. Saving runs the other way: createSclText and
 * createKbmText copy the engine's scale under scaleMutex, and writeSclText and writeKbmText format
 * it in the line order the parsers expect.
 */
#include "tuning/ScalaFiles.h"

#include "common/ExternalInput.h"
#include "common/TextBuilder.h"
#include "tuning/TuningEngine.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace tessavine
{
namespace scala
{
namespace
{
    bool isCommentLine (const juce::String& trimmedLine)
    {
        return trimmedLine.startsWithChar ('!');
    }

    /** The trimmed lines of a text, split at LF, CR or CR LF. */
    juce::StringArray trimmedLines (const juce::String& text)
    {
        juce::StringArray lines;
        lines.addLines (text);

        for (auto& line : lines)
            line = line.trim();

        return lines;
    }

    /** The first word of a trimmed line: everything before white space or a "!". */
    juce::String firstWord (const juce::String& trimmedLine)
    {
        auto p = trimmedLine.getCharPointer();
        auto start = p;

        // Example: "3/2 ! fifth" gives "3/2", and "701.955!x" gives "701.955".
        while (! p.isEmpty() && ! p.isWhitespace() && *p != '!')
            ++p;

        return juce::String (start, p);
    }

    /** The value lines of a keyboard-mapping text: blank lines and comments dropped. */
    juce::StringArray valueLines (const juce::String& text)
    {
        juce::StringArray result;

        for (auto& line : trimmedLines (text))
            if (line.isNotEmpty() && ! isCommentLine (line))
                result.add (line);

        return result;
    }

    bool isUnmappedKey (const juce::String& trimmedLine)
    {
        // Only the whole first word counts: "x" and "X ! unmapped" mark an unmapped key, but "xy"
        // does not.
        return firstWord (trimmedLine).equalsIgnoreCase ("x");
    }
} // namespace

//==============================================================================
int readLeadingInt (const juce::String& text)
{
    // Reads an optional sign and decimal digits after leading white space and ignores whatever
    // follows; no digits give 0. Example: "  -42 keys" gives -42.
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    // Accumulate as a negative number so that INT_MIN is reachable without overflow.
    int value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (int) (*p - '0');

        // Saturates: once the next step would pass INT_MIN the value stays INT_MIN, so
        // "99999999999" gives INT_MAX and "-99999999999" gives INT_MIN.
        if (value < (INT_MIN + digit) / 10)
            value = INT_MIN;
        else
            value = value * 10 - digit;
    }

    if (negative)
        return value;

    return value == INT_MIN ? INT_MAX : -value;
}

double readLeadingNumber (const juce::String& text)
{
    // Example: " -3.5 cents" gives -3.5. An empty text, a lone sign or "--1" gives 0, and a number
    // outside a double's range gives NaN.
    const auto utf8 = text.trimStart().toStdString();
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();
    bool negative = false;

    if (begin != end && (*begin == '-' || *begin == '+'))
    {
        negative = (*begin == '-');
        ++begin;
    }

    // from_chars takes its own minus sign; after ours only a digit, "." or a word may follow.
    if (begin == end || *begin == '-')
        return 0.0;

    double value = 0.0;
    const auto result = std::from_chars (begin, end, value, std::chars_format::general);

    if (result.ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::quiet_NaN();

    if (result.ec != std::errc())
        return 0.0;

    return negative ? -value : value;
}

//==============================================================================
double parsePitchLine (const juce::String& line)
{
    const auto word = firstWord (line.trim());

    if (word.isEmpty())
        return invalidPitch;

    double cents = invalidPitch;

    // A "/" makes a ratio and takes precedence over "."; a word with "." is cents, and a bare
    // number is a ratio to 1. Examples: "3/2" gives about 701.955, "100.0" gives 100 and "2" gives
    // 1200.
    if (word.containsChar ('/'))
    {
        const auto numerator = readLeadingNumber (word.upToFirstOccurrenceOf ("/", false, false));
        const auto denominator = readLeadingNumber (word.fromFirstOccurrenceOf ("/", false, false));

        // A zero, negative or unreadable part leaves the pitch invalid, so "5/0" gives
        // invalidPitch, as "0" does in the bare-number branch.
        if (numerator > 0.0 && denominator > 0.0)
            cents = 1200.0 * std::log2 (numerator / denominator);
    }
    else if (word.containsChar ('.'))
    {
        cents = readLeadingNumber (word);
    }
    else
    {
        const auto value = readLeadingNumber (word);

        if (value > 0.0)
            cents = 1200.0 * std::log2 (value);
    }

    // NaN from an out-of-range number, or an infinity, falls back to invalidPitch.
    return std::isfinite (cents) ? cents : invalidPitch;
}

std::optional<ScaleFileContents> parseSclText (const juce::String& text,
                                               const juce::String& fallbackName)
{
    enum class Expect { description, noteCount, pitches };

    ScaleFileContents contents;
    // The first non-comment line is the description, the next non-blank line is the note count,
    // and every later non-blank line is a pitch.
    auto expect = Expect::description;
    int noteCount = 0;

    for (auto& line : trimmedLines (text))
    {
        if (isCommentLine (line))
            continue;

        if (expect == Expect::description)
        {
            // The description may be blank; it is the only line where a blank line counts.
            contents.description = line.isNotEmpty() ? line : fallbackName;
            expect = Expect::noteCount;
            continue;
        }

        if (line.isEmpty())
            continue;

        if (expect == Expect::noteCount)
        {
            noteCount = readLeadingInt (line);
            expect = Expect::pitches;
            continue;
        }

        const auto cents = parsePitchLine (line);

        // Lines whose value is below zero are skipped and do not count toward noteCount.
        if (cents < 0.0)
            continue;

        contents.pitches.push_back (cents);

        // Reading stops once noteCount pitches are kept, and later lines are ignored. A count of 0
        // or less stops after the first pitch, and fewer pitches than announced are accepted as
        // they are.
        if ((int) contents.pitches.size() >= noteCount)
            break;
    }

    if (contents.pitches.empty())
        return std::nullopt;

    return contents;
}

std::optional<KeyboardMappingFileContents> parseKbmText (const juce::String& text)
{
    const auto lines = valueLines (text);

    // The seven header values are map size, first, last and middle note, reference note, reference
    // frequency and formal octave, in that order; fewer value lines reject the file.
    if (lines.size() < 7)
        return std::nullopt;

    KeyboardMappingFileContents mapping;
    mapping.mapSize = readLeadingInt (lines[0]);

    // A map size above maxMapSize rejects the file; a zero or negative one is kept and reads no
    // keys.
    if (mapping.mapSize > maxMapSize)
        return std::nullopt;

    // Note numbers are clamped to the MIDI range 0..127 rather than rejected, so 200 becomes 127.
    mapping.firstNote     = juce::jlimit (0, 127, readLeadingInt (lines[1]));
    mapping.lastNote      = juce::jlimit (0, 127, readLeadingInt (lines[2]));
    mapping.middleNote    = juce::jlimit (0, 127, readLeadingInt (lines[3]));
    mapping.referenceNote = juce::jlimit (0, 127, readLeadingInt (lines[4]));
    mapping.referenceFrequency = readLeadingNumber (lines[5]);
    mapping.formalOctave  = readLeadingInt (lines[6]);

    if (mapping.mapSize > 0)
    {
        const auto keyCount = (size_t) mapping.mapSize;
        mapping.keys.reserve (keyCount);

        // Keys come from the lines after the header; "x" stores -1 for an unmapped key, and
        // surplus lines are ignored.
        for (int i = 7; i < lines.size() && mapping.keys.size() < keyCount; ++i)
            mapping.keys.push_back (isUnmappedKey (lines[i]) ? -1 : readLeadingInt (lines[i]));

        // Missing keys map to their own index: map size 12 with 10 key lines appends 10 and 11.
        while (mapping.keys.size() < keyCount)
            mapping.keys.push_back ((int) mapping.keys.size());
    }

    return mapping;
}

//==============================================================================
juce::String decodeFileText (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    if (bytes == nullptr || numBytes == 0)
        return {};

    // createStringFromData and fromUTF8 take int lengths, so data beyond INT_MAX bytes is cut off.
    const auto size = (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max());

    // A UTF-16 byte-order mark hands the whole buffer to createStringFromData, which decodes
    // UTF-16, before the NUL cut below could end the text at the zero bytes UTF-16 contains.
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                       || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return juce::String::createStringFromData (bytes, size);

    auto length = (size_t) size;

    // A UTF-8 byte-order mark is dropped so it does not end up in the first line.
    if (length >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        length -= 3;
    }

    if (auto* nul = static_cast<const char*> (std::memchr (bytes, 0, length)))
        length = (size_t) (nul - bytes);

    if (length == 0)
        return {};

    // juce's own check accepts overlong forms and would decode C0 80 as a NUL that cuts the text.
    if (ExternalInput::isWellFormedUtf8 (bytes, length))
        return juce::String::fromUTF8 (bytes, (int) length);

    // Not UTF-8: read every byte as the Latin-1 character of that code.
    std::string utf8;
    utf8.reserve (length * 2);

    // Example: the byte 0xE9 becomes the two bytes 0xC3 0xA9, the UTF-8 form of U+00E9.
    for (size_t i = 0; i < length; ++i)
    {
        const auto c = (unsigned char) bytes[i];

        if (c < 0x80)
        {
            utf8.push_back ((char) c);
        }
        else
        {
            utf8.push_back ((char) (0xc0 | (c >> 6)));
            utf8.push_back ((char) (0x80 | (c & 0x3f)));
        }
    }

    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

std::optional<juce::String> readFileText (const juce::File& file)
{
    // Links are followed (scale collections are often linked in), but only a regular file
    // is read: a FIFO or a device would block the message thread or never end.
    using ExternalInput::SymbolicLinks;
    const auto contents = ExternalInput::readRegularFile (file, (size_t) maxFileBytes, SymbolicLinks::follow);

    if (! contents.has_value())
        return std::nullopt;

    return decodeFileText (contents->getData(), contents->getSize());
}

//==============================================================================
juce::String toSingleLine (const juce::String& name)
{
    TextBuilder result;
    result.reserve (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Control characters below 0x20 and DEL become spaces, so a name with a line break cannot
        // split a comment or description line: "A\nB" becomes "A B".
        result.appendCharacter ((c < 0x20 || c == 0x7f) ? (juce::juce_wchar) ' ' : c);
    }

    return result.toString();
}

juce::String writeSclText (const juce::String& name, int noteCount,
                           const std::vector<double>& intervals)
{
    const auto singleLine = toSingleLine (name);

    // A description starting with "!" would read back as a comment and shift every line
    // after it, so such leading marks are dropped, with the white space after each.
    const auto trimmed = singleLine.trim();
    auto description = trimmed.getCharPointer();

    // Example: "!! Major" loses both marks and the space after them, leaving "Major".
    while (*description == '!')
    {
        ++description;
        description = description.findEndOfWhitespace();
    }

    TextBuilder text;
    text.reserve ((size_t) singleLine.getNumBytesAsUTF8() * 2 + intervals.size() * 14 + 32);
    // The first two lines are comments, so the description is the first line parseSclText takes
    // and the note count follows it.
    text << "! " << singleLine << ".scl\n"
         << "!\n"
         << juce::String (description) << "\n"
         << noteCount << "\n";

    // Index 0 is skipped: intervals start with the unison 0 that loadSclFile prepends, which a
    // .scl file leaves implicit.
    for (size_t i = 1; i < intervals.size(); ++i)
        text.appendDecimal (intervals[i], 6) << "\n";

    return text.toString();
}

juce::String writeKbmText (const juce::String& scaleName,
                           const KeyboardMappingFileContents& mapping)
{
    TextBuilder text;
    // The header values are written in the order parseKbmText reads them.
    text << "! Keyboard mapping for " << toSingleLine (scaleName) << "\n"
         << "! Generated by scala-tuning-engine module\n"
         << mapping.mapSize << "\n"
         << mapping.firstNote << "\n"
         << mapping.lastNote << "\n"
         << mapping.middleNote << "\n"
         << mapping.referenceNote << "\n";
    text.appendDecimal (mapping.referenceFrequency, 6) << "\n"
         << mapping.formalOctave << "\n";

    if (mapping.keys.empty())
    {
        // With no keys stored, an identity map 0..mapSize-1 is written, capped at maxMapSize
        // lines.
        for (int i = 0; i < juce::jmin (mapping.mapSize, maxMapSize); ++i)
            text << i << "\n";
    }
    else
    {
        for (auto key : mapping.keys)
        {
            // A negative key is written as "x", which parseKbmText reads back as -1.
            if (key < 0)
                text << "x\n";
            else
                text << key << "\n";
        }
    }

    return text.toString();
}
} // namespace scala

//==============================================================================
juce::String TuningEngine::createSclText() const
{
    juce::String name;
    std::vector<double> list;
    int noteCount = 0;

    {
        // The count is read with the list, so that the file announces as many pitches as it holds.
        const std::lock_guard<std::mutex> lock (scaleMutex);
        name = scaleName;
        list = intervals;
        noteCount = degreeCount.load();
    }

    return scala::writeSclText (name, noteCount, list);
}

juce::String TuningEngine::createKbmText() const
{
    juce::String name;
    KeyboardMapping mapping;
    int degreeCount = 0;

    {
        const std::lock_guard<std::mutex> lock (scaleMutex);
        name = scaleName;
        mapping = keyboardMapping;
        // intervals holds the unison 0 plus one entry per degree, so 13 entries give 12 degrees.
        degreeCount = (int) intervals.size() - 1;
    }

    scala::KeyboardMappingFileContents contents;
    // Without an active mapping, the file describes the stored keys at the master tune, with the
    // scale's degree count as the formal octave.
    contents.mapSize = mapping.mappingEnabled ? mapping.mapSize : (int) mapping.keys.size();
    contents.firstNote = mapping.firstNote;
    contents.lastNote = mapping.lastNote;
    contents.middleNote = mapping.middleNote;
    contents.referenceNote = mapping.referenceNote;
    // Multiplying by referenceFactor gives back a reference frequency that loadKbmFile kept
    // relative to the master tune, as long as the master tune has not changed since.
    contents.referenceFrequency = masterTuneHz.load() * (mapping.mappingEnabled ? mapping.referenceFactor : 1.0);
    contents.formalOctave = mapping.mappingEnabled ? mapping.formalOctave : degreeCount;
    contents.keys = mapping.keys;

    return scala::writeKbmText (name, contents);
}

bool TuningEngine::loadSclFile (const juce::File& file)
{
    const auto text = scala::readFileText (file);

    if (! text.has_value())
        return false;

    const auto contents = scala::parseSclText (*text, file.getFileNameWithoutExtension());

    if (! contents.has_value())
        return false;

    std::vector<double> list;
    list.reserve (contents->pitches.size() + 1);
    // The unison 0 goes first, so index n of the list is degree n, and the file's pitches follow
    // it.
    list.push_back (0.0);
    list.insert (list.end(), contents->pitches.begin(), contents->pitches.end());

    setScale (list, contents->description);
    temperamentIndex.store (customTemperamentIndex);
    return true;
}

bool TuningEngine::loadKbmFile (const juce::File& file)
{
    const auto text = scala::readFileText (file);

    if (! text.has_value())
        return false;

    const auto contents = scala::parseKbmText (*text);

    if (! contents.has_value())
        return false;

    KeyboardMapping mapping;
    mapping.mapSize = contents->mapSize;
    mapping.firstNote = contents->firstNote;
    mapping.lastNote = contents->lastNote;
    mapping.middleNote = contents->middleNote;
    mapping.referenceNote = contents->referenceNote;
    // A formal octave of 0 or less falls back to the scale's current degree count.
    mapping.formalOctave = contents->formalOctave > 0 ? contents->formalOctave : degreeCount.load();
    mapping.keys = contents->keys;
    mapping.mappingEnabled = true;

    // A reference frequency within the master-tune range becomes the master tune; one
    // outside it stays the mapping's own, relative to the master tune (see
    // KeyboardMapping::referenceFactor). No usable frequency leaves the master tune alone.
    const auto hz = contents->referenceFrequency;

    if (std::isfinite (hz) && hz > 0.0)
    {
        if (hz >= minMasterTuneHz && hz <= maxMasterTuneHz)
        {
            // A difference of 0.01 Hz or less leaves the stored master tune as it is, so small
            // rounding in the file does not replace it.
            if (std::abs (hz - masterTuneHz.load()) > 0.01)
                masterTuneHz.store (hz);
        }
        else
        {
            // The factor is taken against the master tune as it is now, so createKbmText writes
            // the same frequency back while the master tune stays the same.
            mapping.referenceFactor = hz / masterTuneHz.load();
        }
    }

    setKeyboardMapping (mapping);
    return true;
}

double TuningEngine::parseScalaPitch (const juce::String& line)
{
    return scala::parsePitchLine (line);
}
} // namespace tessavine
