# JUCE 7.0.5's VST3 wrapper trusts the 64-bit size field of the private-data tail that it
# appends to every saved state. A damaged field makes setState read outside the host's chunk
# and crash before the processor sees the data. This compiles the wrapper from a copy whose
# only change is a bounds check on that field; a chunk with an impossible size is handed to
# the processor whole, whose own format check refuses it.

include("${CMAKE_CURRENT_LIST_DIR}/JuceSourcePatch.cmake")

function(tessavine_patch_vst3_wrapper)
    tessavine_juce_module_source(juce::juce_audio_plugin_client_VST3 "juce_audio_plugin_client_VST3\\.cpp$" client)
    get_filename_component(client_dir "${client}" DIRECTORY)
    set(original "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    file(READ "${original}" text)

    set(before [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]=])
    set(after [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                const auto room = size - jucePrivDataIdentifierSize - sizeof (uint64);

                if (room < sizeof (uint64) || privateDataSize > room - sizeof (uint64))
                {
                    pluginInstance->setStateInformation (data, sizeAsInt);
                    return;
                }

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]=])
    tessavine_replace_expected(text "${before}" "${after}"
        "The VST3 wrapper's state code is not the one this patch expects")

    set(out_dir "${CMAKE_BINARY_DIR}/patched_juce")
    tessavine_write_patched_copy("${original}" "${text}" "${out_dir}/juce_VST3_Wrapper_checked.cpp")

    # The copy's relative includes ("../utility/...") resolve against the original folder.
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
        "${out_dir}/juce_VST3_Wrapper_checked.cpp")
    target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${client_dir}/VST3")
endfunction()
