# JUCE 7.0.5's X11 code asks the desktop for its theme and scale factor by running gsettings (and
# dconf) as a child process, and gives up on it after 200 ms. The abandoned ChildProcess is then
# destroyed without reaping its child, so on a busy machine, where the probe takes longer, every
# such probe leaves a zombie behind in the host until the host exits. This compiles
# juce_gui_basics from a copy whose X11 window code ends and reaps a probe it gives up on.
#
# Only the X11 window-system file is changed; the module's other files are the originals, found
# through the module folder. Every pattern must be found, so that a different JUCE fails here
# instead of building unpatched.

include("${CMAKE_CURRENT_LIST_DIR}/JuceSourcePatch.cmake")

function(tessavine_patch_x11_probes)
    tessavine_juce_module_source(juce::juce_gui_basics "/juce_gui_basics\\.cpp$" module_source)
    get_filename_component(module_dir "${module_source}" DIRECTORY)
    set(x11_relative "native/x11/juce_linux_XWindowSystem.cpp")
    set(original "${module_dir}/${x11_relative}")
    file(READ "${original}" text)

    # The wrapper goes in front of the first function that starts a probe.
    set(anchor "namespace DisplayHelpers\n{")
    set(wrapper [=[
/** A probe of the desktop's settings: one that is still running when it is given up on is
    ended and reaped here, so that it does not stay behind as a zombie. */
struct ReapedChildProcess  : public ChildProcess
{
    ReapedChildProcess() = default;

    ~ReapedChildProcess()
    {
        if (! isRunning())
            return;

        kill();

        // SIGKILL cannot be ignored; waiting for the child to go is what reaps it.
        while (isRunning())
            Thread::sleep (1);
    }
};

]=])
    tessavine_replace_expected(text "${anchor}" "${wrapper}${anchor}"
        "JUCE's X11 window code has no '${anchor}' to place the probe wrapper before")

    # Each probe: dconf for the scale factor, gsettings for the scale factor and the theme.
    foreach(probe IN ITEMS "ChildProcess dconf;" "ChildProcess gsettings;")
        tessavine_replace_expected(text "${probe}" "Reaped${probe}"
            "JUCE's X11 window code has no '${probe}' probe to patch")
    endforeach()
    string(REGEX MATCHALL "ReapedChildProcess (dconf|gsettings)" patched "${text}")
    list(LENGTH patched patched_count)
    if(NOT patched_count EQUAL 3)
        message(FATAL_ERROR "JUCE's X11 window code has ${patched_count} probes, not the 3 this patch expects")
    endif()

    # The copy of the module's main file includes the patched file by its relative name, which
    # resolves next to it first; every other include falls through to the module folder.
    set(out_dir "${CMAKE_BINARY_DIR}/patched_juce/juce_gui_basics")
    tessavine_write_patched_copy("${original}" "${text}" "${out_dir}/${x11_relative}")
    configure_file("${module_source}" "${out_dir}/juce_gui_basics.cpp" COPYONLY)

    get_target_property(sources juce::juce_gui_basics INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^.*/juce_gui_basics\\.cpp$" "${out_dir}/juce_gui_basics.cpp")
    set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${sources})
    target_include_directories(juce_gui_basics INTERFACE "${module_dir}")
endfunction()
