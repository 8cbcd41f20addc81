#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/**
    The dice of the editor's page: new random values for the instrument's parameters.

    Three modes (exact texts):
    - "gentle" moves every parameter except the effect switches (identifiers containing
      "bypass" in any letter case) by a random normalised offset in [-0.15, 0.15), clamped to
      0..1;
    - "soundOnly" gives every parameter except the kept tuning, chord and level ones
      (soundOnlyKeptIds) a new value, as "wild" does;
    - "wild", and any other text, gives every parameter a new normalised value in its
      randomRanges bounds, else in [0, 1).

    Values are set with setValueNotifyingHost, so the host, the parameter tree, the tuning
    engine's listener and the page's relays all follow. Message thread.
*/
namespace tessavine
{

/** The parameters "soundOnly" leaves alone. */
inline constexpr std::array<const char*, 10> soundOnlyKeptIds {
    "keyRoot", "voicingMode", "voiceCount", "complexity", "tuning_masterTune",
    "tuning_octaveStretch", "tuning_pitchBendRange", "tuning_temperamentPreset",
    "masterVolume", "stereoSpread"
};

/** Normalised bounds of a random value for parameters whose full range rarely sounds well. */
struct RandomRange
{
    const char* parameterId;
    float min, max;
};

/** The bounds of "wild" and "soundOnly"; other parameters take 0..1. */
inline constexpr std::array<RandomRange, 13> randomRanges { {
    { "filterCutoff",   0.15f, 0.85f },
    { "attackTime",     0.05f, 0.7f },
    { "releaseTime",    0.1f,  0.75f },
    { "decayTime",      0.05f, 0.6f },
    { "sustainLevel",   0.2f,  1.0f },
    { "chorusMix",      0.0f,  0.6f },
    { "delayMix",       0.0f,  0.5f },
    { "delayFeedback",  0.0f,  0.65f },
    { "reverbMix",      0.0f,  0.65f },
    { "reverbPredelay", 0.0f,  0.5f },
    { "lfoRate",        0.05f, 0.55f },
    { "lfoRate2",       0.05f, 0.55f },
    { "chorusRate",     0.1f,  0.6f },
} };

/** Randomises the tree's ranged parameters in host order by the mode, drawing one
    nextFloat() from the generator per parameter changed.
*/
void randomizeParameters (juce::AudioProcessorValueTreeState& parameters, const juce::String& mode, juce::Random& random);

} // namespace tessavine
