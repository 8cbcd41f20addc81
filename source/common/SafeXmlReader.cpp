#include "common/SafeXmlReader.h"

#include "common/ExternalInput.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tessavine
{
namespace
{
using CharPointer = juce::String::CharPointerType;

bool startsWith (CharPointer p, const char* prefix) noexcept
{
    return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

bool startsWithIgnoreCase (CharPointer p, const char* prefix) noexcept
{
    return p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

// Moves p just past the next occurrence of the terminator; false when there is none.
bool skipPast (CharPointer& p, const char* terminator) noexcept
{
    const auto index = p.indexOf (juce::CharPointer_ASCII (terminator));

    if (index < 0)
        return false;

    p += index + (int) std::strlen (terminator);
    return true;
}

void skipWhitespace (CharPointer& p) noexcept
{
    p.incrementToEndOfWhitespace();
}

// The same characters the parser takes for names of elements and attributes.
bool isNameChar (juce::juce_wchar c) noexcept
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';

    return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
}

bool skipName (CharPointer& p) noexcept
{
    if (! isNameChar (*p))
        return false;

    while (isNameChar (*p))
        ++p;

    return true;
}

// Where numeric references to no character (a surrogate, zero, or beyond U+10FFFF) start and
// end in the text: the parser would write them as bytes that are not UTF-8.
using ReferenceRanges = std::vector<std::pair<const char*, const char*>>;

// A reference is one of the five predefined entities or a numeric character
// reference. Any other name would be looked up in a DTD, or, when there is none,
// handed back as text that the parser may read as markup.
bool skipReference (CharPointer& p, ReferenceRanges* noCharacter) noexcept
{
    jassert (*p == '&');
    const auto start = p;
    ++p;

    for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (startsWithIgnoreCase (p, name))
        {
            p += (int) std::strlen (name);
            return true;
        }
    }

    if (*p != '#')
        return false;

    ++p;
    const bool hex = (*p == 'x' || *p == 'X');

    if (hex)
        ++p;

    int digits = 0;
    juce::int64 code = 0;

    for (; *p != ';'; ++p, ++digits)
    {
        const auto c = *p;
        const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);

        if (value < 0 || digits >= (hex ? 8 : 12))
            return false;

        code = code * (hex ? 16 : 10) + value;
    }

    ++p;

    if (noCharacter != nullptr && (code == 0 || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff))
        noCharacter->emplace_back (start.getAddress(), p.getAddress());

    return digits > 0;
}

bool skipQuotedValue (CharPointer& p, ReferenceRanges* noCharacter) noexcept
{
    const auto quote = *p;

    if (quote != '"' && quote != '\'')
        return false;

    ++p;

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return false;

        if (c == quote)
        {
            ++p;
            return true;
        }

        if (c == '&')
        {
            if (! skipReference (p, noCharacter))
                return false;
        }
        else
        {
            ++p;
        }
    }
}

// Reads "<name attributes" up to and including "/>" or ">".
// Sets hasContent when the tag was closed by ">" alone.
bool skipStartTag (CharPointer& p, bool& hasContent, ReferenceRanges* noCharacter) noexcept
{
    jassert (*p == '<');
    ++p;

    if (! skipName (p))
        return false;

    for (int numAttributes = 0;; ++numAttributes)
    {
        skipWhitespace (p);

        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            hasContent = false;
            return true;
        }

        if (*p == '>')
        {
            ++p;
            hasContent = true;
            return true;
        }

        // The parser and the value tree look attributes up in lists: many thousands on
        // one element would make every later lookup, and so every save, crawl.
        if (numAttributes >= SafeXmlReader::maxAttributesPerElement || ! skipName (p))
            return false;

        skipWhitespace (p);

        if (*p != '=')
            return false;

        ++p;
        skipWhitespace (p);

        if (! skipQuotedValue (p, noCharacter))
            return false;
    }
}

// Whitespace, comments and processing instructions, as the parser skips them
// wherever it skips white space.
bool skipMisc (CharPointer& p) noexcept
{
    for (;;)
    {
        skipWhitespace (p);

        if (startsWith (p, "<!--"))
        {
            p += 4;

            if (! skipPast (p, "-->"))
                return false;
        }
        else if (startsWith (p, "<?"))
        {
            p += 2;

            if (! skipPast (p, "?>"))
                return false;
        }
        else
        {
            return true;
        }
    }
}

// Walks the document as isPlainDocument describes; noCharacter, when given, collects the
// numeric references to no character.
bool walkPlainDocument (const juce::String& text, int maxDepth, ReferenceRanges* noCharacter)
{
    auto p = text.getCharPointer();

    if (! skipMisc (p) || *p != '<')
        return false;

    bool hasContent = false;

    if (! skipStartTag (p, hasContent, noCharacter))
        return false;

    // Iterative walk over the root's content; depth counts the open elements.
    for (int depth = hasContent ? 1 : 0; depth > 0;)
    {
        if (! skipMisc (p))
            return false;

        const auto c = *p;

        if (c == 0)
            return false;

        if (c == '<')
        {
            if (p[1] == '/')
            {
                if (! skipPast (p, ">"))
                    return false;

                --depth;
            }
            else if (startsWith (p, "<![CDATA["))
            {
                p += 9;

                if (! skipPast (p, "]]>"))
                    return false;
            }
            else
            {
                if (! skipStartTag (p, hasContent, noCharacter))
                    return false;

                if (hasContent && ++depth > maxDepth)
                    return false;
            }
        }
        else if (c == '&')
        {
            if (! skipReference (p, noCharacter))
                return false;
        }
        else
        {
            ++p;
        }
    }

    return true;
}

} // namespace

namespace SafeXmlReader
{
bool isPlainDocument (const juce::String& text, int maxDepth)
{
    return walkPlainDocument (text, maxDepth, nullptr);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, int maxDepth)
{
    ReferenceRanges noCharacter;

    if (! walkPlainDocument (text, maxDepth, &noCharacter))
        return {};

    if (noCharacter.empty())
        return juce::XmlDocument (text).getDocumentElement();

    // Each reference to no character reads as U+FFFD, as an XML reader that goes on after
    // the error reads it.
    std::string checked;
    const char* copied = text.toRawUTF8();
    checked.reserve (std::strlen (copied) + noCharacter.size() * 8);

    for (const auto& [start, end] : noCharacter)
    {
        checked.append (copied, start);
        checked += "&#xFFFD;";
        copied = end;
    }

    checked += copied;
    return juce::XmlDocument (juce::String (juce::CharPointer_UTF8 (checked.data()),
                                            juce::CharPointer_UTF8 (checked.data() + checked.size()))).getDocumentElement();
}

juce::String textFromBytes (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto size = juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max());
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                       || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return juce::String::createStringFromData (bytes, (int) size);

    // juce::String keeps UTF-8 bytes as they come, and its character pointer steps over
    // as many bytes as a lead byte promises, past the terminating zero if need be: only
    // well-formed sequences may reach it.
    std::string valid;
    valid.reserve (size);
    size_t i = (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes)) ? 3 : 0;

    while (i < size)
    {
        if (const auto length = ExternalInput::wellFormedUtf8SequenceLength (bytes + i, size - i); length > 0)
        {
            valid.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
        }
        else
        {
            valid.append ("\xEF\xBF\xBD");   // U+FFFD REPLACEMENT CHARACTER
            ++i;
        }
    }

    return juce::String (juce::CharPointer_UTF8 (valid.data()), juce::CharPointer_UTF8 (valid.data() + valid.size()));
}

std::optional<juce::String> readTextFile (const juce::File& file, size_t maxBytes)
{
    using ExternalInput::SymbolicLinks;

    if (auto contents = ExternalInput::readRegularFile (file, maxBytes, SymbolicLinks::refuse))
        return textFromBytes (contents->getData(), contents->getSize());

    return std::nullopt;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    if (auto text = readTextFile (file, maxPresetFileBytes))
        return parse (*text, maxPresetFileDepth);

    return {};
}
} // namespace SafeXmlReader
} // namespace tessavine
