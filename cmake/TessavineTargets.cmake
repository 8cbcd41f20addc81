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

# The system's own code: every .cpp in the named folders under source/, subfolders included.
function(tessavine_add_code_library name juce_lib)
    set(sources)
    foreach(area IN LISTS ARGN)
        file(GLOB_RECURSE area_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/${area}/*.cpp")
        list(APPEND sources ${area_sources})
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/source")
    target_link_libraries(${name} PUBLIC ${juce_lib})
    tessavine_warnings(${name})
endfunction()
