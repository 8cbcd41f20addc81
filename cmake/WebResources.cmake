# Embeds files as constant byte arrays: the header declares them in the namespace (a file
# "batched-post.js" becomes NAMESPACE::batchedpost_js and NAMESPACE::batchedpost_jsSize).
function(tessavine_embed_files name header namespace)
    juce_add_binary_data(${name}
        HEADER_NAME ${header}
        NAMESPACE ${namespace}
        SOURCES ${ARGN})
    # JUCE's generator step depends only on its list of file names; an edited file must be
    # embedded again too.
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${name}/JuceLibraryCode/BinaryData1.cpp"
        APPEND DEPENDS ${ARGN})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# The eight page files (WebResources::index_html, ...).
function(tessavine_add_web_resources name)
    set(web "${PROJECT_SOURCE_DIR}/resources/web")
    tessavine_embed_files(${name} WebResources.h WebResources
        "${web}/index.html"
        "${web}/js/juce/index.js"
        "${web}/js/juce/check_native_interop.js"
        "${web}/js/constants.js"
        "${web}/js/tuning-panel.js"
        "${web}/css/tuning-panel.css"
        "${web}/img/paper.jpg"
        "${web}/img/shell.png")
endfunction()
