#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessavine
{
/**
    juce::Synthesiser with JUCE's voice-stealing heuristic kept in fixed storage.

    JUCE 7.0.5's findVoiceToSteal() clears a juce::Array with clear(), which frees its storage,
    and then grows it again: every stolen note costs a free and an allocation on the audio
    thread. This class makes the same choice (same-key voice first, then the oldest released,
    the oldest without a key down, the oldest unprotected, and finally the top or the lowest
    note) without touching the heap.
*/
class AllocationFreeSynthesiser : public juce::Synthesiser
{
public:
    /** Voices handled in fixed storage; a synthesiser with more falls back to JUCE's code. */
    static constexpr int maxVoices = 32;

    AllocationFreeSynthesiser() = default;

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                              int midiChannel, int midiNoteNumber) const override;
};
} // namespace tessavine
