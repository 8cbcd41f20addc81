#include "presets/FactoryPresets.h"

#include "processor/ParameterIds.h"

#include <iterator>

namespace
{
// The table is constant data; getFactoryPresets() turns it into the record form
// that the preset manager works with.
struct FactoryParameterValue
{
    const char* id;
    const char* value;
};

struct FactoryPresetData
{
    const char* name;
    const char* category;
    const FactoryParameterValue* values;
    size_t numValues;
    int temperamentIndex;
    const char* scaleName;
    int tonic;
};

constexpr FactoryParameterValue deepSpaceValues[]
{
    { ParameterIds::voiceCount, "8" }, { ParameterIds::complexity, "0.7" }, { ParameterIds::wavetableBank, "7" },
    { ParameterIds::wavetablePos, "0.35" }, { ParameterIds::wavetableBank2, "5" }, { ParameterIds::wavetablePos2, "0.6" },
    { ParameterIds::gainA, "0.8" }, { ParameterIds::gainB, "0.5" }, { ParameterIds::attackTime, "2.0" },
    { ParameterIds::decayTime, "1.5" }, { ParameterIds::sustainLevel, "0.7" }, { ParameterIds::releaseTime, "5.0" },
    { ParameterIds::lfoRate, "0.15" }, { ParameterIds::lfoDepth, "0.3" }, { ParameterIds::lfoRate2, "0.08" },
    { ParameterIds::lfoDepth2, "0.2" }, { ParameterIds::filterCutoff, "3500" }, { ParameterIds::stereoSpread, "0.8" },
    { ParameterIds::spacing, "0.3" }, { ParameterIds::inversion, "0.4" }, { ParameterIds::reverbBypass, "0" },
    { ParameterIds::reverbSize, "0.85" }, { ParameterIds::reverbDamp, "0.3" }, { ParameterIds::reverbMix, "0.45" },
    { ParameterIds::reverbPredelay, "40" }, { ParameterIds::chorusBypass, "0" }, { ParameterIds::chorusMix, "0.25" },
    { ParameterIds::chorusDepth, "0.4" }, { ParameterIds::detuneRandom, "8" }, { ParameterIds::timingRandom, "20" },
    { ParameterIds::masterVolume, "0.85" },
};

constexpr FactoryParameterValue filmScoreValues[]
{
    { ParameterIds::voiceCount, "10" }, { ParameterIds::complexity, "0.6" }, { ParameterIds::voicingMode, "2" },
    { ParameterIds::wavetableBank, "2" }, { ParameterIds::wavetablePos, "0.5" }, { ParameterIds::wavetableBank2, "3" },
    { ParameterIds::wavetablePos2, "0.4" }, { ParameterIds::gainA, "0.7" }, { ParameterIds::gainB, "0.6" },
    { ParameterIds::attackTime, "1.5" }, { ParameterIds::decayTime, "0.8" }, { ParameterIds::sustainLevel, "0.85" },
    { ParameterIds::releaseTime, "3.5" }, { ParameterIds::lfoRate, "0.2" }, { ParameterIds::lfoDepth, "0.15" },
    { ParameterIds::lfoRate2, "0.3" }, { ParameterIds::lfoDepth2, "0.1" }, { ParameterIds::filterCutoff, "6000" },
    { ParameterIds::stereoSpread, "0.7" }, { ParameterIds::spacing, "0.2" }, { ParameterIds::inversion, "0.3" },
    { ParameterIds::reverbBypass, "0" }, { ParameterIds::reverbSize, "0.7" }, { ParameterIds::reverbDamp, "0.4" },
    { ParameterIds::reverbMix, "0.35" }, { ParameterIds::reverbPredelay, "30" }, { ParameterIds::delayBypass, "0" },
    { ParameterIds::delayTime, "0.5" }, { ParameterIds::delayFeedback, "0.2" }, { ParameterIds::delayMix, "0.15" },
    { ParameterIds::eqBypass, "0" }, { ParameterIds::eqLowGain, "2.0" }, { ParameterIds::eqHighGain, "-1.5" },
    { ParameterIds::masterVolume, "0.9" },
};

constexpr FactoryParameterValue ancientDroneValues[]
{
    { ParameterIds::voiceCount, "6" }, { ParameterIds::complexity, "0.4" }, { ParameterIds::voicingMode, "5" },
    { ParameterIds::wavetableBank, "8" }, { ParameterIds::wavetablePos, "0.3" }, { ParameterIds::wavetableBank2, "15" },
    { ParameterIds::wavetablePos2, "0.2" }, { ParameterIds::gainA, "0.9" }, { ParameterIds::gainB, "0.7" },
    { ParameterIds::attackTime, "3.0" }, { ParameterIds::decayTime, "2.0" }, { ParameterIds::sustainLevel, "0.95" },
    { ParameterIds::releaseTime, "8.0" }, { ParameterIds::lfoRate, "0.05" }, { ParameterIds::lfoDepth, "0.4" },
    { ParameterIds::lfoRate2, "0.03" }, { ParameterIds::lfoDepth2, "0.25" }, { ParameterIds::filterCutoff, "1800" },
    { ParameterIds::filterLfoDepth, "0.3" }, { ParameterIds::stereoSpread, "0.6" }, { ParameterIds::spacing, "0.0" },
    { ParameterIds::inversion, "0.5" }, { ParameterIds::reverbBypass, "0" }, { ParameterIds::reverbSize, "0.95" },
    { ParameterIds::reverbDamp, "0.2" }, { ParameterIds::reverbMix, "0.55" }, { ParameterIds::reverbPredelay, "60" },
    { ParameterIds::detuneRandom, "12" }, { ParameterIds::timingRandom, "30" }, { ParameterIds::masterVolume, "0.8" },
};

constexpr FactoryParameterValue pythagoreanFifthsValues[]
{
    { ParameterIds::voiceCount, "7" }, { ParameterIds::complexity, "0.5" }, { ParameterIds::voicingMode, "6" },
    { ParameterIds::wavetableBank, "0" }, { ParameterIds::wavetablePos, "0.45" }, { ParameterIds::wavetableBank2, "6" },
    { ParameterIds::wavetablePos2, "0.5" }, { ParameterIds::gainA, "0.85" }, { ParameterIds::gainB, "0.35" },
    { ParameterIds::attackTime, "0.8" }, { ParameterIds::decayTime, "0.5" }, { ParameterIds::sustainLevel, "0.9" },
    { ParameterIds::releaseTime, "2.5" }, { ParameterIds::lfoRate, "0.3" }, { ParameterIds::lfoDepth, "0.1" },
    { ParameterIds::filterCutoff, "7000" }, { ParameterIds::stereoSpread, "0.5" }, { ParameterIds::spacing, "0.15" },
    { ParameterIds::inversion, "0.25" }, { ParameterIds::reverbBypass, "0" }, { ParameterIds::reverbSize, "0.5" },
    { ParameterIds::reverbDamp, "0.5" }, { ParameterIds::reverbMix, "0.2" }, { ParameterIds::masterVolume, "0.9" },
};

constexpr FactoryParameterValue glassBellsValues[]
{
    { ParameterIds::voiceCount, "5" }, { ParameterIds::complexity, "0.55" }, { ParameterIds::voicingMode, "1" },
    { ParameterIds::wavetableBank, "4" }, { ParameterIds::wavetablePos, "0.6" }, { ParameterIds::wavetableBank2, "9" },
    { ParameterIds::wavetablePos2, "0.5" }, { ParameterIds::gainA, "0.9" }, { ParameterIds::gainB, "0.3" },
    { ParameterIds::attackTime, "0.3" }, { ParameterIds::decayTime, "0.4" }, { ParameterIds::sustainLevel, "0.6" },
    { ParameterIds::releaseTime, "4.0" }, { ParameterIds::lfoRate, "0.5" }, { ParameterIds::lfoDepth, "0.15" },
    { ParameterIds::lfoRate2, "0.7" }, { ParameterIds::lfoDepth2, "0.08" }, { ParameterIds::filterCutoff, "12000" },
    { ParameterIds::stereoSpread, "0.65" }, { ParameterIds::spacing, "0.1" }, { ParameterIds::inversion, "0.1" },
    { ParameterIds::reverbBypass, "0" }, { ParameterIds::reverbSize, "0.6" }, { ParameterIds::reverbDamp, "0.35" },
    { ParameterIds::reverbMix, "0.3" }, { ParameterIds::reverbPredelay, "15" }, { ParameterIds::chorusBypass, "0" },
    { ParameterIds::chorusMix, "0.15" }, { ParameterIds::detuneRandom, "3" }, { ParameterIds::timingRandom, "5" },
    { ParameterIds::masterVolume, "0.85" },
};

constexpr FactoryParameterValue microtonalExplorerValues[]
{
    { ParameterIds::voiceCount, "6" }, { ParameterIds::complexity, "0.65" }, { ParameterIds::voicingMode, "0" },
    { ParameterIds::wavetableBank, "12" }, { ParameterIds::wavetablePos, "0.4" }, { ParameterIds::wavetableBank2, "13" },
    { ParameterIds::wavetablePos2, "0.55" }, { ParameterIds::gainA, "0.75" }, { ParameterIds::gainB, "0.6" },
    { ParameterIds::attackTime, "1.0" }, { ParameterIds::decayTime, "0.7" }, { ParameterIds::sustainLevel, "0.75" },
    { ParameterIds::releaseTime, "3.0" }, { ParameterIds::lfoRate, "0.4" }, { ParameterIds::lfoDepth, "0.35" },
    { ParameterIds::lfoRate2, "0.25" }, { ParameterIds::lfoDepth2, "0.2" }, { ParameterIds::filterCutoff, "5000" },
    { ParameterIds::filterLfoDepth, "0.2" }, { ParameterIds::stereoSpread, "0.9" }, { ParameterIds::spacing, "0.25" },
    { ParameterIds::inversion, "0.35" }, { ParameterIds::reverbBypass, "0" }, { ParameterIds::reverbSize, "0.75" },
    { ParameterIds::reverbDamp, "0.3" }, { ParameterIds::reverbMix, "0.4" }, { ParameterIds::delayBypass, "0" },
    { ParameterIds::delayTime, "0.333" }, { ParameterIds::delayFeedback, "0.35" }, { ParameterIds::delayMix, "0.2" },
    { ParameterIds::delayMode, "1" }, { ParameterIds::detuneRandom, "15" }, { ParameterIds::timingRandom, "25" },
    { ParameterIds::masterVolume, "0.8" },
};

constexpr FactoryParameterValue crystalCaveValues[]
{
    { ParameterIds::voiceCount, "9" }, { ParameterIds::complexity, "0.55" }, { ParameterIds::wavetableBank, "4" },
    { ParameterIds::wavetablePos, "0.7" }, { ParameterIds::wavetableBank2, "7" }, { ParameterIds::wavetablePos2, "0.45" },
    { ParameterIds::gainA, "0.85" }, { ParameterIds::gainB, "0.45" }, { ParameterIds::attackTime, "1.8" },
    { ParameterIds::decayTime, "1.0" }, { ParameterIds::sustainLevel, "0.8" }, { ParameterIds::releaseTime, "6.0" },
    { ParameterIds::lfoRate, "0.12" }, { ParameterIds::lfoDepth, "0.25" }, { ParameterIds::lfoRate2, "0.18" },
    { ParameterIds::lfoDepth2, "0.15" }, { ParameterIds::filterCutoff, "9000" }, { ParameterIds::stereoSpread, "0.85" },
    { ParameterIds::spacing, "0.35" }, { ParameterIds::inversion, "0.2" }, { ParameterIds::reverbBypass, "0" },
    { ParameterIds::reverbSize, "0.9" }, { ParameterIds::reverbDamp, "0.25" }, { ParameterIds::reverbMix, "0.5" },
    { ParameterIds::reverbPredelay, "50" }, { ParameterIds::chorusBypass, "0" }, { ParameterIds::chorusMix, "0.3" },
    { ParameterIds::chorusRate, "0.8" }, { ParameterIds::chorusDepth, "0.5" }, { ParameterIds::detuneRandom, "6" },
    { ParameterIds::timingRandom, "15" }, { ParameterIds::masterVolume, "0.85" },
};

constexpr FactoryParameterValue cinematicTensionValues[]
{
    { ParameterIds::voiceCount, "8" }, { ParameterIds::complexity, "0.75" }, { ParameterIds::voicingMode, "3" },
    { ParameterIds::wavetableBank, "8" }, { ParameterIds::wavetablePos, "0.55" }, { ParameterIds::wavetableBank2, "5" },
    { ParameterIds::wavetablePos2, "0.7" }, { ParameterIds::gainA, "0.8" }, { ParameterIds::gainB, "0.65" },
    { ParameterIds::attackTime, "2.5" }, { ParameterIds::decayTime, "1.2" }, { ParameterIds::sustainLevel, "0.65" },
    { ParameterIds::releaseTime, "4.0" }, { ParameterIds::lfoRate, "0.08" }, { ParameterIds::lfoDepth, "0.45" },
    { ParameterIds::lfoRate2, "0.12" }, { ParameterIds::lfoDepth2, "0.3" }, { ParameterIds::filterCutoff, "2500" },
    { ParameterIds::filterLfoDepth, "0.4" }, { ParameterIds::velocityToFilter, "0.5" }, { ParameterIds::stereoSpread, "0.75" },
    { ParameterIds::spacing, "0.15" }, { ParameterIds::inversion, "0.45" }, { ParameterIds::reverbBypass, "0" },
    { ParameterIds::reverbSize, "0.8" }, { ParameterIds::reverbDamp, "0.15" }, { ParameterIds::reverbMix, "0.5" },
    { ParameterIds::reverbPredelay, "45" }, { ParameterIds::delayBypass, "0" }, { ParameterIds::delayTime, "0.75" },
    { ParameterIds::delayFeedback, "0.4" }, { ParameterIds::delayMix, "0.2" }, { ParameterIds::delayMode, "1" },
    { ParameterIds::detuneRandom, "10" }, { ParameterIds::timingRandom, "18" }, { ParameterIds::masterVolume, "0.8" },
};

constexpr FactoryParameterValue sacredGeometryValues[]
{
    { ParameterIds::voiceCount, "12" }, { ParameterIds::complexity, "0.35" }, { ParameterIds::voicingMode, "4" },
    { ParameterIds::wavetableBank, "0" }, { ParameterIds::wavetablePos, "0.25" }, { ParameterIds::wavetableBank2, "0" },
    { ParameterIds::wavetablePos2, "0.75" }, { ParameterIds::gainA, "0.7" }, { ParameterIds::gainB, "0.7" },
    { ParameterIds::attackTime, "4.0" }, { ParameterIds::decayTime, "2.5" }, { ParameterIds::sustainLevel, "1.0" },
    { ParameterIds::releaseTime, "8.0" }, { ParameterIds::lfoRate, "0.04" }, { ParameterIds::lfoDepth, "0.5" },
    { ParameterIds::lfoRate2, "0.06" }, { ParameterIds::lfoDepth2, "0.35" }, { ParameterIds::filterCutoff, "4000" },
    { ParameterIds::stereoSpread, "0.7" }, { ParameterIds::spacing, "0.0" }, { ParameterIds::inversion, "0.6" },
    { ParameterIds::reverbBypass, "0" }, { ParameterIds::reverbSize, "0.92" }, { ParameterIds::reverbDamp, "0.2" },
    { ParameterIds::reverbMix, "0.6" }, { ParameterIds::reverbPredelay, "55" }, { ParameterIds::detuneRandom, "2" },
    { ParameterIds::timingRandom, "40" }, { ParameterIds::masterVolume, "0.75" },
};

constexpr FactoryParameterValue warmAnalogValues[]
{
    { ParameterIds::voiceCount, "6" }, { ParameterIds::complexity, "0.5" }, { ParameterIds::voicingMode, "2" },
    { ParameterIds::wavetableBank, "1" }, { ParameterIds::wavetablePos, "0.4" }, { ParameterIds::wavetableBank2, "17" },
    { ParameterIds::wavetablePos2, "0.5" }, { ParameterIds::gainA, "0.9" }, { ParameterIds::gainB, "0.4" },
    { ParameterIds::attackTime, "0.6" }, { ParameterIds::decayTime, "0.3" }, { ParameterIds::sustainLevel, "0.85" },
    { ParameterIds::releaseTime, "2.0" }, { ParameterIds::lfoRate, "0.35" }, { ParameterIds::lfoDepth, "0.12" },
    { ParameterIds::filterCutoff, "5500" }, { ParameterIds::stereoSpread, "0.5" }, { ParameterIds::spacing, "0.1" },
    { ParameterIds::inversion, "0.3" }, { ParameterIds::chorusBypass, "0" }, { ParameterIds::chorusMix, "0.2" },
    { ParameterIds::chorusRate, "1.2" }, { ParameterIds::chorusDepth, "0.35" }, { ParameterIds::reverbBypass, "0" },
    { ParameterIds::reverbSize, "0.4" }, { ParameterIds::reverbDamp, "0.5" }, { ParameterIds::reverbMix, "0.2" },
    { ParameterIds::masterVolume, "0.9" },
};

constexpr FactoryParameterValue whisperTextureValues[]
{
    { ParameterIds::voiceCount, "4" }, { ParameterIds::complexity, "0.8" }, { ParameterIds::wavetableBank, "18" },
    { ParameterIds::wavetablePos, "0.5" }, { ParameterIds::wavetableBank2, "16" }, { ParameterIds::wavetablePos2, "0.6" },
    { ParameterIds::gainA, "0.75" }, { ParameterIds::gainB, "0.55" }, { ParameterIds::attackTime, "1.2" },
    { ParameterIds::decayTime, "0.6" }, { ParameterIds::sustainLevel, "0.5" }, { ParameterIds::releaseTime, "4.5" },
    { ParameterIds::lfoRate, "0.6" }, { ParameterIds::lfoDepth, "0.2" }, { ParameterIds::lfoRate2, "0.9" },
    { ParameterIds::lfoDepth2, "0.15" }, { ParameterIds::filterCutoff, "7500" }, { ParameterIds::filterLfoDepth, "0.15" },
    { ParameterIds::stereoSpread, "0.95" }, { ParameterIds::spacing, "0.4" }, { ParameterIds::inversion, "0.15" },
    { ParameterIds::reverbBypass, "0" }, { ParameterIds::reverbSize, "0.8" }, { ParameterIds::reverbDamp, "0.4" },
    { ParameterIds::reverbMix, "0.45" }, { ParameterIds::reverbPredelay, "25" }, { ParameterIds::delayBypass, "0" },
    { ParameterIds::delayTime, "0.25" }, { ParameterIds::delayFeedback, "0.3" }, { ParameterIds::delayMix, "0.15" },
    { ParameterIds::detuneRandom, "7" }, { ParameterIds::timingRandom, "12" }, { ParameterIds::masterVolume, "0.85" },
};

constexpr FactoryPresetData factoryPresetData[]
{
    { "Init", "Classic Pads", nullptr, 0, 8, "Just Intonation", 0 },
    { "Deep Space", "Ambient", deepSpaceValues, std::size (deepSpaceValues), 8, "Just Intonation", 0 },
    { "Film Score", "Cinematic", filmScoreValues, std::size (filmScoreValues), 8, "Just Intonation", 0 },
    { "Ancient Drone", "Drones", ancientDroneValues, std::size (ancientDroneValues), 8, "Just Intonation", 0 },
    { "Pythagorean Fifths", "Classic Pads", pythagoreanFifthsValues, std::size (pythagoreanFifthsValues), 1, "Pythagorean", 0 },
    { "Glass Bells", "Classic Pads", glassBellsValues, std::size (glassBellsValues), 8, "Just Intonation", 0 },
    { "Microtonal Explorer", "Experimental", microtonalExplorerValues, std::size (microtonalExplorerValues), 9, "Bohlen-Pierce", 0 },
    { "Crystal Cave", "Ambient", crystalCaveValues, std::size (crystalCaveValues), 8, "Just Intonation", 0 },
    { "Cinematic Tension", "Cinematic", cinematicTensionValues, std::size (cinematicTensionValues), 8, "Just Intonation", 0 },
    { "Sacred Geometry", "Drones", sacredGeometryValues, std::size (sacredGeometryValues), 8, "Just Intonation", 0 },
    { "Warm Analog", "Classic Pads", warmAnalogValues, std::size (warmAnalogValues), 8, "Just Intonation", 0 },
    { "Whisper Texture", "Experimental", whisperTextureValues, std::size (whisperTextureValues), 2, "Zarlino", 0 },
};
} // namespace

const std::vector<FactoryPreset>& getFactoryPresets()
{
    static const std::vector<FactoryPreset> presets = []
    {
        std::vector<FactoryPreset> result;
        result.reserve (std::size (factoryPresetData));

        for (const auto& data : factoryPresetData)
        {
            FactoryPreset preset;
            preset.name = data.name;
            preset.category = data.category;
            preset.temperamentIndex = data.temperamentIndex;
            preset.scaleName = data.scaleName;
            preset.tonic = data.tonic;

            for (size_t i = 0; i < data.numValues; ++i)
                preset.parameterValues.emplace_back (data.values[i].id, data.values[i].value);

            result.push_back (std::move (preset));
        }

        return result;
    }();

    return presets;
}
