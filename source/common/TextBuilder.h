#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <iterator>
#include <string>
#include <string_view>

namespace tessavine
{
/**
    Builds a long text piece by piece in one growing buffer, in time linear in its length.

    Appending to a juce::String measures and copies the whole string on every append (and
    the first append to an empty string drops a preallocation), so a text of many pieces
    built that way takes quadratic time: a cents list of 100,000 values took seconds.
    The pieces come out byte for byte as juce::String's own operator<< writes them.
*/
class TextBuilder
{
public:
    /** Makes room for this many bytes in advance; optional. */
    void reserve (size_t numBytes)                      { text.reserve (numBytes); }

    /** Appends the text's UTF-8 bytes. */
    TextBuilder& operator<< (const juce::String& s)     { text.append (s.toRawUTF8(), s.getNumBytesAsUTF8()); return *this; }

    /** Appends a NUL-terminated UTF-8 text. */
    TextBuilder& operator<< (const char* s)             { text.append (s); return *this; }

    /** Appends UTF-8 bytes. */
    TextBuilder& append (std::string_view bytes)        { text.append (bytes.data(), bytes.size()); return *this; }

    /** Appends one byte. */
    TextBuilder& operator<< (char c)                    { text.push_back (c); return *this; }

    /** Appends an integer in decimal digits, with "-" when negative. */
    TextBuilder& operator<< (int value)
    {
        char digits[16];
        const auto result = std::to_chars (std::begin (digits), std::end (digits), value);
        text.append (digits, (size_t) (result.ptr - digits));
        return *this;
    }

    /** Appends one character, encoded as UTF-8. */
    TextBuilder& appendCharacter (juce::juce_wchar c)
    {
        char bytes[8];
        juce::CharPointer_UTF8 end (bytes);
        end.write (c);
        text.append (bytes, (size_t) (end.getAddress() - bytes));
        return *this;
    }

    /** Appends a number in fixed-point notation with the given number of decimals (0..60)
        and "." as the decimal point whatever the locale, with every digit of large values;
        values that are not finite are written "nan", "inf" or "-inf". */
    TextBuilder& appendDecimal (double value, int decimals)
    {
        // Room for the 309 integer digits of the largest double, a sign, the point and the decimals.
        char digits[400];
        const auto result = std::to_chars (std::begin (digits), std::end (digits), value,
                                           std::chars_format::fixed, juce::jlimit (0, 60, decimals));

        if (result.ec == std::errc())
            text.append (digits, (size_t) (result.ptr - digits));

        return *this;
    }

    /** The number of bytes appended so far. */
    size_t getNumBytes() const noexcept                 { return text.size(); }

    /** The text built so far. */
    juce::String toString() const
    {
        return juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size()));
    }

private:
    std::string text;
};
} // namespace tessavine
