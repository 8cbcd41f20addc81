#pragma once

#include "webview/WebBrowserComponent.h"
#include "processor/PluginProcessor.h"

#include <memory>
#include <optional>
#include <vector>

#include "editor/ParameterRelays.h"

namespace tessavine
{

/**
    The plug-in's editor window: 800 x 500 pixels, all of it one web view showing the page that
    is built into the plug-in. The editor serves the page's files from memory, registers the
    native functions the page calls and the parameter relays its controls use, and sends the
    page the sounding notes and wavetable positions about 30 times a second.

    Made by the processor's createEditor() on the message thread; the host destroys it before
    the processor, and may make and destroy editors many times in a processor's life.
*/
class TessavineAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      public juce::Timer
{
public:
    using WebBrowserComponent = web::WebBrowserComponent;

    /** Builds the whole editor: relays, web view, attachments, size, timer. */
    explicit TessavineAudioProcessorEditor (TessavineAudioProcessor& processor);

    /** Stops the timer first, then releases the members in reverse order of declaration. */
    ~TessavineAudioProcessorEditor() override;

    /** Loads the page the first time the editor is showing; never again. */
    void parentHierarchyChanged() override;

    /** Draws nothing: the web view covers the editor. */
    void paint (juce::Graphics&) override;

    /** Gives the web view the whole area. */
    void resized() override;

    /** Sends "activeNotes" and "wavetableModPos" to the page (when it is visible). */
    void timerCallback() override;

    /** The page file served under a request path such as "/index.html", or no value. Reads only
        the constant embedded files, so any thread may call it.
    */
    static std::optional<WebBrowserComponent::Resource> getResource (const juce::String& path);

    /** The options the web view is made from. */
    WebBrowserComponent::Options createWebViewOptions();

    /** Whether the page has been loaded once. */
    bool hasNavigatedToPage() const noexcept { return hasNavigated; }

    /** The editor's web view (never null after construction). */
    WebBrowserComponent* getWebView() const noexcept { return webView.get(); }

    /** The processor that made this editor. */
    TessavineAudioProcessor& audioProcessor;

    /** One native function the page can call, with the name it calls it by. */
    struct NativeFunctionEntry
    {
        juce::Identifier name;
        WebBrowserComponent::NativeFunction function;
    };

    /** The native functions, in registration order, each bound to this editor. */
    std::vector<NativeFunctionEntry> createNativeFunctions();

private:
    void createRelays();
    void createParameterAttachments();

    ParameterRelayList relays;
    std::unique_ptr<WebBrowserComponent> webView;
    bool hasNavigated = false;
    ParameterAttachmentList parameterAttachments;

public:
    /** The chooser of the file dialog a native function opened last. */
    std::shared_ptr<juce::FileChooser> fileChooser;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavineAudioProcessorEditor)
};

/** The "activeNotes" payload: one object per layer, {"midi","pc","oct","hz","cents","gain"}. */
juce::String makeActiveNotesText (const std::vector<ActiveNote>& notes);

/** The "wavetableModPos" payload: {"posA":...,"posB":...} with 4 decimals. */
juce::String makeWavetablePositionsText (float positionA, float positionB);

} // namespace tessavine
