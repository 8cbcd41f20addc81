# Helpers that keep one compiled copy of JUCE per build tree, shared by the plug-in, the
# tests, the benchmarks and the tools.

set(TESSAVINE_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Own-code warnings; JUCE's code gets none of these.
function(tessavine_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-dangling-pointer)
endfunction()

# A static library of JUCE modules. Everything linking it sees the modules' headers and
# definitions through the INTERFACE properties re-exported below.
function(tessavine_add_juce_library name)
    add_library(${name} STATIC)
    foreach(module IN LISTS ARGN)
        target_link_libraries(${name} PRIVATE juce::${module})
    endforeach()
    target_compile_definitions(${name} PUBLIC ${TESSAVINE_JUCE_DEFINITIONS})
    target_compile_options(${name} PRIVATE -w)
    target_link_libraries(${name} PUBLIC juce::juce_recommended_config_flags)
    if(juce_gui_basics IN_LIST ARGN)
        target_link_libraries(${name} PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
    target_compile_definitions(${name} INTERFACE
        $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name} INTERFACE
        $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    find_package(Threads REQUIRED)
    target_link_libraries(${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Darwin")
        target_link_libraries(${name} PUBLIC rt)
    endif()
endfunction()

# The layers of source/, lowest first, each as "name:the layers it builds on directly" (the
# view process is an executable of its own, built by source/viewprocess/CMakeLists.txt). A
# layer's code includes only its own headers and those of the layers below it (directly or
# through another layer); its library links exactly the layers named here. The layering test
# (tests/CMakeLists.txt) checks every #include under source/ against this list, and fails for a
# folder of source/ that is not listed, since such a folder would not be built.
set(TESSAVINE_LAYERS
    "common:"
    "tuning:common"
    "synth:tuning"
    "effects:common"
    "presets:common"
    "processor:presets,effects,synth"
    "viewprotocol:"
    "webview:common,viewprotocol"
    "editor:processor,webview"
    "viewprocess:viewprotocol")

# The layers a layer builds on directly.
function(tessavine_layer_dependencies layer out)
    set(result)
    foreach(entry IN LISTS TESSAVINE_LAYERS)
        string(REPLACE ":" ";" parts "${entry}")
        list(GET parts 0 name)
        if(name STREQUAL layer)
            list(LENGTH parts count)
            if(count GREATER 1)
                list(GET parts 1 below)
                string(REPLACE "," ";" result "${below}")
            endif()
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# One static library per layer, tessavine_<layer>, from every .cpp in source/<layer> and its
# subfolders, linked to the JUCE library and the layers below it; and tessavine_lib, which
# brings all of the named layers to the plug-in, the tests, the benchmarks and the tools.
function(tessavine_add_layers juce_lib)
    add_library(tessavine_lib INTERFACE)
    foreach(layer IN LISTS ARGN)
        set(target tessavine_${layer})
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/${layer}/*.cpp")
        tessavine_layer_dependencies(${layer} below)
        list(TRANSFORM below PREPEND tessavine_)
        if(sources)
            add_library(${target} STATIC ${sources})
            target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/source")
            target_link_libraries(${target} PUBLIC ${below} ${juce_lib})
            tessavine_warnings(${target})
        else()
            add_library(${target} INTERFACE)
            target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/source")
            target_link_libraries(${target} INTERFACE ${below} ${juce_lib})
        endif()
        target_link_libraries(tessavine_lib INTERFACE ${target})
    endforeach()
endfunction()
