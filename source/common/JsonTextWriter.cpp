/*
 * Turns numbers, strings, string lists and juce::var trees into compact JSON text. Each builder
 * collects UTF-8 bytes in a std::string through the file-local append helpers, then makes a
 * juce::String from them once at the end. Strings pass through appendEscaped, and numbers pass
 * through std::to_chars, so the digits never depend on the process locale. Non-finite doubles
 * become null. The member appenders look at the caller's list only to decide whether a leading
 * comma is needed, and the builders keep no state between calls.
 */
#include "common/JsonTextWriter.h"

#include "common/ExternalInput.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace tessavine
{
namespace
{
// Texts are assembled as UTF-8 bytes and handed to juce::String once: appending to a
// juce::String piece by piece re-measures it on every call.
void appendUtf8 (juce::String& target, const std::string& bytes)
{
    if (! bytes.empty())
        target.appendCharPointer (juce::CharPointer_UTF8 (bytes.data()),
                                  juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

void appendEscaped (std::string& out, const char* text, size_t numBytes)
{
    static constexpr char hexDigits[] = "0123456789abcdef";

    for (size_t i = 0; i < numBytes; ++i)
    {
        // The byte is cast to unsigned char so that bytes 0x80 and above compare as large values
        // rather than negative ones, which sends them to the UTF-8 branches below.
        const auto c = (unsigned char) text[i];

        switch (c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b";  break;
            case '\f': out += "\\f";  break;
            case '\n': out += "\\n";  break;
            case '\r': out += "\\r";  break;
            case '\t': out += "\\t";  break;
            default:
                if (c < 0x20)
                {
                    out += "\\u00";
                    out += hexDigits[c >> 4];
                    out += hexDigits[c & 15];
                }
                else if (c < 0x80)
                {
                    out += (char) c;
                }
                else if (const auto length = ExternalInput::wellFormedUtf8SequenceLength (reinterpret_cast<const juce::uint8*> (text + i),
                                                                                          numBytes - i);
                         length > 0)
                {
                    out.append (text + i, length);  // non-ASCII letters stay as their UTF-8 bytes
                    // One is subtracted because the loop's ++i takes the last step. A 3-byte
                    // sequence at i = 5 leaves i = 7, and the loop then moves on to 8.
                    i += length - 1;
                }
                else
                {
                    // A browser closes the page's channel on text that is not UTF-8 (such as
                    // an encoded surrogate from a file): each stray byte becomes U+FFFD.
                    out += "\xEF\xBF\xBD";
                }
        }
    }
}

void appendEscaped (std::string& out, const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    // The byte count comes from strlen on the raw UTF-8, so the text is escaped up to its
    // terminating zero.
    appendEscaped (out, bytes, std::strlen (bytes));
}

void appendFixed (std::string& out, double value, int decimals)
{
    if (! std::isfinite (value))
    {
        out += "null";
        return;
    }

    // Room for the 309 integer digits of the largest double, a sign, the point and the decimals.
    char digits[400];
    // Decimals are clamped to 0..60, so a negative request writes no fraction. For example,
    // 701.955 with 3 decimals gives "701.955".
    const auto result = std::to_chars (std::begin (digits), std::end (digits), value,
                                       std::chars_format::fixed, juce::jlimit (0, 60, decimals));
    out.append (digits, result.ec == std::errc() ? (size_t) (result.ptr - digits) : 0);
}

void appendShortest (std::string& out, double value)
{
    if (! std::isfinite (value))
    {
        out += "null";
        return;
    }

    char digits[64];
    // With no format argument, to_chars writes the shortest text that reads back to the same
    // double, such as "0.1" or "1e+300".
    const auto result = std::to_chars (std::begin (digits), std::end (digits), value);
    out.append (digits, (size_t) (result.ptr - digits));
}

template <typename Integer>
void appendInteger (std::string& out, Integer value)
{
    char digits[32];
    const auto result = std::to_chars (std::begin (digits), std::end (digits), value);
    out.append (digits, (size_t) (result.ptr - digits));
}

// listIsEmpty decides the comma: the first member gets none and later ones are prefixed, as in
// "a":1 then ,"b":2. The name is copied without escaping.
void appendMemberName (std::string& out, bool listIsEmpty, const char* name)
{
    if (! listIsEmpty)
        out += ',';

    out += '"';
    out += name;
    out += "\":";
}

constexpr int maxNestingDepth = 256;

void appendVar (std::string& out, const juce::var& value, int depth)
{
    // Depth starts at 0 in toJsonText and grows by one for each array or object level. A structure
    // that contains itself therefore ends in null after 256 levels instead of recursing without
    // end.
    if (depth > maxNestingDepth)
    {
        out += "null";
        return;
    }

    if (value.isString())
    {
        out += '"';
        appendEscaped (out, value.toString());
        out += '"';
    }
    else if (value.isBool())
    {
        out += (bool) value ? "true" : "false";
    }
    else if (value.isInt())
    {
        appendInteger (out, (int) value);
    }
    else if (value.isInt64())
    {
        appendInteger (out, (juce::int64) value);
    }
    else if (value.isDouble())
    {
        appendShortest (out, (double) value);
    }
    else if (auto* array = value.getArray())
    {
        out += '[';

        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out += ',';

            appendVar (out, array->getReference (i), depth + 1);
        }

        out += ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out += '{';
        // Properties are walked by range, not index, so this flag decides which members get a
        // leading comma.
        bool first = true;

        for (auto& property : object->getProperties())
        {
            if (! first)
                out += ',';

            first = false;
            out += '"';
            // Property names are escaped the same way as string values, so any identifier text
            // stays valid JSON.
            appendEscaped (out, property.name.toString());
            out += "\":";
            appendVar (out, property.value, depth + 1);
        }

        out += '}';
    }
    else
    {
        // void, undefined, methods, binary data and other objects have no JSON form.
        out += "null";
    }
}
} // namespace

//==============================================================================
juce::String escapeJsonString (const juce::String& text)
{
    std::string out;
    // Reserves the original byte count plus a little slack for escape sequences, which only ever
    // lengthen the text.
    out.reserve (std::strlen (text.toRawUTF8()) + 8);
    appendEscaped (out, text);

    juce::String result;
    appendUtf8 (result, out);
    return result;
}

juce::String formatJsonNumber (double value, int decimals)
{
    std::string out;
    appendFixed (out, value, decimals);
    // Fixed-notation digits and "null" are plain ASCII, so building the String from c_str keeps
    // them unchanged.
    return juce::String (out.c_str());
}

juce::String toJsonArray (const std::vector<double>& values)
{
    std::string out ("[");
    // The estimate is about 14 bytes per value. For example, "100.000000," is 11 bytes.
    out.reserve (values.size() * 14 + 2);

    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            out += ',';

        appendFixed (out, values[i], 6);
    }

    out += ']';
    return juce::String (out.c_str());
}

juce::String toJsonStringArray (const std::vector<std::string>& texts)
{
    std::string out ("[");

    for (size_t i = 0; i < texts.size(); ++i)
    {
        if (i > 0)
            out += ',';

        out += '"';
        appendEscaped (out, texts[i].data(), texts[i].size());
        out += '"';
    }

    out += ']';

    juce::String result;
    appendUtf8 (result, out);
    return result;
}

juce::String& appendJsonInt (juce::String& members, const char* name, int value)
{
    std::string out;
    // members.isEmpty() decides the comma, so passing an empty String starts a new member list.
    appendMemberName (out, members.isEmpty(), name);
    appendInteger (out, value);
    appendUtf8 (members, out);
    return members;
}

juce::String& appendJsonDouble (juce::String& members, const char* name, double value, int decimals)
{
    std::string out;
    appendMemberName (out, members.isEmpty(), name);
    appendFixed (out, value, decimals);
    appendUtf8 (members, out);
    return members;
}

juce::String& appendJsonString (juce::String& members, const char* name, const juce::String& value)
{
    std::string out;
    appendMemberName (out, members.isEmpty(), name);
    out += '"';
    appendEscaped (out, value);
    out += '"';
    appendUtf8 (members, out);
    return members;
}

juce::String wrapJsonObject (const juce::String& members)
{
    // The members are inserted unchanged; the braces only produce a valid object when the list was
    // built by the appenders above.
    return "{" + members + "}";
}

juce::String wrapJsonArray (const juce::String& elements)
{
    return "[" + elements + "]";
}

juce::String toJsonText (const juce::var& value)
{
    std::string out;
    appendVar (out, value, 0);

    juce::String result;
    appendUtf8 (result, out);
    return result;
}

} // namespace tessavine
