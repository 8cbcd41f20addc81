# Checks that every #include under a source folder points to the including file's own layer or
# to a layer below it, and that every folder of it is a layer.
#   cmake -DSOURCE_DIR=<source> "-DLAYERS=common:|tuning:common|..." -P CheckLayering.cmake
# LAYERS is TESSAVINE_LAYERS with "|" between the entries.

cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR OR NOT LAYERS)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -DLAYERS=... -P CheckLayering.cmake")
endif()

string(REPLACE "|" ";" entries "${LAYERS}")
set(layers)
foreach(entry IN LISTS entries)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 name)
    list(APPEND layers ${name})
    set(direct_${name})
    list(LENGTH parts count)
    if(count GREATER 1)
        list(GET parts 1 below)
        string(REPLACE "," ";" direct_${name} "${below}")
    endif()
endforeach()

# What each layer may include: itself and everything below it, reached through any path.
foreach(layer IN LISTS layers)
    set(reach ${layer})
    set(queue ${direct_${layer}})
    while(queue)
        list(POP_FRONT queue next)
        if(NOT next IN_LIST layers)
            message(FATAL_ERROR "layer ${layer} builds on ${next}, which is not a layer")
        endif()
        if(NOT next IN_LIST reach)
            list(APPEND reach ${next})
            list(APPEND queue ${direct_${next}})
        endif()
    endwhile()
    set(reach_${layer} ${reach})
endforeach()

set(problems)

file(GLOB folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${SOURCE_DIR}/${folder}" AND NOT folder IN_LIST layers)
        list(APPEND problems "source/${folder} is no layer: it is not built (add it to TESSAVINE_LAYERS)")
    endif()
endforeach()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.mm")
foreach(file IN LISTS files)
    string(FIND "${file}" "/" slash)
    if(slash LESS 0)
        continue()   # the plug-in's entry point stands above every layer
    endif()
    string(SUBSTRING "${file}" 0 ${slash} layer)
    if(NOT layer IN_LIST layers)
        continue()   # reported above
    endif()

    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
        string(FIND "${included}" "/" cut)
        if(cut LESS 0)
            continue()   # a header next to the file
        endif()
        string(SUBSTRING "${included}" 0 ${cut} target)
        if(target IN_LIST layers AND NOT target IN_LIST reach_${layer})
            list(APPEND problems "source/${file} (layer ${layer}) includes \"${included}\" from the layer above or beside it")
        endif()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "layering:\n  ${text}")
endif()

list(LENGTH files count)
message(STATUS "layering: ${count} files include only their own and lower layers")
