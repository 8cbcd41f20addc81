/*
 * Chooses the voice a new note takes when none is free, using only stack storage: it gathers the
 * voices that can play the sound, marks the lowest and highest held notes as protected, sorts the
 * gathered voices by start time, then tries the stealing rules in order. These go from a voice on
 * the same key down to the protected notes themselves.
 */
#include "processor/AllocationFreeSynthesiser.h"

#include <algorithm>
#include <array>

namespace tessavine
{
juce::SynthesiserVoice* AllocationFreeSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                                                     int midiChannel, int midiNoteNumber) const
{
    // Above maxVoices the fixed array below would overflow, so JUCE's own heap-using version
    // decides.
    if (voices.size() > maxVoices)
        return juce::Synthesiser::findVoiceToSteal (soundToPlay, midiChannel, midiNoteNumber);

    // Protected unless nothing else can go: the lowest and the highest note that is not released.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    std::array<juce::SynthesiserVoice*, maxVoices> usable {};
    size_t numUsable = 0;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        usable[numUsable++] = voice;

        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();

            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    // Sorted oldest first, so each scan by oldestWhere returns the earliest-started voice that
    // matches.
    std::sort (usable.begin(), usable.begin() + (std::ptrdiff_t) numUsable,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    const auto oldestWhere = [&] (auto&& condition) -> juce::SynthesiserVoice*
    {
        for (size_t i = 0; i < numUsable; ++i)
            if (condition (usable[i]))
                return usable[i];

        return nullptr;
    };

    // With a single note sounding, that note is the protected one.
    if (top == low)
        top = nullptr;

    const auto unprotected = [&] (const juce::SynthesiserVoice* v) { return v != low && v != top; };

    // A voice already on the requested key is taken first, even when it holds the lowest or
    // highest note.
    if (auto* voice = oldestWhere ([&] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;

    if (auto* voice = oldestWhere ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return voice;

    if (auto* voice = oldestWhere ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return voice;

    if (auto* voice = oldestWhere (unprotected))
        return voice;

    // Reached only when every usable voice is protected. With voices holding 48 and 72, the top
    // (72) goes and the bass survives. With no usable voice, both are null and null is returned.
    return top != nullptr ? top : low;
}
} // namespace tessavine
