/*
 * Holds the built-in presets as constant tables and turns them, on first request, into
 * FactoryPreset records. Each preset row names its category and tuning and points at an array of
 * (parameter, value text) pairs. getFactoryPresets() converts every row in table order, with each
 * enum turned into its text id by parameterId() and each pair kept in array order. The result sits
 * in a function-local static, so the conversion runs once and every call returns the same vector.
 * A parameter that a preset's array leaves out keeps whatever value it had before the preset was
 * loaded.
 */
#include "presets/FactoryPresets.h"

#include "common/Parameters.h"

#include <iterator>

namespace tessavine
{
namespace
{
// The table is constant data; getFactoryPresets() turns it into the record form
// that the preset manager works with.
struct FactoryParameterValue
{
    // Stored as the enum; it becomes the string id only during conversion, so a row cannot name an
    // id that is missing from the enum.
    Parameter parameter;
    // Read later as a number by getDoubleValue() and narrowed through float. For example, "0.333"
    // is stored as the float nearest 0.333, widened to double, and not as 0.333 itself.
    const char* value;
};

using P = Parameter;

// One row per preset. values and numValues describe one of the pair arrays below, and the
// remaining fields go straight into the FactoryPreset.
struct FactoryPresetData
{
    const char* name;
    const char* category;
    // Null only together with a numValues of 0, as in the Init row. The conversion loop never
    // reads it then.
    const FactoryParameterValue* values;
    // Filled in with std::size() of the same array in every row, so the count cannot drift from
    // the array's length.
    size_t numValues;
    // The preset manager writes this both into the temperament parameter and into the tuning
    // child's "preset" property.
    int temperamentIndex;
    // Copied into the tuning child's "scaleName" property when the preset is built into a state.
    const char* scaleName;
    // 0 in every row below.
    int tonic;
};

// Leaves voicingMode and every delay and equaliser setting unnamed, so loading this preset keeps
// their current values.
constexpr FactoryParameterValue deepSpaceValues[]
{
    { P::voiceCount, "8" }, { P::complexity, "0.7" }, { P::wavetableBank, "7" },
    { P::wavetablePos, "0.35" }, { P::wavetableBank2, "5" }, { P::wavetablePos2, "0.6" },
    { P::gainA, "0.8" }, { P::gainB, "0.5" }, { P::attackTime, "2.0" },
    { P::decayTime, "1.5" }, { P::sustainLevel, "0.7" }, { P::releaseTime, "5.0" },
    { P::lfoRate, "0.15" }, { P::lfoDepth, "0.3" }, { P::lfoRate2, "0.08" },
    { P::lfoDepth2, "0.2" }, { P::filterCutoff, "3500" }, { P::stereoSpread, "0.8" },
    { P::spacing, "0.3" }, { P::inversion, "0.4" }, { P::reverbBypass, "0" },
    { P::reverbSize, "0.85" }, { P::reverbDamp, "0.3" }, { P::reverbMix, "0.45" },
    { P::reverbPredelay, "40" }, { P::chorusBypass, "0" }, { P::chorusMix, "0.25" },
    { P::chorusDepth, "0.4" }, { P::detuneRandom, "8" }, { P::timingRandom, "20" },
    { P::masterVolume, "0.85" },
};

// Sets the delay and equaliser as well as the reverb. A negative text such as "-1.5" reads as a
// negative number like any other.
constexpr FactoryParameterValue filmScoreValues[]
{
    { P::voiceCount, "10" }, { P::complexity, "0.6" }, { P::voicingMode, "2" },
    { P::wavetableBank, "2" }, { P::wavetablePos, "0.5" }, { P::wavetableBank2, "3" },
    { P::wavetablePos2, "0.4" }, { P::gainA, "0.7" }, { P::gainB, "0.6" },
    { P::attackTime, "1.5" }, { P::decayTime, "0.8" }, { P::sustainLevel, "0.85" },
    { P::releaseTime, "3.5" }, { P::lfoRate, "0.2" }, { P::lfoDepth, "0.15" },
    { P::lfoRate2, "0.3" }, { P::lfoDepth2, "0.1" }, { P::filterCutoff, "6000" },
    { P::stereoSpread, "0.7" }, { P::spacing, "0.2" }, { P::inversion, "0.3" },
    { P::reverbBypass, "0" }, { P::reverbSize, "0.7" }, { P::reverbDamp, "0.4" },
    { P::reverbMix, "0.35" }, { P::reverbPredelay, "30" }, { P::delayBypass, "0" },
    { P::delayTime, "0.5" }, { P::delayFeedback, "0.2" }, { P::delayMix, "0.15" },
    { P::eqBypass, "0" }, { P::eqLowGain, "2.0" }, { P::eqHighGain, "-1.5" },
    { P::masterVolume, "0.9" },
};

// One of the presets that sets filterLfoDepth. The others leave it at whatever the previous sound
// used.
constexpr FactoryParameterValue ancientDroneValues[]
{
    { P::voiceCount, "6" }, { P::complexity, "0.4" }, { P::voicingMode, "5" },
    { P::wavetableBank, "8" }, { P::wavetablePos, "0.3" }, { P::wavetableBank2, "15" },
    { P::wavetablePos2, "0.2" }, { P::gainA, "0.9" }, { P::gainB, "0.7" },
    { P::attackTime, "3.0" }, { P::decayTime, "2.0" }, { P::sustainLevel, "0.95" },
    { P::releaseTime, "8.0" }, { P::lfoRate, "0.05" }, { P::lfoDepth, "0.4" },
    { P::lfoRate2, "0.03" }, { P::lfoDepth2, "0.25" }, { P::filterCutoff, "1800" },
    { P::filterLfoDepth, "0.3" }, { P::stereoSpread, "0.6" }, { P::spacing, "0.0" },
    { P::inversion, "0.5" }, { P::reverbBypass, "0" }, { P::reverbSize, "0.95" },
    { P::reverbDamp, "0.2" }, { P::reverbMix, "0.55" }, { P::reverbPredelay, "60" },
    { P::detuneRandom, "12" }, { P::timingRandom, "30" }, { P::masterVolume, "0.8" },
};

// Names neither lfoRate2 nor lfoDepth2, so the second LFO keeps the rate and depth of whatever was
// loaded before.
constexpr FactoryParameterValue pythagoreanFifthsValues[]
{
    { P::voiceCount, "7" }, { P::complexity, "0.5" }, { P::voicingMode, "6" },
    { P::wavetableBank, "0" }, { P::wavetablePos, "0.45" }, { P::wavetableBank2, "6" },
    { P::wavetablePos2, "0.5" }, { P::gainA, "0.85" }, { P::gainB, "0.35" },
    { P::attackTime, "0.8" }, { P::decayTime, "0.5" }, { P::sustainLevel, "0.9" },
    { P::releaseTime, "2.5" }, { P::lfoRate, "0.3" }, { P::lfoDepth, "0.1" },
    { P::filterCutoff, "7000" }, { P::stereoSpread, "0.5" }, { P::spacing, "0.15" },
    { P::inversion, "0.25" }, { P::reverbBypass, "0" }, { P::reverbSize, "0.5" },
    { P::reverbDamp, "0.5" }, { P::reverbMix, "0.2" }, { P::masterVolume, "0.9" },
};

// The bypass texts are choice indices, read as numbers like every other value.
constexpr FactoryParameterValue glassBellsValues[]
{
    { P::voiceCount, "5" }, { P::complexity, "0.55" }, { P::voicingMode, "1" },
    { P::wavetableBank, "4" }, { P::wavetablePos, "0.6" }, { P::wavetableBank2, "9" },
    { P::wavetablePos2, "0.5" }, { P::gainA, "0.9" }, { P::gainB, "0.3" },
    { P::attackTime, "0.3" }, { P::decayTime, "0.4" }, { P::sustainLevel, "0.6" },
    { P::releaseTime, "4.0" }, { P::lfoRate, "0.5" }, { P::lfoDepth, "0.15" },
    { P::lfoRate2, "0.7" }, { P::lfoDepth2, "0.08" }, { P::filterCutoff, "12000" },
    { P::stereoSpread, "0.65" }, { P::spacing, "0.1" }, { P::inversion, "0.1" },
    { P::reverbBypass, "0" }, { P::reverbSize, "0.6" }, { P::reverbDamp, "0.35" },
    { P::reverbMix, "0.3" }, { P::reverbPredelay, "15" }, { P::chorusBypass, "0" },
    { P::chorusMix, "0.15" }, { P::detuneRandom, "3" }, { P::timingRandom, "5" },
    { P::masterVolume, "0.85" },
};

// The only row here with a temperament index of 9. It also sets delayMode, which most presets
// leave unnamed.
constexpr FactoryParameterValue microtonalExplorerValues[]
{
    { P::voiceCount, "6" }, { P::complexity, "0.65" }, { P::voicingMode, "0" },
    { P::wavetableBank, "12" }, { P::wavetablePos, "0.4" }, { P::wavetableBank2, "13" },
    { P::wavetablePos2, "0.55" }, { P::gainA, "0.75" }, { P::gainB, "0.6" },
    { P::attackTime, "1.0" }, { P::decayTime, "0.7" }, { P::sustainLevel, "0.75" },
    { P::releaseTime, "3.0" }, { P::lfoRate, "0.4" }, { P::lfoDepth, "0.35" },
    { P::lfoRate2, "0.25" }, { P::lfoDepth2, "0.2" }, { P::filterCutoff, "5000" },
    { P::filterLfoDepth, "0.2" }, { P::stereoSpread, "0.9" }, { P::spacing, "0.25" },
    { P::inversion, "0.35" }, { P::reverbBypass, "0" }, { P::reverbSize, "0.75" },
    { P::reverbDamp, "0.3" }, { P::reverbMix, "0.4" }, { P::delayBypass, "0" },
    { P::delayTime, "0.333" }, { P::delayFeedback, "0.35" }, { P::delayMix, "0.2" },
    { P::delayMode, "1" }, { P::detuneRandom, "15" }, { P::timingRandom, "25" },
    { P::masterVolume, "0.8" },
};

// Like Deep Space, it names no voicingMode, so the previous voicing mode carries over.
constexpr FactoryParameterValue crystalCaveValues[]
{
    { P::voiceCount, "9" }, { P::complexity, "0.55" }, { P::wavetableBank, "4" },
    { P::wavetablePos, "0.7" }, { P::wavetableBank2, "7" }, { P::wavetablePos2, "0.45" },
    { P::gainA, "0.85" }, { P::gainB, "0.45" }, { P::attackTime, "1.8" },
    { P::decayTime, "1.0" }, { P::sustainLevel, "0.8" }, { P::releaseTime, "6.0" },
    { P::lfoRate, "0.12" }, { P::lfoDepth, "0.25" }, { P::lfoRate2, "0.18" },
    { P::lfoDepth2, "0.15" }, { P::filterCutoff, "9000" }, { P::stereoSpread, "0.85" },
    { P::spacing, "0.35" }, { P::inversion, "0.2" }, { P::reverbBypass, "0" },
    { P::reverbSize, "0.9" }, { P::reverbDamp, "0.25" }, { P::reverbMix, "0.5" },
    { P::reverbPredelay, "50" }, { P::chorusBypass, "0" }, { P::chorusMix, "0.3" },
    { P::chorusRate, "0.8" }, { P::chorusDepth, "0.5" }, { P::detuneRandom, "6" },
    { P::timingRandom, "15" }, { P::masterVolume, "0.85" },
};

// The only preset that sets velocityToFilter.
constexpr FactoryParameterValue cinematicTensionValues[]
{
    { P::voiceCount, "8" }, { P::complexity, "0.75" }, { P::voicingMode, "3" },
    { P::wavetableBank, "8" }, { P::wavetablePos, "0.55" }, { P::wavetableBank2, "5" },
    { P::wavetablePos2, "0.7" }, { P::gainA, "0.8" }, { P::gainB, "0.65" },
    { P::attackTime, "2.5" }, { P::decayTime, "1.2" }, { P::sustainLevel, "0.65" },
    { P::releaseTime, "4.0" }, { P::lfoRate, "0.08" }, { P::lfoDepth, "0.45" },
    { P::lfoRate2, "0.12" }, { P::lfoDepth2, "0.3" }, { P::filterCutoff, "2500" },
    { P::filterLfoDepth, "0.4" }, { P::velocityToFilter, "0.5" }, { P::stereoSpread, "0.75" },
    { P::spacing, "0.15" }, { P::inversion, "0.45" }, { P::reverbBypass, "0" },
    { P::reverbSize, "0.8" }, { P::reverbDamp, "0.15" }, { P::reverbMix, "0.5" },
    { P::reverbPredelay, "45" }, { P::delayBypass, "0" }, { P::delayTime, "0.75" },
    { P::delayFeedback, "0.4" }, { P::delayMix, "0.2" }, { P::delayMode, "1" },
    { P::detuneRandom, "10" }, { P::timingRandom, "18" }, { P::masterVolume, "0.8" },
};

// Uses bank 0 for both wavetables, at different positions.
constexpr FactoryParameterValue sacredGeometryValues[]
{
    { P::voiceCount, "12" }, { P::complexity, "0.35" }, { P::voicingMode, "4" },
    { P::wavetableBank, "0" }, { P::wavetablePos, "0.25" }, { P::wavetableBank2, "0" },
    { P::wavetablePos2, "0.75" }, { P::gainA, "0.7" }, { P::gainB, "0.7" },
    { P::attackTime, "4.0" }, { P::decayTime, "2.5" }, { P::sustainLevel, "1.0" },
    { P::releaseTime, "8.0" }, { P::lfoRate, "0.04" }, { P::lfoDepth, "0.5" },
    { P::lfoRate2, "0.06" }, { P::lfoDepth2, "0.35" }, { P::filterCutoff, "4000" },
    { P::stereoSpread, "0.7" }, { P::spacing, "0.0" }, { P::inversion, "0.6" },
    { P::reverbBypass, "0" }, { P::reverbSize, "0.92" }, { P::reverbDamp, "0.2" },
    { P::reverbMix, "0.6" }, { P::reverbPredelay, "55" }, { P::detuneRandom, "2" },
    { P::timingRandom, "40" }, { P::masterVolume, "0.75" },
};

// Like Pythagorean Fifths, it leaves the second LFO unnamed.
constexpr FactoryParameterValue warmAnalogValues[]
{
    { P::voiceCount, "6" }, { P::complexity, "0.5" }, { P::voicingMode, "2" },
    { P::wavetableBank, "1" }, { P::wavetablePos, "0.4" }, { P::wavetableBank2, "17" },
    { P::wavetablePos2, "0.5" }, { P::gainA, "0.9" }, { P::gainB, "0.4" },
    { P::attackTime, "0.6" }, { P::decayTime, "0.3" }, { P::sustainLevel, "0.85" },
    { P::releaseTime, "2.0" }, { P::lfoRate, "0.35" }, { P::lfoDepth, "0.12" },
    { P::filterCutoff, "5500" }, { P::stereoSpread, "0.5" }, { P::spacing, "0.1" },
    { P::inversion, "0.3" }, { P::chorusBypass, "0" }, { P::chorusMix, "0.2" },
    { P::chorusRate, "1.2" }, { P::chorusDepth, "0.35" }, { P::reverbBypass, "0" },
    { P::reverbSize, "0.4" }, { P::reverbDamp, "0.5" }, { P::reverbMix, "0.2" },
    { P::masterVolume, "0.9" },
};

// Names no voicingMode, so the previous voicing mode carries over.
constexpr FactoryParameterValue whisperTextureValues[]
{
    { P::voiceCount, "4" }, { P::complexity, "0.8" }, { P::wavetableBank, "18" },
    { P::wavetablePos, "0.5" }, { P::wavetableBank2, "16" }, { P::wavetablePos2, "0.6" },
    { P::gainA, "0.75" }, { P::gainB, "0.55" }, { P::attackTime, "1.2" },
    { P::decayTime, "0.6" }, { P::sustainLevel, "0.5" }, { P::releaseTime, "4.5" },
    { P::lfoRate, "0.6" }, { P::lfoDepth, "0.2" }, { P::lfoRate2, "0.9" },
    { P::lfoDepth2, "0.15" }, { P::filterCutoff, "7500" }, { P::filterLfoDepth, "0.15" },
    { P::stereoSpread, "0.95" }, { P::spacing, "0.4" }, { P::inversion, "0.15" },
    { P::reverbBypass, "0" }, { P::reverbSize, "0.8" }, { P::reverbDamp, "0.4" },
    { P::reverbMix, "0.45" }, { P::reverbPredelay, "25" }, { P::delayBypass, "0" },
    { P::delayTime, "0.25" }, { P::delayFeedback, "0.3" }, { P::delayMix, "0.15" },
    { P::detuneRandom, "7" }, { P::timingRandom, "12" }, { P::masterVolume, "0.85" },
};

// The order of this table is the order of getFactoryPresets(), and so of the factory entries at
// the head of the preset list and of next/previous stepping. The names also block user presets:
// savePreset and renamePreset refuse them, and the list skips user files that carry one.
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

// Returns a reference to one vector that stays valid until the process exits. Callers share it and
// only read it.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    // The lambda is invoked immediately as the initialiser of a function-local static. The
    // language runs it once, and concurrent first callers wait for it to finish.
    static const std::vector<FactoryPreset> presets = []
    {
        // Built locally, then handed back to initialise the static.
        std::vector<FactoryPreset> result;
        // One slot per row, so none of the push_backs below reallocates.
        result.reserve (std::size (factoryPresetData));

        // Walks the rows in table order, so the output keeps that order.
        for (const auto& data : factoryPresetData)
        {
            // Starts from the struct's defaults. Every field the row supplies is then overwritten
            // below.
            FactoryPreset preset;
            // Points at a string literal, which lives as long as the program, so the pointer stays
            // valid.
            preset.name = data.name;
            // Also a literal. It must be one of the factoryPresetCategories other than "All".
            preset.category = data.category;
            preset.temperamentIndex = data.temperamentIndex;
            // Converted from const char* to juce::String here, once per preset.
            preset.scaleName = data.scaleName;
            preset.tonic = data.tonic;

            // Runs numValues times. For Init that is zero, so its null values pointer is never
            // dereferenced.
            for (size_t i = 0; i < data.numValues; ++i)
                preset.parameterValues.emplace_back (parameterId (data.values[i].parameter), data.values[i].value);

            // Moved in, so the pair vector is handed over rather than duplicated.
            result.push_back (std::move (preset));
        }

        // Becomes the static's value. No code path changes it afterwards.
        return result;
    }();

    // Every call, including the first, returns this same instance.
    return presets;
}
} // namespace tessavine
