// The documentation page of a real engine, and one look at it in headless Chromium: a
// screenshot for a person to inspect, and the browser's own DOM to show that a hostile
// scale name stays text.

#include "tuning/TuningDocument.h"
#include "tuning/TuningEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

using namespace tessavine;

namespace
{
juce::File findOnPath (const juce::StringArray& names)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");

    for (auto& dir : juce::StringArray::fromTokens (path, ":", {}))
        for (auto& name : names)
            if (auto candidate = juce::File (dir).getChildFile (name); dir.startsWithChar ('/') && candidate.existsAsFile())
                return candidate;

    return {};
}

/** Where the test leaves its page and screenshot: test-output/tuning-document beside the
    test executable, inside the build tree. */
juce::File outputFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getSiblingFile ("test-output/tuning-document");
    folder.createDirectory();
    return folder;
}

/** Runs headless Chromium on a local page with the given extra arguments and returns what
    it printed. A safety limit ends a browser that hangs; no result depends on timing. */
juce::String runChromium (const juce::File& chromium, const juce::File& page, const juce::StringArray& extraArgs)
{
    const auto profile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("tessavine-chromium-profile-" + juce::Uuid().toString());
    profile.createDirectory();

    juce::StringArray args { "timeout", "120", chromium.getFullPathName(),
                             "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                             "--disable-component-update", "--disable-sync", "--no-first-run",
                             "--user-data-dir=" + profile.getFullPathName() };
    args.addArray (extraArgs);
    args.add (juce::URL (page).toString (false));

    juce::ChildProcess process;
    juce::String output;

    if (process.start (args, juce::ChildProcess::wantStdOut))
        output = process.readAllProcessOutput();

    profile.deleteRecursively();
    return output;
}

juce::int64 pngDimension (const juce::MemoryBlock& png, int offset)
{
    auto* bytes = static_cast<const uint8_t*> (png.getData());
    return ((juce::int64) bytes[offset] << 24) | (bytes[offset + 1] << 16) | (bytes[offset + 2] << 8) | bytes[offset + 3];
}
} // namespace

//==============================================================================
TEST (TuningDocumentOfEngine, DefaultAndJustScales)
{
    TuningEngine engine;
    auto page = createTuningDocument (engine, "Tessavine");

    EXPECT_TRUE (page.contains ("<title>12-TET Standard - Tuning Documentation</title>"));
    EXPECT_TRUE (page.contains ("Notes</span><span class=\"metadata-value\">12</span>"));
    EXPECT_TRUE (page.contains ("<td class=\"ratio\">2^(11/12)</td><td class=\"deviation pure\">0.00</td>"));
    EXPECT_TRUE (page.contains (">12 notes</text>"));
    EXPECT_FALSE (page.contains ("Octave Stretch"));

    // Dated now, in the page's own format.
    const auto date = page.fromFirstOccurrenceOf ("</strong> on ", false, false).upToFirstOccurrenceOf ("</p>", false, false);
    EXPECT_EQ (date.length(), 16) << date;
    EXPECT_TRUE (date.containsOnly ("0123456789-: ")) << date;

    engine.setTemperament (defaultTemperamentIndex);
    engine.setMasterTune (432.0);
    engine.setOctaveStretch (1.01f);
    page = createTuningDocument (engine, "Tessavine");

    EXPECT_TRUE (page.contains ("<h1>Just Intonation</h1>"));
    EXPECT_TRUE (page.contains ("Reference (A4)</span><span class=\"metadata-value\">432.0 Hz</span>"));
    EXPECT_TRUE (page.contains ("Octave Stretch</span><span class=\"metadata-value\">1.010</span>"));
    EXPECT_TRUE (page.contains ("<tr><td class=\"degree\">6</td><td class=\"cents\">582.51</td><td class=\"ratio\">7/5</td><td class=\"deviation flat\">-17.49</td></tr>"));
    EXPECT_TRUE (page.contains ("<tr><td class=\"degree\">11</td><td class=\"cents\">1088.27</td><td class=\"ratio\">15/8</td><td class=\"deviation flat\">-11.73</td></tr>"));
}

TEST (TuningDocumentOfEngine, RendersInHeadlessChromium)
{
    const auto chromium = findOnPath ({ "chromium", "chromium-browser" });

    if (chromium == juce::File())
        GTEST_SKIP() << "chromium is not installed, so the page was not opened in a browser "
                        "(the HTML itself is checked by the other tests; apt-get install chromium)";

    if (findOnPath ({ "timeout" }) == juce::File())
        GTEST_SKIP() << "coreutils' timeout is missing, so chromium is not started";

    const auto folder = outputFolder();

    // A screenshot of the just scale, for a person to look at.
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);
    const auto page = folder.getChildFile ("just-intonation.html");
    ASSERT_TRUE (page.replaceWithText (createTuningDocument (engine, "Tessavine")));

    const auto screenshot = folder.getChildFile ("just-intonation.png");
    screenshot.deleteFile();
    runChromium (chromium, page, { "--screenshot=" + screenshot.getFullPathName(), "--window-size=1000,1400", "--hide-scrollbars" });

    juce::MemoryBlock png;
    ASSERT_TRUE (screenshot.loadFileAsData (png)) << "chromium wrote no screenshot";
    ASSERT_GT (png.getSize(), 24u);
    EXPECT_EQ (std::memcmp (png.getData(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ (pngDimension (png, 16), 1000);
    EXPECT_EQ (pngDimension (png, 20), 1400);
    EXPECT_GT (png.getSize(), 40000u) << "the screenshot looks empty";   // a blank page compresses to a few kB

    std::cout << "[ screenshot ] " << screenshot.getFullPathName() << std::endl;
    RecordProperty ("screenshot", screenshot.getFullPathName().toStdString());

    // The browser's DOM of a page whose scale name is markup: the name stays text.
    engine.setScale ({ 0, 700, 1200 }, "<script>document.title='owned'</script><img src=x onerror=alert(1)>");
    const auto hostile = folder.getChildFile ("hostile-name.html");
    ASSERT_TRUE (hostile.replaceWithText (createTuningDocument (engine, "Tessavine")));

    const auto dom = runChromium (chromium, hostile, { "--dump-dom" });
    ASSERT_TRUE (dom.contains ("<div class=\"container\">")) << "chromium printed no DOM:\n" << dom;
    EXPECT_FALSE (dom.contains ("<script"));
    EXPECT_FALSE (dom.contains ("<img"));
    EXPECT_TRUE (dom.contains ("<h1>&lt;script&gt;document.title='owned'&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;</h1>")) << dom;
    EXPECT_TRUE (dom.contains ("<td class=\"degree\">1</td><td class=\"cents\">700.00</td><td class=\"ratio\">2^(7/12)</td>"));
}
