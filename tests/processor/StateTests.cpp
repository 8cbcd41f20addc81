/*
 * Tests saving and restoring the processor's state. getStateInformation writes a binary block
 * holding a "Parameters" XML document with one PARAM child per parameter and a trailing
 * "tuningEngine" child, and setStateInformation reads it back. Sound captures everything a restore
 * must reproduce, and the block/XML helpers let a test edit a saved state and feed it back.
 * StateTest gives each test a temporary home and a fresh processor. Damaged, hostile or
 * hand-edited blocks must leave both the snapshot and the next saved block unchanged when refused,
 * and must restore exact values when accepted.
 */
#include "processor/PluginProcessor.h"
#include "common/Parameters.h"
#include "processor/PluginState.h"
#include "common/SafeXmlReader.h"
#include "presets/PresetTestSupport.h"
#include "presets/ProcessorStateSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tessavine;

namespace
{
using tessavine::test::rowWithPeriod;
using tessavine::test::setPlain;
using tessavine::test::useScale;
//==============================================================================
// What a state must bring back: every parameter, the scale, the tonic and the degrees.
struct Sound
{
    // Plain (not normalised) values in the order of tessavine::parameterIds, so two snapshots
    // compare element by element.
    std::vector<float> parameters;
    std::vector<double> intervals;
    juce::String scaleName;
    int tonic = 0, temperament = 0;
    // The three degree fields come from one copy of the enabled-degree table. enabledIndices is
    // not simply the positions of true flags (an all-false row yields {0} in a later test), so
    // flags, indices and count are all compared.
    std::vector<bool> flags;
    std::vector<int> enabledIndices;
    int degreeCount = 0;

    // Exact equality, floats and doubles included: a restore must bring values back bit for bit,
    // with no tolerance.
    bool operator== (const Sound& o) const
    {
        return parameters == o.parameters && intervals == o.intervals && scaleName == o.scaleName && tonic == o.tonic
            && temperament == o.temperament && flags == o.flags && enabledIndices == o.enabledIndices
            && degreeCount == o.degreeCount;
    }
};

// googletest finds this overload by argument-dependent lookup and uses it to print a Sound when an
// EXPECT_EQ fails. Flags and indices are left out of the printout.
void PrintTo (const Sound& s, std::ostream* os)
{
    *os << s.scaleName << " tonic " << s.tonic << " temperament " << s.temperament << " degrees " << s.degreeCount
        << " intervals " << PluginState::formatCentsList (s.intervals) << " params";

    for (auto v : s.parameters)
        *os << ' ' << v;
}

Sound soundOf (TessavineAudioProcessor& p)
{
    Sound s;

    for (const auto* id : tessavine::parameterIds)
        s.parameters.push_back (p.getParameterTree().getRawParameterValue (id)->load());

    // Every tuning field is read from the engine the processor holds now, so the snapshot reflects
    // what restore actually applied.
    s.intervals = p.getTuning().getEngine().getIntervals();
    s.scaleName = p.getTuning().getEngine().getScaleName();
    s.tonic = p.getTuning().getEngine().getTonic();
    s.temperament = p.getTuning().getEngine().getTemperamentIndex();
    // One copyTable call feeds all three degree fields, so they describe the same table state
    // rather than three separate reads.
    const auto table = p.getTuning().getEnabledDegrees().copyTable();
    s.flags = table.enabled;
    s.enabledIndices = table.enabledIndices;
    s.degreeCount = table.degreeCount;
    return s;
}

juce::MemoryBlock saveState (TessavineAudioProcessor& p)
{
    juce::MemoryBlock block;
    // getStateInformation replaces the block's content rather than appending to it, as the layout
    // test checks with a pre-filled block.
    p.getStateInformation (block);
    return block;
}

void restore (TessavineAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    // Returns null for a block it cannot read. Callers here dereference the result directly, so
    // they pass only blocks saved by a processor or built by blockOf.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    // Wraps the XML in the same frame the plug-in writes (magic, length, text, zero byte), so an
    // edited document becomes a block the reader accepts at the frame level.
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}


// Reads the plain value, for example 5.0 voices rather than a normalised fraction.
float plain (TessavineAudioProcessor& p, const char* id)
{
    return p.getParameterTree().getRawParameterValue (id)->load();
}


// Every processor here creates the preset folder: keep it out of the real home.
class StateTest : public ::testing::Test
{
protected:
    // Declared before processor, so it is constructed first and destroyed last. The processor's
    // preset folder therefore lands in the temporary home for the processor's whole life.
    tessavine::test::TemporaryHome home;
    TessavineAudioProcessor processor;

    // A state of the fresh processor with the tuning child's attributes replaced.
    juce::MemoryBlock stateWithTuning (const juce::StringPairArray& attributes, bool keepChild = true)
    {
        // Starts from the processor's current save, so every PARAM child keeps its present value
        // and only the tuning child differs.
        auto xml = xmlOf (saveState (processor));
        auto* tuning = xml->getChildByName ("tuningEngine");
        // The replacement child, when kept, is appended last, matching the position a saved state
        // gives it. With keepChild false the result has no tuning child at all.
        xml->removeChildElement (tuning, true);

        if (keepChild)
        {
            auto* child = xml->createNewChildElement ("tuningEngine");

            // Attributes are set in the array's key order, which therefore becomes the child's
            // attribute order.
            for (const auto& key : attributes.getAllKeys())
                child->setAttribute (key, attributes[key]);
        }

        return blockOf (*xml);
    }
};

//==============================================================================
TEST_F (StateTest, AFreshStateHasTheDocumentedLayout)
{
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const char*> (block.getData());
    // At least ten bytes, so the header, the zero byte and one text byte all exist before they are
    // indexed.
    ASSERT_GT (block.getSize(), (size_t) 9);

    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length counts the text only: 4 magic + 4 length + text + 1 zero byte = size, hence size
    // - 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text runs from offset 8 up to, but not including, the final zero byte.
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The document is written on a single line, with neither carriage returns nor line feeds.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // 51 children: the 50 PARAM elements come first and the tuning child is at index 50.
    ASSERT_EQ (xml->getNumChildElements(), 51);

    for (int i = 0; i < 50; ++i)
    {
        const auto* param = xml->getChildElement (i);
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_TRUE (param->hasAttribute ("id") && param->hasAttribute ("value"));
    }

    const auto* tuning = xml->getChildElement (50);
    EXPECT_EQ (tuning->getTagName(), "tuningEngine");
    ASSERT_EQ (tuning->getNumAttributes(), 5);
    // Attribute order is part of the saved format, so it is checked name by name.
    const char* order[] = { "intervals", "scaleName", "tonic", "preset", "enabledIntervals" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tuning->getAttributeName (i), order[i]);

    EXPECT_EQ (tuning->getStringAttribute ("intervals"),
               "0.000000,111.730000,203.910000,315.640000,386.310000,498.040000,582.510000,701.960000,"
               "813.690000,884.360000,996.090000,1088.270000,1200.000000");
    EXPECT_EQ (tuning->getStringAttribute ("scaleName"), "Just Intonation");
    EXPECT_EQ (tuning->getStringAttribute ("tonic"), "0");
    // Preset 8 is the default temperament, whose row is the intervals above; later tests use
    // rowWithPeriod (8) for the same row.
    EXPECT_EQ (tuning->getStringAttribute ("preset"), "8");
    EXPECT_EQ (tuning->getStringAttribute ("enabledIntervals"), "1,1,1,1,1,1,1,1,1,1,1,1");

    // The parameter values are real values, not normalised ones.
    EXPECT_EQ (xml->getChildByAttribute ("id", "filterCutoff")->getDoubleAttribute ("value"), 8000.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "voiceCount")->getDoubleAttribute ("value"), 5.0);

    // The block's previous content is replaced, not appended to.
    juce::MemoryBlock reused (10000, true);
    processor.getStateInformation (reused);
    EXPECT_EQ (reused, block);
}

TEST_F (StateTest, AFreshStateRestoresIntoAFreshInstanceUnchanged)
{
    TessavineAudioProcessor other;
    const auto before = soundOf (other);
    restore (other, saveState (processor));

    // Restoring a default state into a default instance changes nothing. The restored instance
    // then saves byte-identical blocks.
    EXPECT_EQ (soundOf (other), before);
    EXPECT_EQ (soundOf (other), soundOf (processor));
    EXPECT_EQ (saveState (other), saveState (processor));
}

TEST_F (StateTest, AChangedSoundComesBackExactly)
{
    // A fixed seed keeps the random parameter values, and so any failure, reproducible.
    juce::Random random (7);

    // Tuning-prefixed parameters are skipped here and set below to chosen values instead of random
    // ones.
    for (auto* parameter : processor.getParameters())
        if (! dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID.startsWith (tessavine::tuningParameterPrefix))
            parameter->setValueNotifyingHost (random.nextFloat());

    setPlain (processor, parameterId (P::masterTune), 432.0f);
    setPlain (processor, parameterId (P::octaveStretch), 1.01f);
    setPlain (processor, parameterId (P::temperamentPreset), 4.0f);
    // Six cents values give five degrees, and degrees 1 and 3 are listed, so the flags become
    // true, false, true, false, true, as checked below.
    useScale (processor, { 0.0, 231.17, 498.04, 701.955, 933.13, 1200.0 }, "Pentatonic 7-limit", 5, { 1, 3 });

    TessavineAudioProcessor other;
    restore (other, saveState (processor));

    const auto expected = soundOf (processor);
    EXPECT_EQ (soundOf (other), expected);
    EXPECT_EQ (expected.flags, (std::vector<bool> { true, false, true, false, true }));
    EXPECT_EQ (other.getTuning().getEngine().getMasterTuneHz(), processor.getTuning().getEngine().getMasterTuneHz());
    EXPECT_EQ (other.getTuning().getEngine().getOctaveStretch(), processor.getTuning().getEngine().getOctaveStretch());

    // Comparing all 128 note frequencies covers master tune, octave stretch, tonic and intervals
    // at once.
    for (int note = 0; note < 128; ++note)
        ASSERT_DOUBLE_EQ (other.getTuning().getEngine().getNoteFrequency (note), processor.getTuning().getEngine().getNoteFrequency (note)) << note;

    // A second save matches the first, so a save-restore-save round trip is stable.
    EXPECT_EQ (saveState (other), saveState (processor));
}

//==============================================================================
TEST_F (StateTest, RefusedBlocksChangeNothing)
{
    // The good block holds 9 voices; the processor then moves to 3 voices, tonic 4 and degree 2
    // off. A refused block that applied even a part of itself would show up against sound and
    // state.
    setPlain (processor, parameterId (P::voiceCount), 9.0f);
    const auto good = saveState (processor);
    setPlain (processor, parameterId (P::voiceCount), 3.0f);
    processor.getTuning().getEngine().setTonic (4);
    processor.getTuning().getEnabledDegrees().write (2, false);

    const auto state = saveState (processor);
    const auto sound = soundOf (processor);

    auto withBytes = [&] (size_t offset, const std::string& replacement)
    {
        // A copy of the good block with the given bytes overwritten at offset.
        auto block = good;
        block.copyFrom (replacement.data(), (int) offset, replacement.size());
        return block;
    };
    auto truncated = [&] (size_t size)
    {
        // A prefix of the good block, cut to the given size.
        return juce::MemoryBlock (good.getData(), size);
    };
    auto foreign = xmlOf (good);
    // "Parameter" differs from "Parameters" by one letter, so a tag check that matched a prefix
    // would accept it.
    foreign->setTagName ("Parameter");

    // Each case breaks a different layer: the size, the magic, the declared length, the text, or
    // the root tag.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", truncated (8) },
        { "other magic", withBytes (0, "VC1!") },
        { "lower-case magic", withBytes (0, "vc2!") },
        { "length 0", withBytes (4, std::string (4, '\0')) },
        { "text cut in the middle", truncated (good.getSize() / 2) },
        { "root that only resembles", blockOf (*foreign) },
        { "not XML", withBytes (8, "<<<<") },
    };

    // A zero-size block with a non-null pointer; its effect is covered by the first check in the
    // loop.
    restore (processor, juce::MemoryBlock (good.getData(), 0));

    for (const auto& [label, block] : cases)
    {
        SCOPED_TRACE (label);
        restore (processor, block);
        EXPECT_EQ (soundOf (processor), sound);
        EXPECT_EQ (saveState (processor), state);
    }

    // A null pointer with a positive size must also be ignored.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (saveState (processor), state);
}

// XML text of a state with extra attributes put into the start tag of the first element
// with the given tag; built as text, since the element's own setters take quadratic time.
juce::MemoryBlock withExtraAttributes (const juce::XmlElement& state, const juce::String& tag, int count)
{
    // Single-line text, so a start tag and its attributes sit together and can be found by plain
    // search.
    auto text = state.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    std::string extra;

    // For count 2 this builds ` x0="0" x1="1"`: distinct names, so none replaces another.
    for (int i = 0; i < count; ++i)
        extra += " x" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";

    // The tag may carry the start of an attribute, as in `PARAM id="voiceCount"`, to pick one
    // element among several with the same tag.
    const auto start = "<" + tag.toStdString();
    auto at = text.find (start);

    // A match counts only when a space, '/' or '>' follows it, so "<Parameters" is not mistaken
    // for a longer tag that starts the same way.
    while (at != std::string::npos && std::string (" />").find (text[at + start.size()]) == std::string::npos)
        at = text.find (start, at + 1);

    EXPECT_NE (at, std::string::npos);
    // The extras go right after the matched text, ahead of the element's remaining attributes.
    text.insert (at + start.size(), extra);

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // The frame is written by hand: the magic, the text length as a little-endian int, the text
    // and a zero byte. This is the same layout the plug-in saves.
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    // flush trims the block to exactly the written size before it is returned.
    out.flush();
    return block;
}

TEST_F (StateTest, ElementsWithMoreAttributesThanAnySavedStateAreRefused)
{
    useScale (processor, { 0.0, 300.0, 700.0, 1200.0 }, "Triad", 3, { 1 });
    const auto state = saveState (processor);
    const auto sound = soundOf (processor);

    // Each hostile state would also change a parameter, were it restored.
    auto xml = xmlOf (state);
    // Voice count 11 in every hostile state, so any state that got through would show as a changed
    // parameter.
    xml->getChildByAttribute ("id", parameterId (P::voiceCount))->setAttribute ("value", 11.0);
    auto* tuning = xml->getChildByName ("tuningEngine");
    const auto ownTuningAttributes = tuning->getNumAttributes();
    ASSERT_EQ (ownTuningAttributes, 5);

    // A parameter's child at the bound without a "value": the save would add one.
    auto withoutValue = xmlOf (state);
    auto* voices = withoutValue->getChildByAttribute ("id", parameterId (P::voiceCount));
    voices->removeAttribute ("value");
    // The complexity change makes the voice-count case visible too, since its voices element no
    // longer carries a value.
    withoutValue->getChildByAttribute ("id", parameterId (P::complexity))->setAttribute ("value", 0.9);

    // A tuning child without its own attributes: the save would add five.
    auto bareTuning = xmlOf (state);
    bareTuning->getChildByAttribute ("id", parameterId (P::voiceCount))->setAttribute ("value", 11.0);
    bareTuning->getChildByName ("tuningEngine")->removeAllAttributes();

    // Cases at and beyond the bound. "One above" gives 5 own + (max - 5 + 1) = max + 1. The bare
    // child has max attributes already, and saving would add five more. The voices PARAM carries
    // its id plus max - 1 extras, and saving would add a value. In each case the next save would
    // exceed what a reader accepts.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "50,000 attributes on the root", withExtraAttributes (*xml, "Parameters", 50000) },
        { "200,000 attributes on the tuning child", withExtraAttributes (*xml, "tuningEngine", 200000) },
        { "one attribute above the bound", withExtraAttributes (*xml, "tuningEngine", SafeXmlReader::maxAttributesPerElement - ownTuningAttributes + 1) },
        { "a bare tuning child at the bound", withExtraAttributes (*bareTuning, "tuningEngine", SafeXmlReader::maxAttributesPerElement) },
        { "a parameter at the bound without a value",
          withExtraAttributes (*withoutValue, "PARAM id=\"" + juce::String (parameterId (P::voiceCount)) + "\"",
                               SafeXmlReader::maxAttributesPerElement - 1) },
    };

    for (const auto& [label, block] : cases)
    {
        SCOPED_TRACE (label);
        restore (processor, block);
        EXPECT_EQ (soundOf (processor), sound);
        EXPECT_EQ (saveState (processor), state);
    }

    // At the bound the state is restored, and what the plug-in then saves reads back.
    restore (processor, withExtraAttributes (*xml, "tuningEngine", SafeXmlReader::maxAttributesPerElement - ownTuningAttributes));
    EXPECT_EQ (plain (processor, parameterId (P::voiceCount)), 11.0f);
    const auto atBound = saveState (processor);
    EXPECT_EQ (xmlOf (atBound)->getChildByName ("tuningEngine")->getNumAttributes(), SafeXmlReader::maxAttributesPerElement);

    TessavineAudioProcessor other;
    restore (other, atBound);
    EXPECT_EQ (plain (other, parameterId (P::voiceCount)), 11.0f);
    EXPECT_EQ (saveState (other), atBound);
}

TEST_F (StateTest, TheRootTagIsMatchedWithoutRegardToLetterCase)
{
    setPlain (processor, parameterId (P::voiceCount), 9.0f);
    auto xml = xmlOf (saveState (processor));
    // Only the letter case of the root tag differs; the voice count of 9 must still arrive.
    xml->setTagName ("parameters");

    TessavineAudioProcessor other;
    restore (other, blockOf (*xml));
    EXPECT_EQ (plain (other, parameterId (P::voiceCount)), 9.0f);
}

TEST_F (StateTest, WithoutATuningChildOnlyTheParametersComeBack)
{
    useScale (processor, { 0.0, 300.0, 700.0, 1200.0 }, "Triad", 3, { 1 });
    const auto before = soundOf (processor);

    auto xml = xmlOf (saveState (processor));
    // Without its tuning child, the state can restore only the parameters.
    xml->deleteAllChildElementsWithTagName ("tuningEngine");
    xml->getChildByAttribute ("id", "voiceCount")->setAttribute ("value", 11.0);
    restore (processor, blockOf (*xml));

    auto after = soundOf (processor);
    EXPECT_EQ (plain (processor, parameterId (P::voiceCount)), 11.0f);
    // Copying the old parameters over the new ones leaves only the tuning fields to compare.
    after.parameters = before.parameters;
    EXPECT_EQ (after, before) << "scale, tonic and degrees stay";

    // A changed temperament parameter still acts, through the parameter listener.
    xml->getChildByAttribute ("id", parameterId (P::temperamentPreset))->setAttribute ("value", 1.0);
    restore (processor, blockOf (*xml));
    EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), rowWithPeriod (1));
    EXPECT_EQ (processor.getTuning().getEngine().getTemperamentIndex(), 1);
}

TEST_F (StateTest, TheScaleTonicAndNameFollowTheTuningChild)
{
    // Each case is a tuning child's attributes together with the intervals, name and tonic
    // expected after restore.
    struct Case { const char* label; juce::StringPairArray attributes; std::vector<double> intervals; const char* name; int tonic; };

    auto attributes = [] (std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        juce::StringPairArray result;

        for (const auto& [key, value] : pairs)
            result.set (key, value);

        return result;
    };

    const auto justIntonation = rowWithPeriod (8);
    // A list starting at 100 gets a 0 in front ("100,200,1200" gives four values), while one
    // already starting at 0 does not. Empty, non-numeric and non-finite pieces become 0, so seven
    // pieces give seven values. Tonics outside 0 to 11 are clamped, 15 to 11 and -3 to 0, and a
    // non-numeric tonic becomes 0. A name without intervals is ignored.
    const Case cases[] = {
        { "named scale", attributes ({ { "intervals", "100,200,1200" }, { "scaleName", "Tri" }, { "tonic", "2" } }), { 0, 100, 200, 1200 }, "Tri", 2 },
        { "unnamed scale", attributes ({ { "intervals", "100,200,1200" } }), { 0, 100, 200, 1200 }, "Custom", 0 },
        { "empty pieces and junk", attributes ({ { "intervals", "0,,abc,nan,1e400,-inf,1200" } }), { 0, 0, 0, 0, 0, 0, 1200 }, "Custom", 0 },
        { "tonic only", attributes ({ { "tonic", "7" } }), justIntonation, "Just Intonation", 7 },
        { "tonic clamped", attributes ({ { "tonic", "15" } }), justIntonation, "Just Intonation", 11 },
        { "tonic negative", attributes ({ { "tonic", "-3" } }), justIntonation, "Just Intonation", 0 },
        { "tonic junk", attributes ({ { "tonic", "nan" } }), justIntonation, "Just Intonation", 0 },
        { "name without scale", attributes ({ { "scaleName", "Ignored" } }), justIntonation, "Just Intonation", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TessavineAudioProcessor fresh;
        // Tonic 5 is set first. Cases without a tonic expect 0, so an absent tonic resets the
        // tonic rather than keeping 5.
        fresh.getTuning().getEngine().setTonic (5);
        restore (fresh, stateWithTuning (c.attributes));

        EXPECT_EQ (fresh.getTuning().getEngine().getIntervals(), c.intervals);
        EXPECT_EQ (fresh.getTuning().getEngine().getScaleName(), c.name);
        EXPECT_EQ (fresh.getTuning().getEngine().getTonic(), c.tonic);
        EXPECT_EQ (fresh.getTuning().getEnabledDegrees().copyFlags(), std::vector<bool> (12, true)) << "no saved flags: the tables stay";
    }
}

TEST_F (StateTest, AScaleNameReferringToNoCharacterComesBackAsUtf8)
{
    // "&#xD800;" came back as the bytes ED A0 80, and the page closed its channel on them.
    auto xml = xmlOf (stateWithTuning ([] { juce::StringPairArray a; a.set ("intervals", "100,1200"); a.set ("scaleName", "@@"); return a; }()));
    // The placeholder becomes a character reference to a lone surrogate, which has no UTF-8 form.
    const auto text = xml->toString().replace ("@@", "&#xD800; pad");
    // The byte count excludes the terminating zero.
    const auto bytes = std::strlen (text.toRawUTF8());

    juce::MemoryOutputStream block;
    block.writeInt ((int) 0x21324356);
    // Here the declared length counts the terminating zero as well, and that zero is written as
    // part of the text.
    block.writeInt ((int) bytes + 1);
    block.write (text.toRawUTF8(), bytes + 1);
    restore (processor, block.getMemoryBlock());

    // The reference comes back as U+FFFD, the Unicode replacement character, followed by the rest
    // of the name.
    EXPECT_EQ (processor.getTuning().getEngine().getScaleName(), juce::String::charToString (0xfffd) + " pad");
}

TEST_F (StateTest, SavedDegreeFlagsAreWrittenAsTheyCome)
{
    struct Case { const char* text; std::vector<bool> flags; std::vector<int> indices; };
    // Flags are taken piece by piece. Only "1" counts as true, so "true" and an empty piece are
    // false. An all-false row still reports index 0. Thirteen flags are kept as written even
    // though the scale has twelve degrees.
    const Case cases[] = {
        { "1,0,1", { true, false, true }, { 0, 2 } },
        { "1,0,true", { true, false, false }, { 0 } },
        { "0,0,0", { false, false, false }, { 0 } },
        { "1,1,1,1,1,1,1,1,1,1,1,1,1", std::vector<bool> (13, true), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { ",1", { false, true }, { 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::StringPairArray attributes;
        // Twelve values not starting at 0 get a 0 in front, giving 13 entries and 12 degrees, as
        // checked below.
        attributes.set ("intervals", "100,200,300,400,500,600,700,800,900,1000,1100,1200");
        attributes.set ("enabledIntervals", c.text);
        restore (processor, stateWithTuning (attributes));

        const auto table = processor.getTuning().getEnabledDegrees().copyTable();
        EXPECT_EQ (table.enabled, c.flags);
        EXPECT_EQ (table.enabledIndices, c.indices);
        EXPECT_EQ (table.degreeCount, 12) << "the engine's degree count";
    }
}

TEST_F (StateTest, SavedIntervalsWinOverAnUnchangedTemperamentParameter)
{
    processor.getTuning().getEngine().setScale ({ 0.0, 500.0, 1200.0 }, "Fourths");
    const auto fourths = saveState (processor);
    // Set on the engine directly, so the temperament parameter stays at 8 and restoring triggers
    // no listener call.
    processor.getTuning().getEngine().setTemperament (defaultTemperamentIndex);

    // "tuning_temperamentPreset" is 8 in the state and in the processor: no listener call.
    restore (processor, fourths);
    EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), (std::vector<double> { 0.0, 500.0, 1200.0 }));
    EXPECT_EQ (processor.getTuning().getEngine().getScaleName(), "Fourths");
}

TEST_F (StateTest, ARestoredChildKeepsItsAttributeOrderAndForeignAttributes)
{
    auto xml = xmlOf (saveState (processor));
    xml->deleteAllChildElementsWithTagName ("tuningEngine");
    // The child is built with its attributes in an unusual order, plus one the plug-in never
    // writes.
    auto* tuning = xml->createNewChildElement ("tuningEngine");
    tuning->setAttribute ("enabledIntervals", "1,0,1,1,1,1,1,1,1,1,1,1");
    tuning->setAttribute ("foreign", "kept");
    tuning->setAttribute ("preset", "8");
    tuning->setAttribute ("tonic", "1");
    tuning->setAttribute ("scaleName", "Just Intonation");
    tuning->setAttribute ("intervals", PluginState::formatCentsList (rowWithPeriod (8)));
    restore (processor, blockOf (*xml));

    const auto saved = xmlOf (saveState (processor));
    const auto* savedTuning = saved->getChildByName ("tuningEngine");
    ASSERT_NE (savedTuning, nullptr);
    const char* order[] = { "enabledIntervals", "foreign", "preset", "tonic", "scaleName", "intervals" };
    ASSERT_EQ (savedTuning->getNumAttributes(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (savedTuning->getAttributeName (i), order[i]);

    EXPECT_EQ (savedTuning->getStringAttribute ("foreign"), "kept");
    EXPECT_EQ (savedTuning->getStringAttribute ("enabledIntervals"), "1,0,1,1,1,1,1,1,1,1,1,1");
    // Saving puts the tuning child last, as the layout test expects.
    EXPECT_EQ (saved->getChildElement (saved->getNumChildElements() - 1), savedTuning);

    // A table without flags writes no "enabledIntervals": the restored text stays.
    useScale (processor, {}, "Empty", 0);
    ASSERT_TRUE (processor.getTuning().getEnabledDegrees().copyFlags().empty());
    EXPECT_EQ (xmlOf (saveState (processor))->getChildByName ("tuningEngine")->getStringAttribute ("enabledIntervals"),
               "1,0,1,1,1,1,1,1,1,1,1,1");
}

TEST_F (StateTest, CentsAreSavedWithSixDecimalsAndNonFiniteValuesAsZero)
{
    processor.getTuning().getEngine().setScale ({ 0.0, 701.9550008, 1200.0 }, "Fifth");
    // 701.9550008 rounds at the sixth decimal to 701.955001.
    EXPECT_EQ (xmlOf (saveState (processor))->getChildByName ("tuningEngine")->getStringAttribute ("intervals"),
               "0.000000,701.955001,1200.000000");

    processor.getTuning().getEngine().setInterval (1, std::numeric_limits<double>::quiet_NaN());
    // The NaN interval is saved as 0.000000, the same text as a real 0.
    EXPECT_EQ (xmlOf (saveState (processor))->getChildByName ("tuningEngine")->getStringAttribute ("intervals"),
               "0.000000,0.000000,1200.000000");
}

TEST_F (StateTest, ParameterValuesThatAreNotFiniteCountAsZero)
{
    auto xml = xmlOf (saveState (processor));
    xml->getChildByAttribute ("id", "filterCutoff")->setAttribute ("value", "nan");
    xml->getChildByAttribute ("id", "masterVolume")->setAttribute ("value", "inf");
    xml->getChildByAttribute ("id", "reverbMix")->setAttribute ("value", "1e400");
    xml->getChildByAttribute ("id", "voiceCount")->setAttribute ("value", "abc");
    restore (processor, blockOf (*xml));

    // "nan" counts as 0, below the cutoff's range, so the cutoff comes back as the 20 that is
    // checked.
    EXPECT_EQ (plain (processor, "filterCutoff"), 20.0f) << "0 clamped to the range";
    EXPECT_EQ (plain (processor, "masterVolume"), 0.0f);
    EXPECT_EQ (plain (processor, "reverbMix"), 0.0f);
    // "abc" also reads as 0 and comes back as 2.0, as filterCutoff's 0 came back as 20.
    EXPECT_EQ (plain (processor, "voiceCount"), 2.0f);

    for (const auto* id : tessavine::parameterIds)
        EXPECT_TRUE (std::isfinite (plain (processor, id))) << id;

    // The parameter tree takes the value of every child with the parameter's "id", whatever
    // its tag, the last one winning.
    auto disguised = xmlOf (saveState (processor));
    // The tag is lowercased and the value is "-nan"; the cutoff must still come back finite, at
    // 20.
    disguised->getChildByAttribute ("id", "filterCutoff")->setTagName ("param");
    disguised->getChildByAttribute ("id", "filterCutoff")->setAttribute ("value", "-nan");
    // An element with a foreign tag, appended last, still sets gainA; its "nan" must come back as
    // 0.
    auto* last = disguised->createNewChildElement ("Foreign");
    last->setAttribute ("id", "gainA");
    last->setAttribute ("value", "nan");
    restore (processor, blockOf (*disguised));

    EXPECT_EQ (plain (processor, "filterCutoff"), 20.0f);
    EXPECT_EQ (plain (processor, "gainA"), 0.0f);

    for (const auto* id : tessavine::parameterIds)
        EXPECT_TRUE (std::isfinite (plain (processor, id))) << id;
}

//==============================================================================
TEST_F (StateTest, AStateWithoutIntervalsSelectsItsTemperament)
{
    // No intervals, so the tuning comes from "preset" alone. The name given here is not kept:
    // preset 1 yields the "Pythagorean" name checked below.
    auto attributes = [] (const char* preset)
    {
        juce::StringPairArray result;
        result.set ("preset", preset);
        result.set ("scaleName", "ignored");
        result.set ("tonic", "0");
        return result;
    };

    // The temperament parameter stays at 8 throughout, so only "preset" can select.
    restore (processor, stateWithTuning (attributes ("1")));
    EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), rowWithPeriod (1));
    EXPECT_EQ (processor.getTuning().getEngine().getTemperamentIndex(), 1);
    EXPECT_EQ (processor.getTuning().getEngine().getScaleName(), "Pythagorean");
    // Note 67's frequency must follow the newly selected row, within 1e-9.
    EXPECT_NEAR (processor.getTuning().getEngine().getNoteFrequency (67), 261.6255653005986 * std::pow (2.0, 701.955 / 1200.0), 1e-9);

    // A degree count that changes rebuilds the degrees; the same count keeps them.
    useScale (processor, { 0.0, 400.0, 700.0, 1200.0 }, "Triad", 0, { 1 });
    // The Triad has three degrees and preset 8 has twelve, so the count changes and every flag is
    // rebuilt as true.
    restore (processor, stateWithTuning (attributes ("8")));
    EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), rowWithPeriod (8));
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), std::vector<bool> (12, true));

    processor.getTuning().getEnabledDegrees().write (4, false);
    // Degree 4 is turned off first. Preset 2 also has twelve degrees, so the count stays the same
    // and flag 4 stays off.
    restore (processor, stateWithTuning (attributes ("2")));
    EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), rowWithPeriod (2));
    EXPECT_FALSE (processor.getTuning().getEnabledDegrees().copyFlags()[4]);

    // "Custom" keeps the scale; an index outside the choices is passed over.
    restore (processor, stateWithTuning (attributes ("10")));
    EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), rowWithPeriod (2));
    EXPECT_EQ (processor.getTuning().getEngine().getTemperamentIndex(), 10);

    // Each of these indices is passed over, so row 2 stays.
    for (const char* outside : { "11", "-1", "99999999999" })
    {
        restore (processor, stateWithTuning (attributes (outside)));
        EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), rowWithPeriod (2)) << outside;
    }

    // With intervals present, they win over "preset".
    juce::StringPairArray both = attributes ("1");
    both.set ("intervals", "0,600,1200");
    restore (processor, stateWithTuning (both));
    EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), (std::vector<double> { 0.0, 600.0, 1200.0 }));
}

//==============================================================================
// Hostile or damaged states never crash; whatever the reader refuses changes nothing.
TEST_F (StateTest, RandomAndMutatedStatesNeverCrashAndRefusalsChangeNothing)
{
    // Tonic 2 makes the valid state differ from a fresh processor's.
    processor.getTuning().getEngine().setTonic (2);
    const auto valid = saveState (processor);
    juce::Random random (0x5eed);
    int accepted = 0;

    // A third of the rounds are random bytes (0 to 299 of them), half of those stamped with the
    // magic. The rest are a valid state with one to three edits: a random byte, a character
    // typical of XML or numbers, or a cut at a random position that keeps at least one byte.
    for (int round = 0; round < 600; ++round)
    {
        juce::MemoryBlock block;

        if (round % 3 == 0)
        {
            block.setSize ((size_t) random.nextInt (300));
            random.fillBitsRandomly (block.getData(), block.getSize());

            if (block.getSize() >= 4 && random.nextBool())
                block.copyFrom ("VC2!", 0, 4);
        }
        else
        {
            block = valid;
            auto* bytes = static_cast<char*> (block.getData());

            for (int edits = 1 + random.nextInt (3); --edits >= 0;)
            {
                // nextInt (size) falls in [0, size), so the position is always a valid index.
                const auto position = (size_t) random.nextInt ((int) block.getSize());

                switch (random.nextInt (5))
                {
                    case 0:  bytes[position] = (char) random.nextInt (256); break;
                    // Resizing can move the data, so the pointer is fetched again before any
                    // further edit.
                    case 4:  block.setSize (juce::jmax ((size_t) 1, position)); bytes = static_cast<char*> (block.getData()); break;
                    default: bytes[position] = "<>\"=,/&;0123456789.-e"[random.nextInt (21)]; break;
                }
            }
        }

        const auto before = saveState (processor);
        // readStateXml predicts the outcome: no document, or a root other than "Parameters" in any
        // letter case, means the restore must change nothing.
        const auto xml = PluginState::readStateXml (block.getData(), (int) block.getSize());
        restore (processor, block);

        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Parameters"))
        {
            ASSERT_EQ (saveState (processor), before) << "round " << round;
        }
        else
        {
            ++accepted;

            for (const auto* id : tessavine::parameterIds)
                ASSERT_TRUE (std::isfinite (plain (processor, id))) << id;

            // Resetting to the valid state after an accepted block keeps each round's "before"
            // comparable.
            restore (processor, valid);
        }
    }

    // Requiring more than 50 accepted blocks ensures the mutations also exercise restores that
    // succeed, not only refusals.
    EXPECT_GT (accepted, 50);
}
} // namespace
