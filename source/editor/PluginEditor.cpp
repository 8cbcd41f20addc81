/*
 * Runs the plug-in's web-view editor and writes the JSON texts it sends to the page. The
 * constructor creates the relays, then the web view from options that carry the relay settings,
 * the resource provider and the native functions, and then the parameter attachments. That order
 * matters, because the options read the relays and the attachments bind to them. The page is
 * loaded on the first parentHierarchyChanged in which the editor is showing. A 33 ms timer then
 * pushes note and wavetable data as JSON built by makeActiveNotesText and
 * makeWavetablePositionsText.
 */
#include "editor/PluginEditor.h"

#include "common/JsonTextWriter.h"
#include "editor/NativeFunctions.h"

#include <WebResources.h>

#include <array>
#include <cmath>
#include <cstring>

namespace tessavine
{

namespace
{
// One embedded page file: its request path, its bytes and byte count from WebResources, and the
// MIME type it is served with.
struct PageFile
{
    const char* path;
    const char* data;
    int size;
    const char* mimeType;
};

// Compared in this order, each path exactly.
const std::array<PageFile, 9> pageFiles {{
    { "/",                                WebResources::index_html,              WebResources::index_htmlSize,              "text/html" },
    { "/index.html",                      WebResources::index_html,              WebResources::index_htmlSize,              "text/html" },
    { "/js/juce/index.js",                WebResources::index_js,                WebResources::index_jsSize,                "text/javascript" },
    { "/js/juce/check_native_interop.js", WebResources::check_native_interop_js, WebResources::check_native_interop_jsSize, "text/javascript" },
    { "/js/constants.js",                 WebResources::constants_js,            WebResources::constants_jsSize,            "text/javascript" },
    { "/js/tuning-panel.js",              WebResources::tuningpanel_js,          WebResources::tuningpanel_jsSize,          "text/javascript" },
    { "/css/tuning-panel.css",            WebResources::tuningpanel_css,         WebResources::tuningpanel_cssSize,         "text/css" },
    { "/img/paper.jpg",                   WebResources::paper_jpg,               WebResources::paper_jpgSize,               "image/jpeg" },
    { "/img/shell.png",                   WebResources::shell_png,               WebResources::shell_pngSize,               "image/png" },
}};
} // namespace

//==============================================================================
TessavineAudioProcessorEditor::TessavineAudioProcessorEditor (TessavineAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    // The relays come first because createWebViewOptions adds their settings to the view's
    // options.
    createRelays();
    webView = std::make_unique<WebBrowserComponent> (createWebViewOptions());
    // Attachments bind to the relays and so come after them and after the view.
    createParameterAttachments();
    addAndMakeVisible (*webView);
    setSize (800, 500);
    // A 33 ms period gives about 30 updates a second.
    startTimer (33);
}

TessavineAudioProcessorEditor::~TessavineAudioProcessorEditor()
{
    // No event from a half-destroyed editor; the members then go in reverse order.
    stopTimer();
}

void TessavineAudioProcessorEditor::createRelays()
{
    relays = tessavine::createRelays();
}

void TessavineAudioProcessorEditor::createParameterAttachments()
{
    parameterAttachments = tessavine::createParameterAttachments (audioProcessor.getParameterTree(), relays);
}

std::vector<TessavineAudioProcessorEditor::NativeFunctionEntry> TessavineAudioProcessorEditor::createNativeFunctions()
{
    // The page's native functions, in registration order. The free function is qualified: this
    // member hides it.
    std::vector<NativeFunctionEntry> entries;
    // Each entry's function is moved out of the returned list into the editor's own entry type.
    for (auto& native : tessavine::createNativeFunctions (audioProcessor, fileChooser))
        entries.push_back ({ native.name, std::move (native.function) });
    return entries;
}

TessavineAudioProcessorEditor::WebBrowserComponent::Options TessavineAudioProcessorEditor::createWebViewOptions()
{
    // The lambda captures nothing and calls the static getResource, so serving a file never
    // depends on this editor object.
    auto options = WebBrowserComponent::Options{}
                       .withResourceProvider ([] (const juce::String& path) { return getResource (path); });

    options = withRelayOptions (std::move (options), relays);

    for (auto& entry : createNativeFunctions())
        options = options.withNativeFunction (entry.name, std::move (entry.function));

    return options;
}

std::optional<TessavineAudioProcessorEditor::WebBrowserComponent::Resource>
TessavineAudioProcessorEditor::getResource (const juce::String& path)
{
    // An exact match only: "/index.html?x=1" or "/Index.html" gives no value. Both "/" and
    // "/index.html" serve the same bytes.
    for (const auto& file : pageFiles)
    {
        if (path == file.path)
        {
            WebBrowserComponent::Resource resource;
            const auto* bytes = reinterpret_cast<const std::byte*> (file.data);
            // The bytes are copied into the resource, and the embedded arrays stay untouched.
            resource.data.assign (bytes, bytes + file.size);
            resource.mimeType = file.mimeType;
            return resource;
        }
    }

    return std::nullopt;
}

void TessavineAudioProcessorEditor::parentHierarchyChanged()
{
    // hasNavigated makes this run once. Later hierarchy changes, such as the editor being
    // re-parented, do not reload the page and lose its state.
    if (isShowing() && webView != nullptr && ! hasNavigated)
    {
        webView->goToURL (WebBrowserComponent::getResourceProviderRoot());
        hasNavigated = true;
    }
}

void TessavineAudioProcessorEditor::paint (juce::Graphics&) {}

void TessavineAudioProcessorEditor::resized()
{
    if (webView != nullptr)
        webView->setBounds (0, 0, getWidth(), getHeight());
}

void TessavineAudioProcessorEditor::timerCallback()
{
    if (webView == nullptr)
        return;

    // Each event text is built on every tick, whether or not the browser is visible.
    webView->emitEventIfBrowserIsVisible ("activeNotes", makeActiveNotesText (audioProcessor.collectActiveVoiceLevels()));
    webView->emitEventIfBrowserIsVisible ("wavetableModPos",
                                          makeWavetablePositionsText (audioProcessor.getWavetablePositionA(),
                                                                      audioProcessor.getWavetablePositionB()));
}

//==============================================================================
juce::String makeActiveNotesText (const std::vector<ActiveNote>& notes)
{
    juce::String elements;

    for (const auto& note : notes)
    {
        juce::String members;
        appendJsonInt (members, "midi", note.midiNote);
        // Example: midi 60 gives pc 0 and oct 60 / 12 - 1 = 4, so middle C is in octave 4.
        appendJsonInt (members, "pc", note.midiNote % 12);
        appendJsonInt (members, "oct", note.midiNote / 12 - 1);

        const auto frequency = (double) note.frequency;
        // A layer without a usable frequency gets null numbers instead of invalid JSON.
        const auto valid = std::isfinite (frequency) && frequency > 0.0;
        // The equal-tempered frequency of the note with A4 = 440 Hz. For midi 60 this is 440 *
        // 2^(-9/12), about 261.63 Hz, so a layer at 262 Hz reports about 2.5 cents.
        const auto reference = std::pow (2.0, (double) (note.midiNote - 69) / 12.0) * 440.0;
        const auto cents = 1200.0 * std::log2 (frequency / reference);

        // NaN is formatted as null, so an invalid layer still yields well-formed JSON.
        appendJsonDouble (members, "hz", valid ? frequency : std::nan (""), 2);
        appendJsonDouble (members, "cents", valid ? cents : std::nan (""), 1);
        appendJsonDouble (members, "gain", (double) note.level, 3);

        // A comma goes between objects only; an empty note list gives "[]".
        if (elements.isNotEmpty())
            elements << ',';

        elements << wrapJsonObject (members);
    }

    return wrapJsonArray (elements);
}

juce::String makeWavetablePositionsText (float positionA, float positionB)
{
    juce::String members;
    appendJsonDouble (members, "posA", (double) positionA, 4);
    appendJsonDouble (members, "posB", (double) positionB, 4);
    return wrapJsonObject (members);
}

} // namespace tessavine
