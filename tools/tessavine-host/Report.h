#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tessavine::host
{

/**
    One machine-readable fact on stdout: a key word, then positional tokens and key=value
    fields, written when the object goes out of scope.

    Quoted texts escape backslash and double quote, so Python's shlex.split parses every line:

    @code
    FactLine ("PARAM").integer (7).quoted ("Temperament").number (0.8).quoted ("text", "Just");
    // PARAM 7 "Temperament" 0.800000 text="Just"
    @endcode
*/
class FactLine
{
public:
    /** Starts a line with its key word, e.g. "PLUGIN". */
    explicit FactLine (const char* key);

    /** Writes the line and a newline, and flushes stdout so that a later crash keeps it. */
    ~FactLine();

    /** Appends a bare positional token (no spaces expected). */
    FactLine& word (const juce::String& token);
    /** Appends a quoted positional text. */
    FactLine& quoted (const juce::String& text);
    /** Appends a positional whole number. */
    FactLine& integer (juce::int64 value);
    /** Appends a positional number with fixed decimals ("nan", "inf" and "-inf" when not finite). */
    FactLine& number (double value, int decimals = 6);

    /** Appends name=token with a bare token. */
    FactLine& word (const char* name, const juce::String& token);
    /** Appends name="text" with escapes. */
    FactLine& quoted (const char* name, const juce::String& text);
    /** Appends name=whole number. */
    FactLine& integer (const char* name, juce::int64 value);
    /** Appends name=number with fixed decimals. */
    FactLine& number (const char* name, double value, int decimals = 6);
    /** Appends name=true or name=false. */
    FactLine& flag (const char* name, bool value);

    /** The quoted form of a text as the lines use it. */
    static juce::String quote (const juce::String& text);
    /** A number with fixed decimals and a "." decimal point, whatever the locale. */
    static juce::String formatNumber (double value, int decimals = 6);

private:
    FactLine& append (const juce::String& token);

    juce::String line;

    JUCE_DECLARE_NON_COPYABLE (FactLine)
};

/** The value of a finite number written in decimal or exponent form ("0.25", "-3", "1e-3");
    nothing for any other text, "nan" and "inf" included. Surrounding spaces are allowed. */
std::optional<double> parseFiniteNumber (const juce::String& text);

/** A level in dBFS, -inf for silence. */
double toDecibels (double linear);

} // namespace tessavine::host
