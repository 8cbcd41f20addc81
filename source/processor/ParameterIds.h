#pragma once

#include <array>

/**
    The identifiers of the instrument's 50 host parameters.

    These strings are the keys of the parameter tree, the saved state, the preset files, the
    editor's relays and the page's controls; spell them only through these constants. The four
    beginning with "tuning_" reach the tuning engine through the processor's listener instead of
    the audio road.
*/
namespace ParameterIds
{
inline constexpr const char* voiceCount             = "voiceCount";
inline constexpr const char* complexity             = "complexity";
inline constexpr const char* keyRoot                = "keyRoot";
inline constexpr const char* voicingMode            = "voicingMode";
inline constexpr const char* masterTune             = "tuning_masterTune";
inline constexpr const char* octaveStretch          = "tuning_octaveStretch";
inline constexpr const char* pitchBendRange         = "tuning_pitchBendRange";
inline constexpr const char* temperamentPreset      = "tuning_temperamentPreset";
inline constexpr const char* stereoSpread           = "stereoSpread";
inline constexpr const char* spacing                = "spacing";
inline constexpr const char* inversion              = "inversion";
inline constexpr const char* timingRandom           = "timingRandom";
inline constexpr const char* detuneRandom           = "detuneRandom";
inline constexpr const char* wavetableBank          = "wavetableBank";
inline constexpr const char* wavetablePos           = "wavetablePos";
inline constexpr const char* wavetableBank2         = "wavetableBank2";
inline constexpr const char* wavetablePos2          = "wavetablePos2";
inline constexpr const char* gainA                  = "gainA";
inline constexpr const char* gainB                  = "gainB";
inline constexpr const char* lfoRate                = "lfoRate";
inline constexpr const char* lfoRate2               = "lfoRate2";
inline constexpr const char* lfoDepth               = "lfoDepth";
inline constexpr const char* lfoDepth2              = "lfoDepth2";
inline constexpr const char* attackTime             = "attackTime";
inline constexpr const char* releaseTime            = "releaseTime";
inline constexpr const char* decayTime              = "decayTime";
inline constexpr const char* sustainLevel           = "sustainLevel";
inline constexpr const char* filterCutoff           = "filterCutoff";
inline constexpr const char* filterLfoDepth         = "filterLfoDepth";
inline constexpr const char* velocityToFilter       = "velocityToFilter";
inline constexpr const char* masterVolume           = "masterVolume";
inline constexpr const char* chorusBypass           = "chorusBypass";
inline constexpr const char* chorusRate             = "chorusRate";
inline constexpr const char* chorusDepth            = "chorusDepth";
inline constexpr const char* chorusMix              = "chorusMix";
inline constexpr const char* delayBypass            = "delayBypass";
inline constexpr const char* delayTime              = "delayTime";
inline constexpr const char* delayFeedback          = "delayFeedback";
inline constexpr const char* delayMode              = "delayMode";
inline constexpr const char* delayMix               = "delayMix";
inline constexpr const char* eqBypass               = "eqBypass";
inline constexpr const char* eqLowGain              = "eqLowGain";
inline constexpr const char* eqMidGain              = "eqMidGain";
inline constexpr const char* eqMidFreq              = "eqMidFreq";
inline constexpr const char* eqHighGain             = "eqHighGain";
inline constexpr const char* reverbBypass           = "reverbBypass";
inline constexpr const char* reverbSize             = "reverbSize";
inline constexpr const char* reverbDamp             = "reverbDamp";
inline constexpr const char* reverbPredelay         = "reverbPredelay";
inline constexpr const char* reverbMix              = "reverbMix";

/** The prefix of the four tuning parameters. */
inline constexpr const char* tuningPrefix = "tuning_";

/** Every identifier in host parameter order (index 0 "voiceCount" .. index 49 "reverbMix"). */
inline constexpr std::array<const char*, 50> all {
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
} // namespace ParameterIds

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
