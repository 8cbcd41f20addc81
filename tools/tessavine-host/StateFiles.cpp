/*
 * Moves a hosted plug-in's state between the instance, files and STATE report lines. saveState
 * asks the instance for its host block and pulls the chunk out of it with chunkOf.
 * restoreHostState checks the block's root tag before handing it over. restoreChunk wraps raw
 * bytes in the XML shape that the instance reads back. The file helpers throw HostFailure with
 * ExitCode::usage on failure, and writes go through a temporary file.
 */
#include "StateFiles.h"
#include "HostedPlugin.h"
#include "Report.h"

namespace tessavine::host
{

static constexpr const char* stateTag = "VST3PluginState";
static constexpr const char* componentTag = "IComponent";

// Returns an empty block when the host state is not JUCE binary XML or has no IComponent child.
// Callers then see a chunk size of 0 instead of an error.
static juce::MemoryBlock chunkOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName (componentTag))
            chunk.fromBase64Encoding (component->getAllSubText());

    return chunk;
}

SavedState saveState (juce::AudioPluginInstance& instance)
{
    SavedState state;
    instance.getStateInformation (state.hostState);
    state.chunk = chunkOf (state.hostState);
    return state;
}

void restoreHostState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    // The check comes before setStateInformation, so a wrong file is refused before the plug-in is
    // handed anything.
    if (xml == nullptr || ! xml->hasTagName (stateTag))
        throw HostFailure { ExitCode::usage, "not a state file of this host (use --chunk-in for raw plug-in state)" };

    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

void restoreChunk (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
{
    // Only the component element is built here. No controller state goes with the chunk.
    juce::XmlElement state (stateTag);
    state.createNewChildElement (componentTag)->addTextElement (chunk.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

juce::MemoryBlock readBinaryFile (const juce::File& file)
{
    juce::MemoryBlock data;

    // The existsAsFile test also refuses directories and missing paths before any load is tried.
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        throw HostFailure { ExitCode::usage, "cannot read " + FactLine::quote (file.getFullPathName()) };

    return data;
}

void writeBinaryFile (const juce::File& file, const juce::MemoryBlock& data)
{
    const auto failure = HostFailure { ExitCode::usage, "cannot write " + FactLine::quote (file.getFullPathName()) };

    if (! file.getParentDirectory().isDirectory())
        throw failure;

    // The data goes to a temporary file beside the target, which then replaces the target. If
    // either step fails, the exception is thrown instead of the target being replaced.
    juce::TemporaryFile temporary (file);

    if (! temporary.getFile().replaceWithData (data.getData(), data.getSize())
        || ! temporary.overwriteTargetFileWithTemporary())
        throw failure;
}

void reportState (const SavedState& state, const juce::String& event, const juce::File& file)
{
    // At most 8 bytes are shown. For example, a 3-byte chunk gives 6 hex digits, and an empty
    // chunk gives "-".
    const auto headSize = juce::jmin ((size_t) 8, state.chunk.getSize());
    FactLine line ("STATE");
    line.word (event)
        .integer ("bytes", (juce::int64) state.hostState.getSize())
        .integer ("chunk_bytes", (juce::int64) state.chunk.getSize())
        .word ("chunk_head", headSize > 0 ? juce::String::toHexString (state.chunk.getData(), (int) headSize, 0) : "-");

    // A default-constructed File stands for no file, so the file field is left out.
    if (file != juce::File())
        line.quoted ("file", file.getFullPathName());
}

} // namespace tessavine::host
