# The eight page files, embedded as constant byte arrays (WebResources::index_html, ...).
function(tessavine_add_web_resources name)
    set(web "${PROJECT_SOURCE_DIR}/resources/web")
    juce_add_binary_data(${name}
        HEADER_NAME WebResources.h
        NAMESPACE WebResources
        SOURCES
            "${web}/index.html"
            "${web}/js/juce/index.js"
            "${web}/js/juce/check_native_interop.js"
            "${web}/js/constants.js"
            "${web}/js/tuning-panel.js"
            "${web}/css/tuning-panel.css"
            "${web}/img/paper.jpg"
            "${web}/img/shell.png")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
