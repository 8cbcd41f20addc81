#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tessavine
{
/**
    Reading and writing the two text formats of the Scala tuning program: scale files
    (.scl) and keyboard-mapping files (.kbm).

    Everything here works on text and plain values, so it can be tested and fuzzed without
    a TuningEngine; the engine's members createSclText, createKbmText, loadSclFile,
    loadKbmFile and parseScalaPitch (defined in ScalaFiles.cpp) gather and apply the engine
    state around these functions.

    Line rules shared by both formats: the text is split at LF, CR or CR LF, every line is
    trimmed, and lines starting with "!" are comments. Numbers are read from the start of
    a line's text; whatever follows them is ignored.
*/
namespace scala
{
    /** Files above this size are refused by both readers. */
    constexpr juce::int64 maxFileBytes = 1024 * 1024;

    /** Keyboard mappings whose map size is above this are refused. */
    constexpr int maxMapSize = 2048;

    /** The value parsePitchLine() returns for a line without a usable pitch. */
    constexpr double invalidPitch = -1.0;

    //==============================================================================
    /** What a scale file holds. */
    struct ScaleFileContents
    {
        /** The description line, or the fallback name when the description is blank. */
        juce::String description;

        /** The pitches in cents in file order, without the implicit 0; the last is the period.
            Every entry is finite and 0 or more, and there is at least one. */
        std::vector<double> pitches;
    };

    /** The values of a keyboard-mapping file, as read; nothing is yet adapted to a scale. */
    struct KeyboardMappingFileContents
    {
        int mapSize = 12;           ///< as in the file; 0 or less is the linear mapping
        int firstNote = 0;          ///< clamped to 0..127
        int lastNote = 127;         ///< clamped to 0..127
        int middleNote = 60;        ///< clamped to 0..127
        int referenceNote = 69;     ///< clamped to 0..127
        double referenceFrequency = 440.0; ///< Hz as in the file; 0 or less, or not finite, means none
        int formalOctave = 12;      ///< as in the file; 0 or less means "the scale's degree count"
        std::vector<int> keys;      ///< degree per key, -1 for unmapped; empty for a linear mapping
    };

    //==============================================================================
    /** Reads one pitch line of a scale file and returns its value in cents.

        Only the line's first word counts (text after white space or "!" is a comment):
        a word containing "/" is a ratio, one containing "." a value in cents, anything
        else a whole number n standing for n/1. Returns invalidPitch (-1) for an empty
        line, a ratio or whole number that is not above 0 and a value that is not finite;
        a negative cents value is returned as it is.
    */
    double parsePitchLine (const juce::String& line);

    /** Parses the text of a scale file.

        The first non-comment line is the description, even when it is blank; a blank one
        gives fallbackName. The next non-blank, non-comment line announces the number of
        notes, and pitch lines follow until that many valid pitches were read. Lines
        without a valid pitch, and negative pitches, are skipped.

        @returns the contents, or nothing when not a single valid pitch was found.
    */
    std::optional<ScaleFileContents> parseSclText (const juce::String& text,
                                                   const juce::String& fallbackName);

    /** Parses the text of a keyboard-mapping file.

        Blank and comment lines are skipped. The first seven remaining lines are the map
        size, first, last, middle and reference note, reference frequency and formal
        octave; for a map size above 0 that many key lines follow ("x" for an unmapped
        key), missing ones being filled with their own index. A map size of 0 or less is
        the linear mapping and reads no keys.

        @returns the contents, or nothing when fewer than seven value lines remain or the
                 map size is above maxMapSize.
    */
    std::optional<KeyboardMappingFileContents> parseKbmText (const juce::String& text);

    //==============================================================================
    /** Turns the raw bytes of a Scala file into text.

        A UTF-8 or UTF-16 byte-order mark is honoured; text that is not well-formed UTF-8
        (overlong forms included) is read as Latin-1, as older Scala files often are.
        Text stops at a NUL byte.
    */
    juce::String decodeFileText (const void* data, size_t numBytes);

    /** Reads a whole Scala file as text.

        @returns nothing when the path is not an existing regular file (a link to one is
                 followed; FIFOs and devices are refused without blocking), cannot be
                 read, or holds more than maxFileBytes bytes.
    */
    std::optional<juce::String> readFileText (const juce::File& file);

    //==============================================================================
    /** Makes a single comment-safe line from a name: line breaks and other control
        characters become spaces. */
    juce::String toSingleLine (const juce::String& name);

    /** Builds the text of a scale file (LF line ends).

        @param name       the scale name, written as the file-name comment and the description
        @param noteCount  the announced number of notes
        @param intervals  the cents list; entry 0 is not written, the rest are written
                          with six decimals
    */
    juce::String writeSclText (const juce::String& name, int noteCount,
                               const std::vector<double>& intervals);

    /** Builds the text of a keyboard-mapping file (LF line ends); the fields of mapping
        are written as they are, keys below 0 as "x". When mapping.keys is empty and
        mapSize is above 0, the identity keys 0 .. mapSize - 1 are written instead. */
    juce::String writeKbmText (const juce::String& scaleName,
                               const KeyboardMappingFileContents& mapping);

    //==============================================================================
    /** Reads the leading decimal integer of a text: optional white space and sign, then
        digits; anything after them is ignored. No digits give 0; values beyond the int
        range saturate. */
    int readLeadingInt (const juce::String& text);

    /** Reads the leading decimal number of a text (sign, digits, point, exponent) in the
        classic locale whatever the process locale is. No number gives 0; a number out of
        the double range gives NaN; "nan" and "inf" give NaN and infinity. */
    double readLeadingNumber (const juce::String& text);
}
} // namespace tessavine
