# JUCE 7.0.5's VST3 wrapper trusts the 64-bit size field of the private-data tail that it
# appends to every saved state. A damaged field makes setState read outside the host's chunk
# and crash before the processor sees the data. This compiles the wrapper from a copy whose
# only change is a bounds check on that field; a chunk with an impossible size is handed to
# the processor whole, whose own format check refuses it.

function(tessavine_patch_vst3_wrapper)
    get_target_property(sources juce::juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "juce_audio_plugin_client_VST3\\.cpp$")
    list(LENGTH sources count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "VST3 wrapper source not found in juce_audio_plugin_client_VST3")
    endif()
    get_filename_component(client_dir "${sources}" DIRECTORY)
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
    string(FIND "${text}" "${before}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The VST3 wrapper's state code is not the one this patch expects")
    endif()
    string(REPLACE "${before}" "${after}" text "${text}")

    set(out_dir "${CMAKE_BINARY_DIR}/patched_juce")
    file(WRITE "${out_dir}/juce_VST3_Wrapper_checked.cpp.in" "${text}")
    configure_file("${out_dir}/juce_VST3_Wrapper_checked.cpp.in" "${out_dir}/juce_VST3_Wrapper_checked.cpp" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

    # The copy's relative includes ("../utility/...") resolve against the original folder.
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
        "${out_dir}/juce_VST3_Wrapper_checked.cpp")
    target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${client_dir}/VST3")
endfunction()
