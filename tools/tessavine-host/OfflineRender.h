#pragma once

#include "HostedPlugin.h"
#include "MidiSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace tessavine::host
{

/** How a render drives the plug-in. */
struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;               // the fixed block size, and the prepared maximum
    bool randomBlocks = false;         // draw every block size from minBlock..blockSize instead
    int minBlock = 1;
    juce::int64 seed = 1;              // seed of the block-size draw
    juce::int64 numFrames = 0;         // length of the render
    double bpm = 120.0;                // tempo the play head reports
};

/** A parameter change that lands on the first sample of the block starting at `frame`. */
struct AutomationPoint
{
    juce::int64 frame = 0;
    ResolvedValue value;
};

/** What a render produced. */
struct RenderResult
{
    juce::AudioBuffer<float> audio;    // the main output bus, numFrames long
    int numBlocks = 0;
    int smallestBlock = 0;
    int largestBlock = 0;
    int eventsPlayed = 0;
    int eventsDropped = 0;             // MIDI at or after the end of the render
};

/**
    Plays the MIDI through the plug-in block by block, as a host does when it exports: the
    plug-in is told that it renders offline (VST3 process mode kOffline) before it is prepared.

    The blocks run on a separate audio thread while the calling thread, which must be the
    message thread, dispatches messages; JUCE's dispatch loop cannot be restarted, so a
    process renders at most once (a second call throws HostFailure). Blocks are cut at every
    automation point, so each change reaches the plug-in at its own sample. MIDI events are
    placed on their exact sample within a block.
*/
RenderResult renderOffline (juce::AudioPluginInstance&, const RenderSettings&, const MidiSource&,
                            std::vector<AutomationPoint> automation);

/** LEVEL lines per channel and for all channels (peak, RMS, non-finite count, first and last
    sample above threshold). Returns true when every sample is finite. */
bool reportLevels (const juce::AudioBuffer<float>&, double sampleRate, float threshold);

/** Writes the audio as a WAV file of 16 or 24-bit integers or 32-bit floats, replacing the
    file in one step. Throws HostFailure with ExitCode::usage when it cannot. */
void writeWavFile (const juce::File&, const juce::AudioBuffer<float>&, double sampleRate, int bits);

} // namespace tessavine::host
