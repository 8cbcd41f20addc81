#include "presets/PresetManager.h"
#include "common/SafeXmlReader.h"
#include "common/Parameters.h"
#include "processor/PluginProcessor.h"
#include "PresetTestSupport.h"
#include "ProcessorStateSupport.h"

#include <cmath>
#include <map>

using namespace tessavine;

namespace
{
using tessavine::test::rowWithPeriod;
using tessavine::test::setPlain;
using tessavine::test::useScale;

std::map<juce::String, float> parameterValues (TessavineAudioProcessor& p)
{
    std::map<juce::String, float> values;

    for (const auto* id : tessavine::parameterIds)
        values[id] = p.getParameterTree().getRawParameterValue (id)->load();

    return values;
}


// The processor's preset manager with the real state path; the home is a fresh folder.
class FactoryPresetLoad : public ::testing::Test
{
protected:
    tessavine::test::TemporaryHome home;
    TessavineAudioProcessor processor;
    PresetManager& manager = processor.getPresetManager();

    // Moves every parameter off its default and installs a scale of another size,
    // so that whatever a preset leaves alone is visible.
    void scramble (int seed)
    {
        juce::Random random (seed);

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());

        useScale (processor, { 0.0, 240.0, 480.0, 720.0, 960.0, 1200.0 }, "Five", 3);
    }
};

TEST_F (FactoryPresetLoad, EveryFactoryPresetSetsItsParametersAndItsTemperamentOnly)
{
    int seed = 1;

    for (const auto& preset : getFactoryPresets())
    {
        SCOPED_TRACE (preset.name);
        scramble (seed++);
        const auto before = parameterValues (processor);

        ASSERT_TRUE (manager.loadPreset (preset.name, true));
        EXPECT_EQ (manager.getCurrentPresetName(), preset.name);

        auto expected = before;
        expected[parameterId (P::temperamentPreset)] = (float) preset.temperamentIndex;

        for (const auto& [id, text] : preset.parameterValues)
            expected[id] = (float) text.getDoubleValue();

        const auto after = parameterValues (processor);

        for (const auto& [id, value] : expected)
        {
            // Every listed value lies in its parameter's range and on its interval, so it
            // arrives unchanged (up to the float round trip through the normalised value).
            EXPECT_NEAR (after.at (id), value, 1.0e-4f * std::max (1.0f, std::abs (value))) << id;
        }

        // The temperament takes effect, whatever scale and parameter value came before.
        EXPECT_EQ (processor.getTuning().getEngine().getTemperamentIndex(), preset.temperamentIndex);
        EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), rowWithPeriod (preset.temperamentIndex));
        EXPECT_EQ (processor.getTuning().getEngine().getTonic(), preset.tonic);
        EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), std::vector<bool> (12, true)) << "a new degree count enables every degree";
    }
}

TEST_F (FactoryPresetLoad, PythagoreanFifthsPlaysPythagoreanAfterOtherPresetsAndHostRestores)
{
    const auto pythagoreanG = 261.6255653005986 * std::pow (2.0, 701.955 / 1200.0);
    const auto justG = 261.6255653005986 * std::pow (2.0, 701.96 / 1200.0);

    ASSERT_TRUE (manager.loadPreset ("Pythagorean Fifths", true));
    EXPECT_NEAR (processor.getTuning().getEngine().getNoteFrequency (67), pythagoreanG, 1e-9);
    EXPECT_EQ (processor.getTuning().getEngine().getScaleName(), "Pythagorean");

    ASSERT_TRUE (manager.loadPreset ("Deep Space", true));
    EXPECT_NEAR (processor.getTuning().getEngine().getNoteFrequency (67), justG, 1e-9);

    // A host state carrying its own scale becomes the live tree; a later factory preset
    // must not bring that scale back.
    useScale (processor, { 0.0, 350.0, 700.0, 1200.0 }, "Neutral", 0);
    juce::MemoryBlock hostState;
    processor.getStateInformation (hostState);
    processor.setStateInformation (hostState.getData(), (int) hostState.getSize());

    for (const auto* name : { "Pythagorean Fifths", "Init", "Pythagorean Fifths" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (manager.loadPreset (name, true));
        const bool pythagorean = juce::String (name) == "Pythagorean Fifths";
        EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), rowWithPeriod (pythagorean ? 1 : 8));
        EXPECT_NEAR (processor.getTuning().getEngine().getNoteFrequency (67), pythagorean ? pythagoreanG : justG, 1e-9);
        EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags().size(), (size_t) 12);
    }
}

TEST_F (FactoryPresetLoad, ATemperamentParameterThatAlreadyMatchesStillSelectsTheTemperament)
{
    // As after loading a Scala file: the parameter still says "Just Intonation".
    useScale (processor, { 0.0, 171.4, 342.9, 514.3, 685.7, 857.1, 1028.6, 1200.0 }, "7-EDO", 0);
    ASSERT_EQ (processor.getParameterTree().getRawParameterValue (parameterId (P::temperamentPreset))->load(), 8.0f);

    ASSERT_TRUE (manager.loadPreset ("Init", true));
    EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), rowWithPeriod (8));
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), std::vector<bool> (12, true));
}

TEST_F (FactoryPresetLoad, FactoryPresetsKeepTheChosenDegreesOfAScaleOfTheSameSize)
{
    processor.getTuning().getEnabledDegrees().write (1, false);
    processor.getTuning().getEnabledDegrees().write (6, false);
    const auto flags = processor.getTuning().getEnabledDegrees().copyFlags();

    ASSERT_TRUE (manager.loadPreset ("Whisper Texture", true));
    EXPECT_EQ (processor.getTuning().getEngine().getIntervals(), rowWithPeriod (2));
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), flags);
}

TEST_F (FactoryPresetLoad, AUserPresetBringsBackScaleTonicDegreesAndParameters)
{
    setPlain (processor, parameterId (P::voiceCount), 11.0f);
    setPlain (processor, parameterId (P::temperamentPreset), 3.0f);
    useScale (processor, { 0.0, 200.0, 500.0, 700.0, 900.0, 1200.0 }, "Pentatonic", 9, { 2 });

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    ASSERT_TRUE (manager.savePreset ("Mine", "Drones"));

    ASSERT_TRUE (manager.loadPreset ("Sacred Geometry", true));
    ASSERT_TRUE (manager.loadPreset ("Mine", false));

    juce::MemoryBlock restored;
    processor.getStateInformation (restored);
    EXPECT_EQ (restored, saved);
    EXPECT_EQ (processor.getTuning().getEngine().getScaleName(), "Pentatonic");
    EXPECT_EQ (processor.getTuning().getEngine().getTonic(), 9);
    EXPECT_EQ (processor.getTuning().getEnabledDegrees().copyFlags(), (std::vector<bool> { true, true, false, true, true }));
}

TEST_F (FactoryPresetLoad, EveryStateTheProcessorAcceptsComesBackFromItsPresetFile)
{
    // A host state may carry foreign elements, nested as deep as the state reader admits; the
    // live tree keeps them, and the preset file wraps them in one more level.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    auto* inner = xml.get();

    // Elements with content count towards the depth; the innermost one has none.
    for (int depth = 0; depth < SafeXmlReader::maxElementDepth; ++depth)
        inner = inner->createNewChildElement ("foreign");

    xml->getChildByAttribute ("id", parameterId (P::voiceCount))->setAttribute ("value", 11.0);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (processor.getParameterTree().getRawParameterValue (parameterId (P::voiceCount))->load(), 11.0f);

    ASSERT_TRUE (manager.savePreset ("Nested", "User"));
    const auto list = manager.getPresetList();
    ASSERT_EQ (list.size(), (size_t) 13);
    EXPECT_EQ (list.back().name, "Nested");

    setPlain (processor, parameterId (P::voiceCount), 4.0f);
    ASSERT_TRUE (manager.loadPreset ("Nested", false));
    EXPECT_EQ (processor.getParameterTree().getRawParameterValue (parameterId (P::voiceCount))->load(), 11.0f);
    ASSERT_TRUE (manager.renamePreset ("Nested", "Renamed"));
    ASSERT_TRUE (manager.loadPreset ("Renamed", false));
}

TEST_F (FactoryPresetLoad, AStateAtTheAttributeBoundComesBackFromItsPresetFile)
{
    // A host state whose tuning child carries foreign attributes up to the bound, its own
    // five included: the restore keeps them, and every preset made from it reads back.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    auto* tuning = xml->getChildByName ("tuningEngine");

    for (int i = tuning->getNumAttributes(); i < SafeXmlReader::maxAttributesPerElement; ++i)
        tuning->setAttribute ("foreign" + juce::String (i), i);

    xml->getChildByAttribute ("id", parameterId (P::voiceCount))->setAttribute ("value", 11.0);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (processor.getParameterTree().getRawParameterValue (parameterId (P::voiceCount))->load(), 11.0f);

    ASSERT_TRUE (manager.savePreset ("Crowded", "User"));
    ASSERT_EQ (manager.getPresetList().back().name, "Crowded");
    setPlain (processor, parameterId (P::voiceCount), 4.0f);
    ASSERT_TRUE (manager.loadPreset ("Crowded", false));
    EXPECT_EQ (processor.getParameterTree().getRawParameterValue (parameterId (P::voiceCount))->load(), 11.0f);
    ASSERT_TRUE (manager.renamePreset ("Crowded", "Renamed"));
    ASSERT_TRUE (manager.loadPreset ("Renamed", false));

    // Every factory preset still loads on top of it.
    for (const auto& preset : getFactoryPresets())
        EXPECT_TRUE (manager.loadPreset (preset.name, true)) << preset.name;
}

TEST_F (FactoryPresetLoad, NextAndPreviousWalkTheWholeList)
{
    ASSERT_TRUE (manager.savePreset ("Zed", "User"));
    const auto list = manager.getPresetList();
    ASSERT_EQ (list.size(), (size_t) 13);

    // The walk starts at the saved preset, the last entry, and wraps at both ends.
    const auto n = list.size();

    for (size_t step = 1; step <= n; ++step)
    {
        ASSERT_TRUE (manager.loadNextPreset());
        EXPECT_EQ (manager.getCurrentPresetName(), list[(n - 1 + step) % n].name);
    }

    for (size_t step = 1; step <= n; ++step)
    {
        ASSERT_TRUE (manager.loadPreviousPreset());
        EXPECT_EQ (manager.getCurrentPresetName(), list[(2 * n - 1 - step) % n].name);
    }
}
} // namespace
