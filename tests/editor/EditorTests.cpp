/*
 * Checks the editor's side of the web page. The static resource table maps request paths to
 * embedded files, and the view protocol turns backend URIs into those paths and limits where the
 * view may navigate. The editor itself is a fixed-size web view whose timer sends live note and
 * wavetable events through whatever transport the test attaches. The JSON text builders for those
 * events are checked case by case, and the view's diagnostics probe appears only while a
 * diagnostics file is set.
 */
#include "support/MessagePump.h"

#include "editor/PluginEditor.h"
#include "viewprotocol/ViewProcessProtocol.h"
#include "webview/WebBridgeCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tessavine
{
namespace
{
namespace vp = web::viewprotocol;

// Loads the file from the source tree; if it cannot be read the block stays empty, so the size
// assertion below fails with the path printed.
juce::MemoryBlock pageFile (const char* relativePath)
{
    juce::MemoryBlock block;
    juce::File (TESSAVINE_SOURCE_DIR "/resources/web").getChildFile (relativePath).loadFileAsData (block);
    return block;
}

//==============================================================================
struct ServedFile
{
    const char* path;
    const char* file;
    const char* mimeType;
};

TEST (EditorResources, EveryPagePathServesItsFileWithItsType)
{
    // Each row gives a request path, the file on disk it must serve and its MIME type; both "/"
    // and "/index.html" serve index.html.
    const ServedFile table[] = {
        { "/",                                "index.html",                      "text/html" },
        { "/index.html",                      "index.html",                      "text/html" },
        { "/js/juce/index.js",                "js/juce/index.js",                "text/javascript" },
        { "/js/juce/check_native_interop.js", "js/juce/check_native_interop.js", "text/javascript" },
        { "/js/constants.js",                 "js/constants.js",                 "text/javascript" },
        { "/js/tuning-panel.js",              "js/tuning-panel.js",              "text/javascript" },
        { "/css/tuning-panel.css",            "css/tuning-panel.css",            "text/css" },
        { "/img/paper.jpg",                   "img/paper.jpg",                   "image/jpeg" },
        { "/img/shell.png",                   "img/shell.png",                   "image/png" },
    };

    for (const auto& row : table)
    {
        // getResource is static, so no editor or processor is needed for these checks.
        const auto resource = TessavineAudioProcessorEditor::getResource (row.path);
        ASSERT_TRUE (resource.has_value()) << row.path;
        EXPECT_EQ (resource->mimeType, row.mimeType) << row.path;

        const auto expected = pageFile (row.file);
        // Sizes are asserted first so std::equal never reads past the end of the expected block.
        ASSERT_EQ (resource->data.size(), expected.getSize()) << row.path;
        EXPECT_TRUE (std::equal (resource->data.begin(), resource->data.end(),
                                 static_cast<const std::byte*> (expected.getData()))) << row.path;
    }
}

// Exact byte counts pin the embedded copies; constants.js is 94 bytes ending in CR LF at indices
// 92 and 93, so its line endings must not be converted.
TEST (EditorResources, FrameworkFilesAndConstantsHaveTheirPublishedSizes)
{
    EXPECT_EQ (TessavineAudioProcessorEditor::getResource ("/js/juce/index.js")->data.size(), 17959u);
    EXPECT_EQ (TessavineAudioProcessorEditor::getResource ("/js/juce/check_native_interop.js")->data.size(), 4374u);

    const auto constants = TessavineAudioProcessorEditor::getResource ("/js/constants.js")->data;
    ASSERT_EQ (constants.size(), 94u);
    EXPECT_EQ ((char) constants[92], '\r');
    EXPECT_EQ ((char) constants[93], '\n');
}

TEST (EditorResources, OtherPathsGetNothing)
{
    // Lookup is an exact match: case, a query or fragment, doubled or missing slashes, trailing
    // slashes, parent segments and leading spaces all miss.
    for (const auto* path : { "", "/INDEX.HTML", "/Index.html", "/index.html?x=1", "/index.html#top", "/img/",
                              "//index.html", "/js//constants.js", "index.html", "/js/juce/", "/../index.html",
                              "/img/paper.jpg/", "/favicon.ico", " /" })
        EXPECT_FALSE (TessavineAudioProcessorEditor::getResource (path).has_value()) << '"' << path << '"';
}

TEST (EditorResources, RequestsAreCutAtTheRootWithTheirQueryKept)
{
    EXPECT_EQ (vp::resourcePathOf ("juce://juce.backend/"), "/");
    EXPECT_EQ (vp::resourcePathOf ("juce://juce.backend/index.html?x=1"), "/index.html?x=1");
    EXPECT_EQ (vp::resourcePathOf ("juce://juce.backend//index.html"), "//index.html");

    // No path after the host, a longer or different host, another scheme, or an empty string all
    // give no value.
    for (const auto* uri : { "juce://juce.backend", "juce://juce.backend.example/", "juce://other/index.html",
                             "https://juce.backend/", "about:blank", "" })
        EXPECT_FALSE (vp::resourcePathOf (uri).has_value()) << uri;
}

TEST (EditorNavigation, OnlyTheResourceRootAndABlankPageMayBeShown)
{
    // The resource root, a page under it, and about:blank are allowed; other schemes, the host
    // without its slash, and a lookalike host are refused.
    for (const auto* url : { "juce://juce.backend/", "juce://juce.backend/index.html", "about:blank" })
        EXPECT_TRUE (vp::isAllowedUrl (url)) << url;

    for (const auto* url : { "https://example.com/", "file:///etc/passwd", "juce://juce.backend", "about:srcdoc",
                             "javascript:alert(1)", "juce://juce.backend.example/", "" })
        EXPECT_FALSE (vp::isAllowedUrl (url)) << url;
}

//==============================================================================
struct EditorFixture : ::testing::Test
{
    TessavineAudioProcessor processor;
    // The processor is declared first, so it is built before the editor and destroyed after it;
    // createEditor's result is owned here and cast to reach the editor's own members.
    std::unique_ptr<TessavineAudioProcessorEditor> editor { static_cast<TessavineAudioProcessorEditor*> (processor.createEditor()) };
};

TEST_F (EditorFixture, IsAWebViewOf800By500ThatFollowsTheEditorsSize)
{
    // The default size is 800 by 500, with the web view filling it and a 33 ms timer already
    // running.
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 500);
    ASSERT_NE (editor->getWebView(), nullptr);
    EXPECT_EQ (editor->getWebView()->getBounds(), juce::Rectangle<int> (0, 0, 800, 500));
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 33);

    // Resizing the editor resizes the web view to the same bounds.
    editor->setSize (1000, 620);
    EXPECT_EQ (editor->getWebView()->getBounds(), juce::Rectangle<int> (0, 0, 1000, 620));
}

TEST_F (EditorFixture, DoesNotNavigateWhileNotShowing)
{
    // The editor is on no screen, so a hierarchy change must not navigate: the URL stays empty and
    // the view process id stays 0.
    editor->parentHierarchyChanged();
    EXPECT_FALSE (editor->hasNavigatedToPage());
    EXPECT_TRUE (editor->getWebView()->getCurrentUrl().isEmpty());
    EXPECT_EQ (editor->getWebView()->getViewProcessId(), 0);
}

TEST_F (EditorFixture, TimerSendsBothEventsOnlyWhereThePageCanSeeThem)
{
    auto& view = *editor->getWebView();
    // The attached transport takes over the view's output, so the timer's events are captured even
    // though the page could not receive them.
    EXPECT_FALSE (view.canEmitEvents());   // not showing: nothing goes anywhere

    std::vector<std::pair<juce::String, juce::String>> sent;
    view.attachTransport ([&sent] (const juce::String& id, const juce::String& json) { sent.emplace_back (id, json); });

    // One tick sends exactly two events, activeNotes first and then wavetableModPos.
    editor->timerCallback();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].first, "activeNotes");
    // The activeNotes payload is a JSON string whose content is the array text, so the page must
    // parse it twice; with nothing sounding it is the quoted "[]".
    EXPECT_EQ (sent[0].second, "\"[]\"");   // a string that holds the JSON text
    EXPECT_EQ (sent[1].first, "wavetableModPos");
    // Parsing and reprinting normalises the payload; at rest both positions are 0.5.
    EXPECT_EQ (juce::JSON::fromString (sent[1].second).toString(), "{\"posA\":0.5000,\"posB\":0.5000}");
}

TEST_F (EditorFixture, TheTimerCarriesTheSoundingNotes)
{
    std::vector<juce::String> notes;
    editor->getWebView()->attachTransport ([&notes] (const juce::String& id, const juce::String& json)
    {
        // Only notes events are kept, and parsing the payload once yields the inner array text.
        if (id == "activeNotes")
            notes.push_back (juce::JSON::fromString (json).toString());
    });

    // One block with a note-on for key 60 at velocity 100 at sample 0 leaves at least one sounding
    // layer for the next tick.
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    editor->timerCallback();
    ASSERT_EQ (notes.size(), 1u);
    // The second parse turns the inner text into the array of layers.
    const auto parsed = juce::JSON::fromString (notes[0]);
    ASSERT_TRUE (parsed.isArray()) << notes[0];
    ASSERT_GT (parsed.size(), 0);
    EXPECT_TRUE (parsed[0].hasProperty ("midi"));
    EXPECT_TRUE (parsed[0].hasProperty ("gain"));
}

//==============================================================================
float flatBy (float hz, double cents)   { return (float) (hz * std::pow (2.0, -cents / 1200.0)); }

TEST (LiveNoteEvents, ActiveNotesTextsHaveTheReferenceForm)
{
    // Each case pairs a list of ActiveNote values (key, frequency, gain) with the exact text
    // expected.
    struct Case { std::vector<ActiveNote> notes; const char* text; };

    // Key 60 under A = 442 Hz gives 262.81 Hz, which is 1200·log2(442/440) ≈ 7.85 cents, printed
    // as 7.9, above equal temperament at A = 440.
    const auto a442 = (float) (442.0 * std::pow (2.0, (60 - 69) / 12.0));

    // Frequencies get two decimals, cents one and gain three, with pc = midi % 12 and oct = midi /
    // 12 − 1. For example, key 64 gives pc 4 and oct 4, key 0 gives oct −1, and key 127 gives pc 7
    // and oct 9. A 0.04 cent flat note rounds to "-0.0" with its sign kept, and duplicate keys
    // stay as separate entries in order.
    const Case cases[] = {
        { {}, "[]" },
        { { { 64, 327.03f, 0.42f } }, R"([{"midi":64,"pc":4,"oct":4,"hz":327.03,"cents":-13.7,"gain":0.420}])" },
        { { { 69, 440.0f, 1.0f } }, R"([{"midi":69,"pc":9,"oct":4,"hz":440.00,"cents":0.0,"gain":1.000}])" },
        { { { 69, flatBy (440.0f, 0.04), 0.5f } }, R"([{"midi":69,"pc":9,"oct":4,"hz":439.99,"cents":-0.0,"gain":0.500}])" },
        { { { 60, a442, 1.0f } }, R"([{"midi":60,"pc":0,"oct":4,"hz":262.81,"cents":7.9,"gain":1.000}])" },
        { { { 0, 8.175799f, 0.02f }, { 127, 12543.854f, 0.02f } },
          R"([{"midi":0,"pc":0,"oct":-1,"hz":8.18,"cents":0.0,"gain":0.020},{"midi":127,"pc":7,"oct":9,"hz":12543.85,"cents":-0.0,"gain":0.020}])" },
        { { { 60, 261.63f, 1.0f }, { 60, 261.63f, 0.25f } },
          R"([{"midi":60,"pc":0,"oct":4,"hz":261.63,"cents":0.0,"gain":1.000},{"midi":60,"pc":0,"oct":4,"hz":261.63,"cents":0.0,"gain":0.250}])" },
        // A layer without a usable frequency still gives valid JSON.
        { { { 60, 0.0f, 1.0f }, { 61, std::nanf (""), 1.0f }, { 62, -5.0f, 1.0f }, { 63, INFINITY, 1.0f } },
          R"([{"midi":60,"pc":0,"oct":4,"hz":null,"cents":null,"gain":1.000},)"
          R"({"midi":61,"pc":1,"oct":4,"hz":null,"cents":null,"gain":1.000},)"
          R"({"midi":62,"pc":2,"oct":4,"hz":null,"cents":null,"gain":1.000},)"
          R"({"midi":63,"pc":3,"oct":4,"hz":null,"cents":null,"gain":1.000}])" },
    };

    for (const auto& c : cases)
    {
        // Each text must match byte for byte and also parse as JSON, since fromString returns void
        // on failure.
        const auto text = makeActiveNotesText (c.notes);
        EXPECT_EQ (text, c.text);
        EXPECT_FALSE (juce::JSON::fromString (text).isVoid()) << text;
    }
}

TEST (LiveNoteEvents, PositionsHaveFourDecimals)
{
    // Rounding is to four places: 0.12345 gives 0.1235, and a NaN position is written as null.
    EXPECT_EQ (makeWavetablePositionsText (0.5f, 0.25f), R"({"posA":0.5000,"posB":0.2500})");
    EXPECT_EQ (makeWavetablePositionsText (0.0f, 1.0f), R"({"posA":0.0000,"posB":1.0000})");
    EXPECT_EQ (makeWavetablePositionsText (0.12345f, std::nanf ("")), R"({"posA":0.1235,"posB":null})");
}

} // namespace
} // namespace tessavine

namespace tessavine
{
// The view's test probe exists only where a test tool asked for it: the plug-in reads no
// environment variable of its own.
TEST (EditorDiagnostics, ExistOnlyWhenATestToolSetsTheirFile)
{
    // The temporary file supplies an existing path for both the environment variable and
    // setDiagnosticsFile.
    juce::TemporaryFile log;
    // Each call builds a fresh view, so each check sees the diagnostics setting current at that
    // moment.
    const auto hasProbe = []
    {
        web::WebBrowserComponent view (web::WebBrowserComponent::Options{});
        // The probe is looked for in the initialisation JSON the bridge would hand the page.
        return view.attachTransport ({}).getInitialisationDataJson().contains ("__diagnostics_ping");
    };

    ::setenv ("TESSAVINE_WEBVIEW_DIAGNOSTICS", log.getFile().getFullPathName().toRawUTF8(), 1);
    // The environment variable alone does not enable the probe.
    EXPECT_FALSE (hasProbe());
    ::unsetenv ("TESSAVINE_WEBVIEW_DIAGNOSTICS");

    web::setDiagnosticsFile (log.getFile());
    EXPECT_TRUE (hasProbe());
    // An empty File switches the probe off again, so later tests start without it.
    web::setDiagnosticsFile ({});
    EXPECT_FALSE (hasProbe());
}
} // namespace tessavine
