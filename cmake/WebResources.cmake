# The eight page files, embedded as constant byte arrays (WebResources::index_html, ...).
function(tessavine_add_web_resources name)
    set(web "${PROJECT_SOURCE_DIR}/resources/web")
    set(files
        "${web}/index.html"
        "${web}/js/juce/index.js"
        "${web}/js/juce/check_native_interop.js"
        "${web}/js/constants.js"
        "${web}/js/tuning-panel.js"
        "${web}/css/tuning-panel.css"
        "${web}/img/paper.jpg"
        "${web}/img/shell.png")
    juce_add_binary_data(${name}
        HEADER_NAME WebResources.h
        NAMESPACE WebResources
        SOURCES ${files})
    # JUCE's generator step depends only on its list of file names; an edited page file must
    # be embedded again too.
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${name}/JuceLibraryCode/BinaryData1.cpp"
        APPEND DEPENDS ${files})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
