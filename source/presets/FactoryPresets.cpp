#include "presets/FactoryPresets.h"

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

constexpr FactoryParameterValue deepSpaceValues[] = {
    { "voiceCount", "8" }, { "complexity", "0.7" }, { "wavetableBank", "7" }, { "wavetablePos", "0.35" },
    { "wavetableBank2", "5" }, { "wavetablePos2", "0.6" }, { "gainA", "0.8" }, { "gainB", "0.5" },
    { "attackTime", "2.0" }, { "decayTime", "1.5" }, { "sustainLevel", "0.7" }, { "releaseTime", "5.0" },
    { "lfoRate", "0.15" }, { "lfoDepth", "0.3" }, { "lfoRate2", "0.08" }, { "lfoDepth2", "0.2" },
    { "filterCutoff", "3500" }, { "stereoSpread", "0.8" }, { "spacing", "0.3" }, { "inversion", "0.4" },
    { "reverbBypass", "0" }, { "reverbSize", "0.85" }, { "reverbDamp", "0.3" }, { "reverbMix", "0.45" },
    { "reverbPredelay", "40" }, { "chorusBypass", "0" }, { "chorusMix", "0.25" }, { "chorusDepth", "0.4" },
    { "detuneRandom", "8" }, { "timingRandom", "20" }, { "masterVolume", "0.85" },
};

constexpr FactoryParameterValue filmScoreValues[] = {
    { "voiceCount", "10" }, { "complexity", "0.6" }, { "voicingMode", "2" }, { "wavetableBank", "2" },
    { "wavetablePos", "0.5" }, { "wavetableBank2", "3" }, { "wavetablePos2", "0.4" }, { "gainA", "0.7" },
    { "gainB", "0.6" }, { "attackTime", "1.5" }, { "decayTime", "0.8" }, { "sustainLevel", "0.85" },
    { "releaseTime", "3.5" }, { "lfoRate", "0.2" }, { "lfoDepth", "0.15" }, { "lfoRate2", "0.3" },
    { "lfoDepth2", "0.1" }, { "filterCutoff", "6000" }, { "stereoSpread", "0.7" }, { "spacing", "0.2" },
    { "inversion", "0.3" }, { "reverbBypass", "0" }, { "reverbSize", "0.7" }, { "reverbDamp", "0.4" },
    { "reverbMix", "0.35" }, { "reverbPredelay", "30" }, { "delayBypass", "0" }, { "delayTime", "0.5" },
    { "delayFeedback", "0.2" }, { "delayMix", "0.15" }, { "eqBypass", "0" }, { "eqLowGain", "2.0" },
    { "eqHighGain", "-1.5" }, { "masterVolume", "0.9" },
};

constexpr FactoryParameterValue ancientDroneValues[] = {
    { "voiceCount", "6" }, { "complexity", "0.4" }, { "voicingMode", "5" }, { "wavetableBank", "8" },
    { "wavetablePos", "0.3" }, { "wavetableBank2", "15" }, { "wavetablePos2", "0.2" }, { "gainA", "0.9" },
    { "gainB", "0.7" }, { "attackTime", "3.0" }, { "decayTime", "2.0" }, { "sustainLevel", "0.95" },
    { "releaseTime", "8.0" }, { "lfoRate", "0.05" }, { "lfoDepth", "0.4" }, { "lfoRate2", "0.03" },
    { "lfoDepth2", "0.25" }, { "filterCutoff", "1800" }, { "filterLfoDepth", "0.3" }, { "stereoSpread", "0.6" },
    { "spacing", "0.0" }, { "inversion", "0.5" }, { "reverbBypass", "0" }, { "reverbSize", "0.95" },
    { "reverbDamp", "0.2" }, { "reverbMix", "0.55" }, { "reverbPredelay", "60" }, { "detuneRandom", "12" },
    { "timingRandom", "30" }, { "masterVolume", "0.8" },
};

constexpr FactoryParameterValue pythagoreanFifthsValues[] = {
    { "voiceCount", "7" }, { "complexity", "0.5" }, { "voicingMode", "6" }, { "wavetableBank", "0" },
    { "wavetablePos", "0.45" }, { "wavetableBank2", "6" }, { "wavetablePos2", "0.5" }, { "gainA", "0.85" },
    { "gainB", "0.35" }, { "attackTime", "0.8" }, { "decayTime", "0.5" }, { "sustainLevel", "0.9" },
    { "releaseTime", "2.5" }, { "lfoRate", "0.3" }, { "lfoDepth", "0.1" }, { "filterCutoff", "7000" },
    { "stereoSpread", "0.5" }, { "spacing", "0.15" }, { "inversion", "0.25" }, { "reverbBypass", "0" },
    { "reverbSize", "0.5" }, { "reverbDamp", "0.5" }, { "reverbMix", "0.2" }, { "masterVolume", "0.9" },
};

constexpr FactoryParameterValue glassBellsValues[] = {
    { "voiceCount", "5" }, { "complexity", "0.55" }, { "voicingMode", "1" }, { "wavetableBank", "4" },
    { "wavetablePos", "0.6" }, { "wavetableBank2", "9" }, { "wavetablePos2", "0.5" }, { "gainA", "0.9" },
    { "gainB", "0.3" }, { "attackTime", "0.3" }, { "decayTime", "0.4" }, { "sustainLevel", "0.6" },
    { "releaseTime", "4.0" }, { "lfoRate", "0.5" }, { "lfoDepth", "0.15" }, { "lfoRate2", "0.7" },
    { "lfoDepth2", "0.08" }, { "filterCutoff", "12000" }, { "stereoSpread", "0.65" }, { "spacing", "0.1" },
    { "inversion", "0.1" }, { "reverbBypass", "0" }, { "reverbSize", "0.6" }, { "reverbDamp", "0.35" },
    { "reverbMix", "0.3" }, { "reverbPredelay", "15" }, { "chorusBypass", "0" }, { "chorusMix", "0.15" },
    { "detuneRandom", "3" }, { "timingRandom", "5" }, { "masterVolume", "0.85" },
};

constexpr FactoryParameterValue microtonalExplorerValues[] = {
    { "voiceCount", "6" }, { "complexity", "0.65" }, { "voicingMode", "0" }, { "wavetableBank", "12" },
    { "wavetablePos", "0.4" }, { "wavetableBank2", "13" }, { "wavetablePos2", "0.55" }, { "gainA", "0.75" },
    { "gainB", "0.6" }, { "attackTime", "1.0" }, { "decayTime", "0.7" }, { "sustainLevel", "0.75" },
    { "releaseTime", "3.0" }, { "lfoRate", "0.4" }, { "lfoDepth", "0.35" }, { "lfoRate2", "0.25" },
    { "lfoDepth2", "0.2" }, { "filterCutoff", "5000" }, { "filterLfoDepth", "0.2" }, { "stereoSpread", "0.9" },
    { "spacing", "0.25" }, { "inversion", "0.35" }, { "reverbBypass", "0" }, { "reverbSize", "0.75" },
    { "reverbDamp", "0.3" }, { "reverbMix", "0.4" }, { "delayBypass", "0" }, { "delayTime", "0.333" },
    { "delayFeedback", "0.35" }, { "delayMix", "0.2" }, { "delayMode", "1" }, { "detuneRandom", "15" },
    { "timingRandom", "25" }, { "masterVolume", "0.8" },
};

constexpr FactoryParameterValue crystalCaveValues[] = {
    { "voiceCount", "9" }, { "complexity", "0.55" }, { "wavetableBank", "4" }, { "wavetablePos", "0.7" },
    { "wavetableBank2", "7" }, { "wavetablePos2", "0.45" }, { "gainA", "0.85" }, { "gainB", "0.45" },
    { "attackTime", "1.8" }, { "decayTime", "1.0" }, { "sustainLevel", "0.8" }, { "releaseTime", "6.0" },
    { "lfoRate", "0.12" }, { "lfoDepth", "0.25" }, { "lfoRate2", "0.18" }, { "lfoDepth2", "0.15" },
    { "filterCutoff", "9000" }, { "stereoSpread", "0.85" }, { "spacing", "0.35" }, { "inversion", "0.2" },
    { "reverbBypass", "0" }, { "reverbSize", "0.9" }, { "reverbDamp", "0.25" }, { "reverbMix", "0.5" },
    { "reverbPredelay", "50" }, { "chorusBypass", "0" }, { "chorusMix", "0.3" }, { "chorusRate", "0.8" },
    { "chorusDepth", "0.5" }, { "detuneRandom", "6" }, { "timingRandom", "15" }, { "masterVolume", "0.85" },
};

constexpr FactoryParameterValue cinematicTensionValues[] = {
    { "voiceCount", "8" }, { "complexity", "0.75" }, { "voicingMode", "3" }, { "wavetableBank", "8" },
    { "wavetablePos", "0.55" }, { "wavetableBank2", "5" }, { "wavetablePos2", "0.7" }, { "gainA", "0.8" },
    { "gainB", "0.65" }, { "attackTime", "2.5" }, { "decayTime", "1.2" }, { "sustainLevel", "0.65" },
    { "releaseTime", "4.0" }, { "lfoRate", "0.08" }, { "lfoDepth", "0.45" }, { "lfoRate2", "0.12" },
    { "lfoDepth2", "0.3" }, { "filterCutoff", "2500" }, { "filterLfoDepth", "0.4" }, { "velocityToFilter", "0.5" },
    { "stereoSpread", "0.75" }, { "spacing", "0.15" }, { "inversion", "0.45" }, { "reverbBypass", "0" },
    { "reverbSize", "0.8" }, { "reverbDamp", "0.15" }, { "reverbMix", "0.5" }, { "reverbPredelay", "45" },
    { "delayBypass", "0" }, { "delayTime", "0.75" }, { "delayFeedback", "0.4" }, { "delayMix", "0.2" },
    { "delayMode", "1" }, { "detuneRandom", "10" }, { "timingRandom", "18" }, { "masterVolume", "0.8" },
};

constexpr FactoryParameterValue sacredGeometryValues[] = {
    { "voiceCount", "12" }, { "complexity", "0.35" }, { "voicingMode", "4" }, { "wavetableBank", "0" },
    { "wavetablePos", "0.25" }, { "wavetableBank2", "0" }, { "wavetablePos2", "0.75" }, { "gainA", "0.7" },
    { "gainB", "0.7" }, { "attackTime", "4.0" }, { "decayTime", "2.5" }, { "sustainLevel", "1.0" },
    { "releaseTime", "8.0" }, { "lfoRate", "0.04" }, { "lfoDepth", "0.5" }, { "lfoRate2", "0.06" },
    { "lfoDepth2", "0.35" }, { "filterCutoff", "4000" }, { "stereoSpread", "0.7" }, { "spacing", "0.0" },
    { "inversion", "0.6" }, { "reverbBypass", "0" }, { "reverbSize", "0.92" }, { "reverbDamp", "0.2" },
    { "reverbMix", "0.6" }, { "reverbPredelay", "55" }, { "detuneRandom", "2" }, { "timingRandom", "40" },
    { "masterVolume", "0.75" },
};

constexpr FactoryParameterValue warmAnalogValues[] = {
    { "voiceCount", "6" }, { "complexity", "0.5" }, { "voicingMode", "2" }, { "wavetableBank", "1" },
    { "wavetablePos", "0.4" }, { "wavetableBank2", "17" }, { "wavetablePos2", "0.5" }, { "gainA", "0.9" },
    { "gainB", "0.4" }, { "attackTime", "0.6" }, { "decayTime", "0.3" }, { "sustainLevel", "0.85" },
    { "releaseTime", "2.0" }, { "lfoRate", "0.35" }, { "lfoDepth", "0.12" }, { "filterCutoff", "5500" },
    { "stereoSpread", "0.5" }, { "spacing", "0.1" }, { "inversion", "0.3" }, { "chorusBypass", "0" },
    { "chorusMix", "0.2" }, { "chorusRate", "1.2" }, { "chorusDepth", "0.35" }, { "reverbBypass", "0" },
    { "reverbSize", "0.4" }, { "reverbDamp", "0.5" }, { "reverbMix", "0.2" }, { "masterVolume", "0.9" },
};

constexpr FactoryParameterValue whisperTextureValues[] = {
    { "voiceCount", "4" }, { "complexity", "0.8" }, { "wavetableBank", "18" }, { "wavetablePos", "0.5" },
    { "wavetableBank2", "16" }, { "wavetablePos2", "0.6" }, { "gainA", "0.75" }, { "gainB", "0.55" },
    { "attackTime", "1.2" }, { "decayTime", "0.6" }, { "sustainLevel", "0.5" }, { "releaseTime", "4.5" },
    { "lfoRate", "0.6" }, { "lfoDepth", "0.2" }, { "lfoRate2", "0.9" }, { "lfoDepth2", "0.15" },
    { "filterCutoff", "7500" }, { "filterLfoDepth", "0.15" }, { "stereoSpread", "0.95" }, { "spacing", "0.4" },
    { "inversion", "0.15" }, { "reverbBypass", "0" }, { "reverbSize", "0.8" }, { "reverbDamp", "0.4" },
    { "reverbMix", "0.45" }, { "reverbPredelay", "25" }, { "delayBypass", "0" }, { "delayTime", "0.25" },
    { "delayFeedback", "0.3" }, { "delayMix", "0.15" }, { "detuneRandom", "7" }, { "timingRandom", "12" },
    { "masterVolume", "0.85" },
};

constexpr FactoryPresetData factoryPresetData[] = {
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
