# What the configure-time patches of JUCE's sources share: finding the file to patch, changing
# exactly the text expected, and writing the patched copy into the build tree. A JUCE whose
# sources differ from what a patch expects fails the configure instead of building unpatched.

# The one source in a JUCE module target's sources whose path matches the regex, in out_var.
function(tessavine_juce_module_source target regex out_var)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "${regex}")
    list(LENGTH sources count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "no single source matching ${regex} in ${target}")
    endif()
    set(${out_var} "${sources}" PARENT_SCOPE)
endfunction()

# Replaces `before` with `after` in the variable named text_var; fails with the message if
# `before` is not there.
function(tessavine_replace_expected text_var before after message)
    string(FIND "${${text_var}}" "${before}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${message}")
    endif()
    string(REPLACE "${before}" "${after}" text "${${text_var}}")
    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# Writes the patched text to path, touching the file only when the text changes (so that a
# repeated configure rebuilds nothing), and configures again when the original changes.
function(tessavine_write_patched_copy original text path)
    file(WRITE "${path}.in" "${text}")
    configure_file("${path}.in" "${path}" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
endfunction()
