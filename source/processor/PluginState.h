#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace tessavine
{
/**
    The text forms of the plug-in state and the reading of a state block.

    A state block is the bytes "VC2!", the length n of the XML text as an unsigned
    32-bit little-endian number, n bytes of XML on one line and a zero byte. The XML
    holds the parameter tree "Parameters" and a "tuningEngine" child with the scale,
    its name, the tonic, the temperament and the enabled degrees.
*/
namespace PluginState
{
    /** The cents list as the state stores it: every value with exactly six decimals
        (rounded to nearest) and "." as the decimal point whatever the locale, joined by
        ",". A value that is not finite is written as 0.000000, which is what reading
        it back would give. */
    juce::String formatCentsList (const std::vector<double>& cents);

    /** Splits a list at every ","; an empty piece between two commas is a token too,
        and an empty text has no tokens. */
    juce::StringArray splitList (const juce::String& text);

    /** A number of the state: text that does not parse, and any value that is not
        finite ("nan", "inf", "1e400"), count as 0. */
    double parseNumber (const juce::String& text);

    /** The values of a cents list text, each read with parseNumber. */
    std::vector<double> parseCentsList (const juce::String& text);

    /** Enabled-degree flags as "1" and "0" joined by ",". */
    juce::String formatEnabledFlags (const std::vector<bool>& flags);

    /** Enabled-degree flags from their text, one per token of splitList: a flag is set
        exactly when its token is "1". */
    std::vector<bool> parseEnabledFlags (const juce::String& text);

    /** Gives every child with an "id" whose "value" is not a finite number the value 0,
        so that the parameter tree treats it as a number that does not parse. */
    void replaceNonFiniteParameterValues (juce::ValueTree& state);

    /**
        True when this state, restored and saved again, has no element with more than
        SafeXmlReader::maxAttributesPerElement attributes, so that what the plug-in saves
        always reads back. A save adds to the "tuningEngine" child the attributes of its
        own that it lacks, and a "value" to the child of each parameter.
    */
    bool staysReadableWhenSaved (const juce::XmlElement& state);

    /**
        Reads the XML of a state block: nothing unless the block is longer than 8 bytes,
        begins with "VC2!", declares a text length above 0 and holds a plain document
        (see SafeXmlReader). A declared length beyond the block is cut to the block.
    */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);
}
} // namespace tessavine
