#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace tessavine
{
/**
    The instrument's 50 host parameters, in host order (index 0 "voiceCount" .. 49 "reverbMix").

    The enum names a parameter inside the code; parameterTable holds everything a host, a saved
    state or the editor sees of it. Both are stated once, here: the layout, the processor's
    cached values and the editor's relays are all made by walking the table.
*/
enum class Parameter : int
{
    voiceCount, complexity, keyRoot, voicingMode,
    masterTune, octaveStretch, pitchBendRange, temperamentPreset,
    stereoSpread, spacing, inversion, timingRandom, detuneRandom,
    wavetableBank, wavetablePos, wavetableBank2, wavetablePos2, gainA, gainB,
    lfoRate, lfoRate2, lfoDepth, lfoDepth2,
    attackTime, releaseTime, decayTime, sustainLevel,
    filterCutoff, filterLfoDepth, velocityToFilter, masterVolume,
    chorusBypass, chorusRate, chorusDepth, chorusMix,
    delayBypass, delayTime, delayFeedback, delayMode, delayMix,
    eqBypass, eqLowGain, eqMidGain, eqMidFreq, eqHighGain,
    reverbBypass, reverbSize, reverbDamp, reverbPredelay, reverbMix
};

/** How many host parameters there are. */
inline constexpr int numParameters = 50;

/** The texts of the choice parameters, in index order. */
namespace ParameterChoices
{
/** "keyRoot": the pitch class of the key, 0 = C; sharps only. */
inline constexpr std::array<const char*, 12> keyRoot {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"
};

/** "voicingMode": the index is the chord builder's voicing mode. */
inline constexpr std::array<const char*, 7> voicingMode {
    "Free", "Close", "Open", "Drop-2", "Thirds", "Quartal", "Quintal"
};

/** "tuning_temperamentPreset": 0..9 select a temperament row, 10 keeps the current scale. */
inline constexpr std::array<const char*, 11> temperament {
    "Equal 12-TET", "Pythagorean", "Zarlino", "Meantone (1/4)", "Werckmeister III",
    "Kirnberger III", "Vallotti", "Well Tempered", "Just Intonation", "Bohlen-Pierce", "Custom"
};

/** "wavetableBank" and "wavetableBank2": the index is the wavetable bank index. */
inline constexpr std::array<const char*, 20> wavetable {
    "JI Harmonic", "Warm Analog", "Choir", "Strings", "Glass", "Evolving", "Organ", "Ethereal",
    "Dark Matter", "Sine", "Square", "Triangle", "Spectral Cloud", "Metallic Resonance",
    "Formant Vowel", "Warm Sub", "Soft Flute", "Velvet Pad", "Whisper", "Deep Haze"
};

/** "delayMode". */
inline constexpr std::array<const char*, 2> delayMode { "Normal", "PingPong" };
} // namespace ParameterChoices

/** The host-visible type of a parameter. */
enum class ParameterKind
{
    floating,   ///< juce::AudioParameterFloat
    integer,    ///< juce::AudioParameterInt, step 1
    choice,     ///< juce::AudioParameterChoice; the value is the index into the texts
    toggle      ///< juce::AudioParameterBool; the value is 0 or 1
};

/** A value range {start, end, interval, skew}, with the framework's plain (not symmetric) skew. */
struct ParameterRange
{
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
};

/** One row of parameterTable. */
struct ParameterSpec
{
    /** The enum value of the row; equal to its position in the table. */
    Parameter parameter;

    /** The identifier: the key of the parameter tree, the saved state, preset files and the page. */
    const char* id;

    /** The display name a host shows. */
    const char* name;

    ParameterKind kind;

    /** Floats: the range; integers: start..end; choices: 0..number of texts - 1; toggles: 0..1. */
    ParameterRange range;

    /** The default plain value (a choice index, or 0/1 for a toggle). */
    float defaultValue;

    /** The unit label ("" for none). */
    const char* label = "";

    /** A choice parameter's texts; nullptr otherwise. */
    const char* const* choices = nullptr;

    /** How many texts choices holds. */
    int numChoices = 0;
};

namespace detail
{
constexpr ParameterSpec floating (Parameter p, const char* id, const char* name, ParameterRange range,
                                  float defaultValue, const char* label = "")
{
    return { p, id, name, ParameterKind::floating, range, defaultValue, label };
}

template <std::size_t N>
constexpr ParameterSpec choice (Parameter p, const char* id, const char* name,
                                const std::array<const char*, N>& texts, int defaultIndex)
{
    return { p, id, name, ParameterKind::choice, { 0.0f, (float) (N - 1), 1.0f, 1.0f },
             (float) defaultIndex, "", texts.data(), (int) N };
}

constexpr ParameterSpec toggle (Parameter p, const char* id, const char* name)
{
    return { p, id, name, ParameterKind::toggle, { 0.0f, 1.0f, 1.0f, 1.0f }, 0.0f };
}

inline constexpr ParameterRange unit { 0.0f, 1.0f, 0.01f };
inline constexpr ParameterRange fine { 0.0f, 1.0f, 0.001f };
inline constexpr ParameterRange bandGain { -12.0f, 12.0f, 0.1f };
} // namespace detail

/** Every parameter, in host order. */
inline constexpr std::array<ParameterSpec, numParameters> parameterTable = []
{
    using namespace detail;
    using P = Parameter;
    namespace Choices = ParameterChoices;

    return std::array<ParameterSpec, numParameters> {{
        { P::voiceCount, "voiceCount", "Voice Count", ParameterKind::integer, { 2.0f, 12.0f, 1.0f }, 5.0f },
        floating (P::complexity, "complexity", "Complexity", unit, 0.5f),
        choice (P::keyRoot, "keyRoot", "Key Root", Choices::keyRoot, 0),
        choice (P::voicingMode, "voicingMode", "Voicing Mode", Choices::voicingMode, 0),

        floating (P::masterTune, "tuning_masterTune", "Master Tune", { 400.0f, 480.0f, 0.1f }, 440.0f, "Hz"),
        floating (P::octaveStretch, "tuning_octaveStretch", "Octave Stretch", { 0.95f, 1.25f, 0.001f }, 1.0f),
        floating (P::pitchBendRange, "tuning_pitchBendRange", "Pitch Bend Range", { 1.0f, 48.0f, 1.0f }, 2.0f, "st"),
        choice (P::temperamentPreset, "tuning_temperamentPreset", "Temperament", Choices::temperament, 8),

        floating (P::stereoSpread, "stereoSpread", "Stereo Spread", unit, 0.5f),
        floating (P::spacing, "spacing", "Spacing", unit, 0.0f),
        floating (P::inversion, "inversion", "Inversion", unit, 0.3f),
        floating (P::timingRandom, "timingRandom", "Timing Random", { 0.0f, 100.0f, 0.1f }, 10.0f, "ms"),
        floating (P::detuneRandom, "detuneRandom", "Detune Random", { 0.0f, 50.0f, 0.1f }, 5.0f, "cents"),

        choice (P::wavetableBank, "wavetableBank", "Wavetable A", Choices::wavetable, 0),
        floating (P::wavetablePos, "wavetablePos", "Position A", unit, 0.5f),
        choice (P::wavetableBank2, "wavetableBank2", "Wavetable B", Choices::wavetable, 1),
        floating (P::wavetablePos2, "wavetablePos2", "Position B", unit, 0.5f),
        floating (P::gainA, "gainA", "Gain A", unit, 1.0f),
        floating (P::gainB, "gainB", "Gain B", unit, 0.0f),

        floating (P::lfoRate, "lfoRate", "LFO Rate A", { 0.01f, 20.0f, 0.01f, 0.3f }, 0.5f, "Hz"),
        floating (P::lfoRate2, "lfoRate2", "LFO Rate B", { 0.01f, 20.0f, 0.01f, 0.3f }, 0.5f, "Hz"),
        floating (P::lfoDepth, "lfoDepth", "LFO Depth A", unit, 0.25f),
        floating (P::lfoDepth2, "lfoDepth2", "LFO Depth B", unit, 0.0f),

        floating (P::attackTime, "attackTime", "Attack", { 0.001f, 5.0f, 0.001f, 0.3f }, 0.5f, "s"),
        floating (P::releaseTime, "releaseTime", "Release", { 0.01f, 10.0f, 0.01f, 0.4f }, 2.0f, "s"),
        floating (P::decayTime, "decayTime", "Decay", { 0.01f, 5.0f, 0.001f, 0.3f }, 0.1f, "s"),
        floating (P::sustainLevel, "sustainLevel", "Sustain", unit, 1.0f),

        floating (P::filterCutoff, "filterCutoff", "Filter Cutoff", { 20.0f, 20000.0f, 1.0f, 0.25f }, 8000.0f, "Hz"),
        floating (P::filterLfoDepth, "filterLfoDepth", "Filter LFO Depth", unit, 0.0f),
        floating (P::velocityToFilter, "velocityToFilter", "Velocity to Filter", unit, 0.0f),
        floating (P::masterVolume, "masterVolume", "Master Volume", { 0.0f, 1.26f, 0.01f }, 1.0f),

        toggle (P::chorusBypass, "chorusBypass", "Chorus Bypass"),
        floating (P::chorusRate, "chorusRate", "Chorus Rate", { 0.1f, 10.0f, 0.01f, 0.4f }, 1.0f),
        floating (P::chorusDepth, "chorusDepth", "Chorus Depth", fine, 0.5f),
        floating (P::chorusMix, "chorusMix", "Chorus Mix", fine, 0.0f),

        toggle (P::delayBypass, "delayBypass", "Delay Bypass"),
        floating (P::delayTime, "delayTime", "Delay Time", { 0.001f, 2.0f, 0.001f, 0.35f }, 0.375f),
        floating (P::delayFeedback, "delayFeedback", "Delay Feedback", { 0.0f, 0.95f, 0.001f }, 0.3f),
        choice (P::delayMode, "delayMode", "Delay Mode", Choices::delayMode, 0),
        floating (P::delayMix, "delayMix", "Delay Mix", fine, 0.0f),

        toggle (P::eqBypass, "eqBypass", "EQ Bypass"),
        floating (P::eqLowGain, "eqLowGain", "EQ Low Gain", bandGain, 0.0f),
        floating (P::eqMidGain, "eqMidGain", "EQ Mid Gain", bandGain, 0.0f),
        floating (P::eqMidFreq, "eqMidFreq", "EQ Mid Freq", { 200.0f, 8000.0f, 0.1f, 0.35f }, 1000.0f),
        floating (P::eqHighGain, "eqHighGain", "EQ High Gain", bandGain, 0.0f),

        toggle (P::reverbBypass, "reverbBypass", "Reverb Bypass"),
        floating (P::reverbSize, "reverbSize", "Reverb Size", fine, 0.5f),
        floating (P::reverbDamp, "reverbDamp", "Reverb Damping", fine, 0.5f),
        floating (P::reverbPredelay, "reverbPredelay", "Reverb Pre-delay", { 0.0f, 200.0f, 0.1f, 0.5f }, 20.0f),
        floating (P::reverbMix, "reverbMix", "Reverb Mix", fine, 0.0f),
    }};
}();

namespace detail
{
constexpr bool rowsFollowTheEnum()
{
    for (int i = 0; i < numParameters; ++i)
        if ((int) parameterTable[(std::size_t) i].parameter != i)
            return false;

    return true;
}
} // namespace detail

static_assert (detail::rowsFollowTheEnum(), "every row of parameterTable stands at its enum's position");
static_assert ((int) Parameter::reverbMix == numParameters - 1, "the enum and the table have the same length");

/** The row of a parameter. */
constexpr const ParameterSpec& specOf (Parameter p) noexcept
{
    return parameterTable[(std::size_t) p];
}

/** The identifier of a parameter, e.g. "tuning_masterTune". */
constexpr const char* parameterId (Parameter p) noexcept
{
    return specOf (p).id;
}

/** Every identifier, in host order. */
inline constexpr std::array<const char*, numParameters> parameterIds = []
{
    std::array<const char*, numParameters> ids {};

    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameterTable[i].id;

    return ids;
}();

/** The prefix of the four parameters that reach the tuning engine rather than the signal chain. */
inline constexpr const char* tuningParameterPrefix = "tuning_";

/** The four parameters whose identifiers begin with tuningParameterPrefix. */
inline constexpr std::array<Parameter, 4> tuningParameters {
    Parameter::masterTune, Parameter::octaveStretch, Parameter::pitchBendRange, Parameter::temperamentPreset
};

/** Each parameter's live value cell (the parameter tree's raw values), by position. */
using ParameterCells = std::array<const std::atomic<float>*, numParameters>;

/**
    One snapshot of every parameter's plain value, read once per block so that a block uses one
    consistent set of values. Reading never waits.
*/
class ParameterValues
{
public:
    /** Takes every value from the cells (relaxed loads). */
    void read (const ParameterCells& cells) noexcept
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = cells[i]->load (std::memory_order_relaxed);
    }

    /** The plain value. */
    float operator[] (Parameter p) const noexcept        { return values[(std::size_t) p]; }

    /** An integer or choice value, truncated to a whole number. */
    int index (Parameter p) const noexcept              { return (int) values[(std::size_t) p]; }

    /** A toggle's state: on when the value is strictly above 0.5. */
    bool isOn (Parameter p) const noexcept              { return isOnValue (values[(std::size_t) p]); }

    /** Sets one value (for tests and for code that fills a snapshot by hand). */
    void set (Parameter p, float value) noexcept        { values[(std::size_t) p] = value; }

    /** Every parameter at its table default. */
    static ParameterValues defaults() noexcept
    {
        ParameterValues result;

        for (std::size_t i = 0; i < result.values.size(); ++i)
            result.values[i] = parameterTable[i].defaultValue;

        return result;
    }

    /** The rule every toggle follows: on strictly above 0.5. */
    static constexpr bool isOnValue (float value) noexcept  { return value > 0.5f; }

private:
    std::array<float, numParameters> values {};
};
} // namespace tessavine
