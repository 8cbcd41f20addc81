#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace tessavine
{
/**
    Reads XML that comes from outside the program (preset files, saved plug-in
    states) without letting the document steer the reader.

    juce::XmlDocument follows DTDs: a document can make it open other files
    (SYSTEM entities), expand entities without bound or recursively, and its
    recursive descent overflows the stack on deeply nested elements. The
    functions here admit only plain documents (elements, quoted attributes,
    text, comments, CDATA, the predefined and numeric character references, an
    XML declaration or processing instructions before the root) of limited
    depth and a limited number of attributes per element, and always parse from text that the caller has already read.
*/
namespace SafeXmlReader
{
    /** The deepest element nesting a document may have. */
    constexpr int maxElementDepth = 32;

    /** The most attributes one element may have.

        The largest element the plug-in writes, the state's "tuningEngine" child, has five
        attributes, a preset file's root four and a parameter's child two; a restore keeps
        foreign attributes, so states of later versions with many more still fit. The bound
        keeps juce's linear attribute lookups cheap: a document with tens of thousands of
        attributes on one element takes seconds to restore and to save each time.
    */
    constexpr int maxAttributesPerElement = 256;

    /** The deepest nesting of a preset file: its root wraps a state of up to
        maxElementDepth levels. */
    constexpr int maxPresetFileDepth = maxElementDepth + 1;

    /** The largest preset file read, in bytes. */
    constexpr size_t maxPresetFileBytes = 1 << 20;

    /**
        Returns true when the text is a plain document as described above whose
        root element is complete, no deeper than maxDepth, and in which no element
        has more than maxAttributesPerElement attributes. Text after
        the root element is not examined (the parser ignores it too).
    */
    bool isPlainDocument (const juce::String& text, int maxDepth = maxElementDepth);

    /**
        Parses the text and returns its document element, or nullptr when the text
        is not a plain document (no deeper than maxDepth) or does not parse.
    */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text, int maxDepth = maxElementDepth);

    /**
        Decodes bytes as text the way files are read: UTF-16 when they start with a
        UTF-16 byte order mark, UTF-8 otherwise (a UTF-8 byte order mark is dropped).
        Malformed UTF-8 never makes the decoder read past the given bytes.
    */
    juce::String textFromBytes (const void* data, size_t numBytes);

    /**
        Reads a whole file as text when it is a regular file of at most maxBytes
        bytes. Symbolic links, FIFOs, devices, directories, missing and larger files
        give no value; opening never blocks.
    */
    std::optional<juce::String> readTextFile (const juce::File& file, size_t maxBytes);

    /** readTextFile with maxPresetFileBytes, then parse with maxPresetFileDepth. */
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);
}
} // namespace tessavine
