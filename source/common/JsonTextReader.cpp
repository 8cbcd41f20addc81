#include "common/JsonTextReader.h"

#include "common/ExternalInput.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavine
{
namespace
{
/** A strict JSON reader (RFC 8259) that builds juce::vars itself.

    juce::JSON::parse is lenient in ways the page's input must not reach: it ignores text
    after the value, accepts trailing commas and single-quoted strings, recurses without
    bound, overflows its number accumulators, stops at \u0000 and turns escaped surrogates
    into bytes that are not UTF-8. This reader takes exactly one JSON value surrounded by
    white space, and its strings always hold well-formed UTF-8.

    A value past the bounds either fails the whole text or, when cutting, is read through
    without being built and stands as a void var (counted in cutValues).
*/
class StrictJsonReader
{
public:
    StrictJsonReader (std::string_view utf8, JsonBounds bounds, bool cutValuesPastBounds)
        : position (utf8.data()), end (utf8.data() + utf8.size()), limits (bounds), cutting (cutValuesPastBounds) {}

    /** How many values past the bounds read() has read as void (with those inside them). */
    int cutValues = 0;

    /** The value of the whole text, or no value when it is not exactly one JSON value. */
    std::optional<juce::var> read()
    {
        juce::var value;
        skipWhitespace();

        if (! readValue (value, 0))
            return std::nullopt;

        skipWhitespace();

        if (position != end)
            return std::nullopt;

        return value;
    }

    /** Where the whole text's values are, without building any (see outlineJson()). */
    JsonOutline outline (size_t maxParts, int levels)
    {
        JsonOutline value;
        skipWhitespace();

        if (! outlineValue (value, maxParts, levels))
            return {};

        skipWhitespace();
        return atEnd() ? value : JsonOutline {};
    }

private:
    // A whole number of up to 18 digits is exact in an int64; longer ones (a browser writes
    // up to 21 digits, as for 1e20) are read as doubles. An exponent has at most 9 digits
    // after its leading zeros: browsers write 3 at most.
    static constexpr int maxIntegerDigits = 18, maxExponentDigits = 9;

    const char* position;
    const char* const end;
    const JsonBounds limits;
    const bool cutting;

    // How many values the result holds now: every value read into it, a void one standing for
    // a value past the bounds too.
    int held = 0;

    /** A value past the bounds: fails the text, or stands as void when cutting. */
    bool cut (juce::var& value) noexcept
    {
        value = juce::var();
        ++cutValues;
        return cutting;
    }

    bool atEnd() const noexcept                 { return position == end; }
    char peek() const noexcept                  { return atEnd() ? 0 : *position; }

    void skipWhitespace() noexcept
    {
        while (! atEnd() && (*position == ' ' || *position == '\t' || *position == '\n' || *position == '\r'))
            ++position;
    }

    bool match (const char* word) noexcept
    {
        const auto length = std::strlen (word);

        if ((size_t) (end - position) < length || std::memcmp (position, word, length) != 0)
            return false;

        position += length;
        return true;
    }

    bool readValue (juce::var& value, int depth)
    {
        ++held;

        switch (peek())
        {
            case '{':   return readObject (value, depth + 1);
            case '[':   return readArray (value, depth + 1);
            case '"':
            {
                std::string text;

                if (! readString (text))
                    return false;

                value = juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size()));
                return true;
            }
            default:    return readScalar (value);
        }
    }

    /** true, false, null or a number. */
    bool readScalar (juce::var& value)
    {
        switch (peek())
        {
            case 't':   value = true;  return match ("true");
            case 'f':   value = false; return match ("false");
            case 'n':   value = juce::var(); return match ("null");
            default:    return readNumber (value);
        }
    }

    /** Reads an array or object from its opening bracket: white space, the commas and the
        closing bracket, and of an object each member's name and colon. readPart (name, place)
        reads each element or member from its value on (the name is empty for an element;
        place counts from 1). The one walk of the container grammar for reading and outlining;
        reading through (skipValue) walks without recursion instead.
    */
    template <typename ReadPart>
    bool readContainer (ReadPart&& readPart)
    {
        const auto isObject = peek() == '{';
        const auto close = isObject ? '}' : ']';
        ++position;
        skipWhitespace();

        if (peek() == close)
        {
            ++position;
            return true;
        }

        std::string name;

        for (size_t place = 1;; ++place)
        {
            skipWhitespace();

            if (isObject)
            {
                name.clear();

                if (peek() != '"' || ! readString (name))
                    return false;

                skipWhitespace();

                if (peek() != ':')
                    return false;

                ++position;
                skipWhitespace();
            }

            if (! readPart (name, place))
                return false;

            skipWhitespace();

            const auto c = peek();
            ++position;

            if (c == close)
                return true;

            if (c != ',')
                return false;
        }
    }

    // Once the result holds as many values as it may, the array or object being read is past
    // the bounds: what it built is let go, and the rest of it is read through. Its place, and
    // the values after it, still count, so that later values are read while there is room,
    // and the result never holds more than maxValues.
    bool readArray (juce::var& value, int depth)
    {
        if (depth > limits.maxDepth)
            return cut (value) && skipValue();

        const auto heldBefore = held;
        juce::Array<juce::var> items;
        bool building = true;

        const auto read = readContainer ([&] (const std::string&, size_t)
        {
            if (building && held >= limits.maxValues)
            {
                if (! cut (value))
                    return false;

                items.clear();
                held = heldBefore;
                building = false;
            }

            if (! building)
                return skipValue();

            juce::var item;

            if (! readValue (item, depth))
                return false;

            items.add (std::move (item));
            return true;
        });

        if (read && building)
            value = std::move (items);

        return read;
    }

    bool readObject (juce::var& value, int depth)
    {
        if (depth > limits.maxDepth)
            return cut (value) && skipValue();

        const auto heldBefore = held;
        juce::DynamicObject::Ptr object (new juce::DynamicObject());

        const auto read = readContainer ([&] (const std::string& name, size_t place)
        {
            // A juce::DynamicObject looks each name up in a list (100,000 members took
            // seconds), and a property needs a name (juce::Identifier has no empty one). Past
            // these bounds, or the values', the rest of the object is only read through.
            if (object != nullptr && (! isJsonMemberWithinBounds (place, name, limits) || held >= limits.maxValues))
            {
                if (! cut (value))
                    return false;

                object = nullptr;
                held = heldBefore;
            }

            if (object == nullptr)
                return skipValue();

            juce::var member;

            if (! readValue (member, depth))
                return false;

            object->setProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 (name.data()),
                                                                 juce::CharPointer_UTF8 (name.data() + name.size()))),
                                 member);
            return true;
        });

        if (read && object != nullptr)
            value = object.get();

        return read;
    }

    /** Reads one value of any depth and size through without building it: no recursion, and
        nothing kept but the kind of each container it is inside.
    */
    bool skipValue()
    {
        std::vector<char> open;
        std::string discarded;

        const auto skipMemberName = [this, &discarded]
        {
            skipWhitespace();

            if (peek() != '"' || ! readString (discarded))
                return false;

            discarded.clear();
            skipWhitespace();

            if (peek() != ':')
                return false;

            ++position;
            return true;
        };

        for (;;)
        {
            skipWhitespace();
            const auto c = peek();

            if (c == '[' || c == '{')
            {
                ++position;
                skipWhitespace();

                if (peek() != (c == '[' ? ']' : '}'))
                {
                    open.push_back (c);

                    if (c == '{' && ! skipMemberName())
                        return false;

                    continue;
                }

                ++position;
            }
            else
            {
                juce::var scalar;

                if (c == '"' ? ! readString (discarded) : ! readScalar (scalar))
                    return false;

                discarded.clear();
            }

            // A value has ended: close what it ends, or go on to the next element or member.
            for (;;)
            {
                if (open.empty())
                    return true;

                skipWhitespace();
                const auto next = peek();
                ++position;

                if (next == (open.back() == '[' ? ']' : '}'))
                {
                    open.pop_back();
                    continue;
                }

                if (next != ',' || (open.back() == '{' && ! skipMemberName()))
                    return false;

                break;
            }
        }
    }

    bool outlineValue (JsonOutline& value, size_t maxParts, int levels)
    {
        const auto start = position;
        value.isObject = peek() == '{';
        value.isArray = peek() == '[';
        value.membersWithinBounds = value.isObject && levels > 0;

        if (levels <= 0 || ! (value.isObject || value.isArray))
        {
            if (! skipValue())
                return false;
        }
        else if (! readContainer ([&] (const std::string& name, size_t place)
                 {
                     value.membersWithinBounds = value.membersWithinBounds && isJsonMemberWithinBounds (place, name, limits);

                     if (value.count++ >= maxParts)
                         return skipValue();

                     JsonOutline part;
                     part.name = name;

                     if (! outlineValue (part, maxParts, levels - 1))
                         return false;

                     value.parts.push_back (std::move (part));
                     return true;
                 }))
        {
            return false;
        }

        value.isJson = true;
        value.text = { start, (size_t) (position - start) };
        return true;
    }

    static void appendCodePoint (std::string& out, juce::juce_wchar c)
    {
        char bytes[8];
        juce::CharPointer_UTF8 writer (bytes);
        writer.write (c);
        out.append (bytes, (size_t) (writer.getAddress() - bytes));
    }

    bool readHexQuad (juce::juce_wchar& c) noexcept
    {
        if (end - position < 4)
            return false;

        c = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *position++);

            if (digit < 0)
                return false;

            c = (c << 4) | (juce::juce_wchar) digit;
        }

        return true;
    }

    // Reads a string from its opening quote as UTF-8 bytes. A character that a juce::String
    // cannot hold (U+0000) or that is not one (an unpaired surrogate escape, bytes that are
    // not UTF-8) becomes U+FFFD, as a browser's UTF-8 encoder writes an unpaired surrogate.
    bool readString (std::string& out)
    {
        static constexpr juce::juce_wchar replacement = 0xfffd;
        ++position;

        for (;;)
        {
            // Plain ASCII, most of any text, is taken a run at a time.
            const auto runStart = position;

            while (position != end && (unsigned char) *position >= 0x20 && (unsigned char) *position < 0x80
                   && *position != '"' && *position != '\\')
                ++position;

            if (position != runStart)
                out.append (runStart, (size_t) (position - runStart));

            if (atEnd())
                return false;

            const auto c = (unsigned char) *position;

            if (c == '"')
            {
                ++position;
                return true;
            }

            if (c < 0x20)
                return false;

            if (c >= 0x80)
            {
                const auto length = ExternalInput::wellFormedUtf8SequenceLength (reinterpret_cast<const juce::uint8*> (position),
                                                                                 (size_t) (end - position));
                if (length == 0)
                {
                    appendCodePoint (out, replacement);
                    ++position;
                }
                else
                {
                    out.append (position, length);
                    position += length;
                }

                continue;
            }

            ++position;

            if (c != '\\')
            {
                out += (char) c;
                continue;
            }

            if (atEnd())
                return false;

            switch (*position++)
            {
                case '"':   out += '"';  break;
                case '\\':  out += '\\'; break;
                case '/':   out += '/';  break;
                case 'b':   out += '\b'; break;
                case 'f':   out += '\f'; break;
                case 'n':   out += '\n'; break;
                case 'r':   out += '\r'; break;
                case 't':   out += '\t'; break;
                case 'u':
                {
                    juce::juce_wchar code = 0;

                    if (! readHexQuad (code))
                        return false;

                    if (code >= 0xd800 && code <= 0xdbff && end - position >= 6 && position[0] == '\\' && position[1] == 'u')
                    {
                        const auto pairStart = position;
                        juce::juce_wchar low = 0;
                        position += 2;

                        if (readHexQuad (low) && low >= 0xdc00 && low <= 0xdfff)
                            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                        else
                            position = pairStart;   // read on its own, as the next escape
                    }

                    appendCodePoint (out, (code == 0 || (code >= 0xd800 && code <= 0xdfff)) ? replacement : code);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    bool readDigits (int& count) noexcept
    {
        count = 0;

        while (! atEnd() && *position >= '0' && *position <= '9')
        {
            ++position;
            ++count;
        }

        return count > 0;
    }

    bool readNumber (juce::var& value)
    {
        const auto start = position;
        const bool negative = peek() == '-';

        if (negative)
            ++position;

        const auto integerStart = position;
        int integerDigits = 0, fractionDigits = 0, exponentDigits = 0;

        if (! readDigits (integerDigits) || (integerDigits > 1 && *integerStart == '0'))
            return false;

        const auto integerEnd = position;
        const auto fractionStart = position + 1;

        if (peek() == '.')
        {
            ++position;

            if (! readDigits (fractionDigits))
                return false;
        }

        const auto fractionEnd = position;
        long long exponent = 0;

        if (peek() == 'e' || peek() == 'E')
        {
            ++position;
            const bool negativeExponent = peek() == '-';

            if (peek() == '-' || peek() == '+')
                ++position;

            const auto exponentStart = position;
            auto digitsStart = position;

            while (digitsStart != end && *digitsStart == '0')
                ++digitsStart;

            if (! readDigits (exponentDigits))
                return false;

            if (position - digitsStart > maxExponentDigits)
                return cut (value);

            for (auto p = exponentStart; p != position; ++p)
                exponent = exponent * 10 + (*p - '0');

            exponent = negativeExponent ? -exponent : exponent;
        }

        if (fractionDigits == 0 && exponentDigits == 0 && integerDigits <= maxIntegerDigits)
        {
            juce::int64 magnitude = 0;

            for (auto p = integerStart; p != integerEnd; ++p)
                magnitude = magnitude * 10 + (*p - '0');

            const auto integer = negative ? -magnitude : magnitude;

            if (integer >= std::numeric_limits<int>::min() && integer <= std::numeric_limits<int>::max())
                value = (int) integer;
            else
                value = integer;

            return true;
        }

        double number = 0.0;
        const auto result = std::from_chars (start, position, number);

        if (result.ec == std::errc::result_out_of_range)
        {
            // Beyond the range of a double: infinity when the number is large, zero when it
            // is small, as a browser reads it. Its order of magnitude decides which.
            long long order = exponent;

            if (*integerStart != '0')
            {
                order += integerDigits;
            }
            else
            {
                auto p = fractionStart;

                while (p < fractionEnd && *p == '0')
                    ++p;

                order -= p - fractionStart;
            }

            number = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
            number = negative ? -number : number;
        }
        else if (result.ec != std::errc() || result.ptr != position)
        {
            return false;
        }

        value = number;
        return true;
    }
};
} // namespace

//==============================================================================
juce::var parseJson (const juce::String& text, int maxDepth, int maxMembers)
{
    const auto* bytes = text.toRawUTF8();
    return StrictJsonReader ({ bytes, std::strlen (bytes) }, { maxDepth, maxMembers }, false).read().value_or (juce::var());
}

BoundedJson parseJsonCuttingBounds (std::string_view utf8, JsonBounds bounds)
{
    StrictJsonReader reader (utf8, bounds, true);
    const auto value = reader.read();
    return { value.value_or (juce::var()), value.has_value(), value.has_value() && reader.cutValues > 0 };
}

JsonOutline outlineJson (std::string_view utf8, size_t maxParts, int levels, JsonBounds bounds)
{
    // Cutting, so that a value this reader only reads past (an exponent too long to read) is
    // JSON here exactly when it is to parseJsonCuttingBounds.
    return StrictJsonReader (utf8, bounds, true).outline (maxParts, levels);
}

} // namespace tessavine
