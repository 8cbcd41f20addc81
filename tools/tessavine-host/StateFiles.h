#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessavine::host
{

/**
    Saving and restoring a hosted plug-in's state.

    A state file is the block a JUCE host stores in its project: the plug-in's component state
    (the bytes its own getState writes, the "chunk") and its controller state, base64 in an
    XML element "VST3PluginState". A chunk file holds only the component state, as raw bytes.
*/
struct SavedState
{
    juce::MemoryBlock hostState;   // what a state file holds
    juce::MemoryBlock chunk;       // the component state inside it
};

/** The instance's state as a host saves it. */
SavedState saveState (juce::AudioPluginInstance&);

/** Restores a host state block. Throws HostFailure with ExitCode::usage if the block is not
    one (the plug-in then sees nothing). */
void restoreHostState (juce::AudioPluginInstance&, const juce::MemoryBlock& hostState);

/** Hands raw bytes to the plug-in as its component state, as a host does when it loads a
    project with that chunk. The bytes are not checked: that is the plug-in's job. */
void restoreChunk (juce::AudioPluginInstance&, const juce::MemoryBlock& chunk);

/** Reads a whole file. Throws HostFailure with ExitCode::usage. */
juce::MemoryBlock readBinaryFile (const juce::File&);

/** Writes a whole file, replacing it in one step. Throws HostFailure with ExitCode::usage. */
void writeBinaryFile (const juce::File&, const juce::MemoryBlock&);

/** A STATE line: sizes, the first bytes of the chunk in hex and where it was written. */
void reportState (const SavedState&, const juce::String& event, const juce::File& file = {});

} // namespace tessavine::host
