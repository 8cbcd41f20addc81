/*
 * Turns the plug-in state into a binary XML block and back. Saving first settles any pending
 * tuning change, copies the parameter tree and writes the engine's scale, name, tonic, temperament
 * and enabled flags as text attributes on a "tuningEngine" child. Loading reads the block, rejects
 * a wrong root tag or a state that would outgrow the attribute limit once saved again, and sets
 * non-finite parameter values to 0. It then replaces the parameter tree and restores the scale or
 * temperament, the tonic and the enabled degrees, in that order, each over what the parameters
 * just set.
 */
#include "processor/PluginProcessor.h"
#include "processor/PluginState.h"

#include "common/Parameters.h"
#include "common/SafeXmlReader.h"
#include "common/TextBuilder.h"
#include "tuning/TemperamentTable.h"

#include <algorithm>
#include <cmath>

namespace tessavine
{
namespace
{
// Shared by saving and loading; staysReadableWhenSaved counts these five attributes.
const juce::Identifier tuningEngineType ("tuningEngine");
const juce::Identifier intervalsProperty ("intervals");
const juce::Identifier scaleNameProperty ("scaleName");
const juce::Identifier tonicProperty ("tonic");
const juce::Identifier presetProperty ("preset");
const juce::Identifier enabledIntervalsProperty ("enabledIntervals");
} // namespace

namespace PluginState
{
juce::String formatCentsList (const std::vector<double>& cents)
{
    TextBuilder text;
    // About 14 characters per value: "-1200.000000," takes 13.
    text.reserve (cents.size() * 14);

    for (size_t i = 0; i < cents.size(); ++i)
    {
        if (i > 0)
            text << ',';

        text.appendDecimal (std::isfinite (cents[i]) ? cents[i] : 0.0, 6);
    }

    return text.toString();
}

juce::StringArray splitList (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",", "");
    return tokens;
}

double parseNumber (const juce::String& text)
{
    const auto value = text.getDoubleValue();
    return std::isfinite (value) ? value : 0.0;
}

std::vector<double> parseCentsList (const juce::String& text)
{
    std::vector<double> cents;

    for (const auto& token : splitList (text))
        cents.push_back (parseNumber (token));

    return cents;
}

juce::String formatEnabledFlags (const std::vector<bool>& flags)
{
    TextBuilder text;
    text.reserve (flags.size() * 2);

    // For example {true, false, true} gives "1,0,1".
    for (size_t i = 0; i < flags.size(); ++i)
        text << (i > 0 ? "," : "") << (flags[i] ? "1" : "0");

    return text.toString();
}

std::vector<bool> parseEnabledFlags (const juce::String& text)
{
    const auto tokens = splitList (text);
    std::vector<bool> flags;
    flags.reserve ((size_t) tokens.size());

    for (const auto& token : tokens)
        flags.push_back (token == "1");

    return flags;
}

void replaceNonFiniteParameterValues (juce::ValueTree& state)
{
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    // The parameter tree reads the first child whose "id" names the parameter, whatever its
    // type, so every such child is checked, not only "PARAM" ones.
    for (auto child : state)
        if (child.hasProperty (idProperty) && child.hasProperty (valueProperty)
             && ! std::isfinite ((double) child.getProperty (valueProperty)))
            child.setProperty (valueProperty, 0.0, nullptr);
}

bool staysReadableWhenSaved (const juce::XmlElement& state)
{
    constexpr auto limit = SafeXmlReader::maxAttributesPerElement;

    // Tags and property values are matched exactly, as the value tree matches them.
    for (auto* child : state.getChildIterator())
    {
        if (child->getTagName() != tuningEngineType.toString())
            continue;

        // Attributes present plus those a save will add: a child with 3 attributes lacking two of
        // the five ends with 5.
        auto count = child->getNumAttributes();

        for (const auto* name : { &intervalsProperty, &scaleNameProperty, &tonicProperty, &presetProperty, &enabledIntervalsProperty })
            if (! child->hasAttribute (name->toString()))
                ++count;

        if (count > limit)
            return false;

        // Only the first such child matters, since getOrCreateChildWithName writes to the first
        // child of that type.
        break;
    }

    // Only a child already at the limit can pass it: when it lacks "value" and is the
    // first child carrying the "id" of a parameter, the parameter tree writes one there.
    for (auto* child : state.getChildIterator())
    {
        // Only a child already at the limit, without "value" but with an "id", can grow past it.
        if (child->getNumAttributes() < limit || child->hasAttribute ("value") || ! child->hasAttribute ("id"))
            continue;

        const auto id = child->getStringAttribute ("id");

        if (std::none_of (parameterIds.begin(), parameterIds.end(), [&] (const char* p) { return id == p; }))
            continue;

        // Reaching the child before any earlier child with the same id makes it the parameter
        // tree's child, which gains a "value" and exceeds the limit.
        for (auto* earlier : state.getChildIterator())
        {
            if (earlier == child)
                return false;

            if (earlier->hasAttribute ("id") && earlier->getStringAttribute ("id") == id)
                break;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;   // "VC2!" read as little-endian

    // Eight header bytes plus at least one byte of text.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    // A length that reads as 0 or negative as an int gives nothing.
    if (textLength <= 0)
        return {};

    // A 20-byte block declaring 100 bytes of text gives 12 bytes to parse.
    const auto numBytes = (size_t) juce::jmin (sizeInBytes - 8, textLength);
    return SafeXmlReader::parse (SafeXmlReader::textFromBytes (juce::addBytesToPointer (data, 8), numBytes));
}
} // namespace PluginState

//==============================================================================

void TessavineAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Pending automation is applied first, so the engine that is read matches the parameters being
    // copied.
    tuning.getAutomation().installPendingWaiting();
    auto state = apvts.copyState();
    const auto& engine = tuning.getEngine();

    // A restored tree already holds the child: its attributes are written in place.
    auto saved = state.getOrCreateChildWithName (tuningEngineType, nullptr);
    saved.setProperty (intervalsProperty, PluginState::formatCentsList (engine.getIntervals()), nullptr);
    saved.setProperty (scaleNameProperty, engine.getScaleName(), nullptr);
    saved.setProperty (tonicProperty, engine.getTonic(), nullptr);
    saved.setProperty (presetProperty, engine.getTemperamentIndex(), nullptr);

    const auto flags = tuning.getEnabledDegrees().copyFlags();

    if (! flags.empty())
        saved.setProperty (enabledIntervalsProperty, PluginState::formatEnabledFlags (flags), nullptr);

    // Cleared first, so a tree that gives no XML leaves an empty block.
    destData.reset();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessavineAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = PluginState::readStateXml (data, sizeInBytes);

    // The root tag is matched ignoring case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString())
         || ! PluginState::staysReadableWhenSaved (*xml))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);
    PluginState::replaceNonFiniteParameterValues (newState);

    // Calls parameterChanged() for every tuning parameter whose value changes.
    apvts.replaceState (newState);
    // Temperament changes from the replaced parameters are installed now, so the saved scale below
    // is applied after them.
    tuning.getAutomation().installPendingWaiting();

    const auto saved = newState.getChildWithName (tuningEngineType);

    if (! saved.isValid())
        return;

    const auto intervalsText = saved.getProperty (intervalsProperty).toString();

    // A saved scale wins over the temperament index.
    if (intervalsText.isNotEmpty())
    {
        tuning.restoreScale (PluginState::parseCentsList (intervalsText),
                             saved.getProperty (scaleNameProperty, "Custom").toString());
    }
    else if (saved.hasProperty (presetProperty))
    {
        // A state without a scale (a factory preset's) names its temperament instead.
        const auto index = saved.getProperty (presetProperty).toString().getIntValue();

        // Indices 0 to customTemperamentIndex inclusive; others leave the tuning as the parameters
        // set it.
        if (juce::isPositiveAndNotGreaterThan (index, customTemperamentIndex))
            tuning.applyTemperament (index);
    }

    // A missing tonic becomes 0.
    tuning.getEngine().setTonic ((int) saved.getProperty (tonicProperty, 0));

    const auto enabledText = saved.getProperty (enabledIntervalsProperty).toString();

    // A missing or empty flag list keeps the degree table the restore built.
    if (enabledText.isNotEmpty())
        tuning.restoreEnabledDegrees (PluginState::parseEnabledFlags (enabledText));
}
} // namespace tessavine
