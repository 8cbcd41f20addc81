// The five dialog natives end to end through JUCE's file chooser, with a stub zenity as the
// dialog: picks and cancels, Scala loads that keep or reset the enabled degrees, CR LF files,
// targets that cannot be written, a second dialog while one is open, and the host's working
// directory.

#include "NativeTestRig.h"

#include <gtest/gtest.h>

namespace tessavine::test
{
namespace
{
// Each test gets a stub dialog, a rig hosting the processor and its natives, and a fresh "files"
// folder under the rig's home root.
class FileDialogTest : public ::testing::Test
{
protected:
    StubZenity dialog;
    NativeRig rig;
    juce::File folder;

    void SetUp() override
    {
        folder = rig.home.root.getChildFile ("files");
        folder.createDirectory();
    }

    /** Calls a dialog native with the stub answering the given path or "cancel", and waits. */
    juce::var choose (const char* native, const juce::String& answer, int expectedAnswers = 1)
    {
        // The answer is set before the native starts. A count of 0 straight after start shows the
        // native answers only when the dialog closes, and the wait then expects the given number
        // of answers.
        dialog.answer (answer);
        const auto record = rig.start (native, {});
        EXPECT_EQ (record->count, 0) << native << " answered before its dialog closed";
        NativeRig::waitForAnswer (*record);
        EXPECT_EQ (record->count, expectedAnswers) << native;
        return record->value;
    }

    juce::String enabled()  { return rig.call ("getEnabledIntervals").toString(); }

    juce::File writeScala (const juce::String& fileName, int notes)
    {
        // Writes a Scala file with a name comment, the description "Test scale of N", the count,
        // and N equal steps in cents. For example, with 7 notes the steps are 171.429, 342.857 and
        // so on up to 1200.000.
        juce::String text ("! " + fileName + "\nTest scale of " + juce::String (notes) + "\n " + juce::String (notes) + "\n!\n");
        for (int i = 1; i <= notes; ++i)
            text << " " << juce::String (1200.0 * i / notes, 3) << "\n";

        auto file = folder.getChildFile (fileName);
        // The file is written with plain LF line ends and no Unicode header.
        file.replaceWithText (text, false, false, "\n");
        return file;
    }
};

TEST_F (FileDialogTest, DialogsOpenWithTheirTitlesPatternsAndNames)
{
    struct Case { const char* native; const char* title; const char* filter; const char* fileName; bool save; };
    // Lists each native's dialog title, file filter, default file name (load dialogs have none)
    // and whether it is a save dialog.
    const Case cases[] = {
        { "loadScalaFile", "Load Scala File", "*.scl", nullptr, false },
        { "saveScalaFile", "Save Scala File", "*.scl", "scale.scl", true },
        { "loadKBMFile", "Load Keyboard Mapping", "*.kbm", nullptr, false },
        { "saveKBMFile", "Save Keyboard Mapping", "*.kbm", "mapping.kbm", true },
        { "exportTuningHTML", "Export Tuning Documentation", "*.html", "tuning-export.html", true },
    };

    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

    for (auto& c : cases)
    {
        // A cancelled loadScalaFile answers void, while every other native answers false.
        const auto answer = choose (c.native, "cancel");
        EXPECT_EQ (answer, std::strcmp (c.native, "loadScalaFile") == 0 ? juce::var() : juce::var (false)) << c.native;
        // Opening a dialog must leave the host's working directory unchanged.
        EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingDirectory) << c.native;

        // The stub's recorded command line shows how the chooser was opened; no dialog asks to
        // confirm overwriting, since saves replace silently.
        const auto call = dialog.lastCall();
        EXPECT_TRUE (call.contains ("--file-selection")) << c.native;
        EXPECT_TRUE (call.contains (juce::String ("--title=") + c.title)) << c.native;
        EXPECT_TRUE (call.contains (juce::String ("--file-filter=") + c.filter)) << c.native;
        EXPECT_EQ (call.contains ("--save"), c.save) << c.native;
        EXPECT_FALSE (call.contains ("--confirm-overwrite")) << c.native;
        if (c.fileName != nullptr)
        {
            EXPECT_TRUE (call.contains (juce::String ("--filename=") + c.fileName)) << c.native;
        }
    }

    // Nothing was written by the cancelled saves.
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                   .findChildFiles (juce::File::findFiles, true).size(), 0);
}

TEST_F (FileDialogTest, ScalaLoadsKeepOrResetTheEnabledDegrees)
{
    // Degree index 3 is disabled first. A 12-degree load keeps that flag, but the 7-degree load
    // below resets every flag to true.
    rig.call ("setIntervalEnabled", "[3, false]");
    const auto twelve = writeScala ("twelve.scl", 12);

    // A successful load answers the scale's description line.
    EXPECT_EQ (choose ("loadScalaFile", twelve.getFullPathName()), juce::var ("Test scale of 12"));
    EXPECT_EQ (enabled(), "[true,true,true,false,true,true,true,true,true,true,true,true]");
    EXPECT_EQ (rig.call ("getTemperamentPreset"), juce::var (10));

    const auto seven = writeScala ("seven.scl", 7);
    EXPECT_EQ (choose ("loadScalaFile", seven.getFullPathName()), juce::var ("Test scale of 7"));
    EXPECT_EQ (enabled(), "[true,true,true,true,true,true,true]");

    // A folder, a missing file and a file the reader refuses are all "no value"; nothing changes.
    const auto bad = folder.getChildFile ("bad.scl");
    bad.replaceWithText ("not a scale\nat all\n");
    // The intervals are kept so the failed loads below can be shown to change nothing.
    const auto intervals = rig.call ("getTuningIntervals");

    for (auto& path : { folder.getFullPathName(), folder.getChildFile ("missing.scl").getFullPathName(), bad.getFullPathName() })
        EXPECT_TRUE (choose ("loadScalaFile", path).isVoid()) << path;

    EXPECT_EQ (rig.call ("getTuningIntervals"), intervals);
    EXPECT_EQ (rig.call ("getTuningName"), juce::var ("Test scale of 7"));
}

TEST_F (FileDialogTest, KeyboardMappings)
{
    const auto mapping = juce::File (TESSAVINE_TESTS_DIR).getChildFile ("data/scala/mapping-whitekeys-c261.kbm");
    ASSERT_TRUE (mapping.existsAsFile());

    rig.call ("setIntervalEnabled", "[3, false]");
    const auto before = enabled();

    // A mapping load answers true and turns mapping on without touching the enabled degrees.
    EXPECT_EQ (choose ("loadKBMFile", mapping.getFullPathName()), juce::var (true));
    EXPECT_TRUE (rig.processor->getTuning().getEngine().getKeyboardMapping().mappingEnabled);
    EXPECT_EQ (enabled(), before);

    // Cancel, a folder and a malformed mapping all answer false.
    EXPECT_EQ (choose ("loadKBMFile", "cancel"), juce::var (false));
    EXPECT_EQ (choose ("loadKBMFile", folder.getFullPathName()), juce::var (false));

    const auto bad = folder.getChildFile ("bad.kbm");
    bad.replaceWithText ("x\ny\n");
    EXPECT_EQ (choose ("loadKBMFile", bad.getFullPathName()), juce::var (false));
}

TEST_F (FileDialogTest, SavesWriteCrLfAndReplaceWithoutAsking)
{
    auto& engine = rig.processor->getTuning().getEngine();

    // Scala and mapping saves are compared with the engine's own text; the HTML export has no
    // reference, so only its content is spot-checked.
    struct Case { const char* native; const char* fileName; juce::String expected; };
    const Case cases[] = {
        { "saveScalaFile", "out.scl", engine.createSclText() },
        { "saveKBMFile", "out.kbm", engine.createKbmText() },
        { "exportTuningHTML", "out.html", {} },
    };

    for (auto& c : cases)
    {
        const auto target = folder.getChildFile (c.fileName);
        // Old content is written first to prove the save replaces the file rather than appending
        // to it.
        target.replaceWithText ("old content that must go\n");

        EXPECT_EQ (choose (c.native, target.getFullPathName()), juce::var (true)) << c.native;

        juce::MemoryBlock bytes;
        target.loadFileAsData (bytes);
        const auto written = bytes.toString();
        EXPECT_FALSE (written.contains ("old content")) << c.native;
        EXPECT_TRUE (written.contains ("\r\n")) << c.native;
        // Once every CR LF is removed, no bare LF may remain, so every line ends in CR LF.
        EXPECT_FALSE (written.replace ("\r\n", "").containsChar ('\n')) << c.native;

        if (c.expected.isNotEmpty())
        {
            // The reference is normalised to LF and then to CR LF, so it compares equal whichever
            // ending the engine produced.
            EXPECT_EQ (written, c.expected.replace ("\r\n", "\n").replace ("\n", "\r\n")) << c.native;
        }
        else
        {
            EXPECT_TRUE (written.contains ("Tessavine")) << c.native;
        }

        // Nothing but the target is left in the folder: the temporary file is gone.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1);
        // The target is removed so the next case's count of exactly one file holds.
        target.deleteFile();
    }
}

TEST_F (FileDialogTest, ATargetThatCannotBeWrittenAnswersFalseAndStaysWhole)
{
    // A folder chosen as the file, and a file in a folder that does not exist.
    for (auto* native : { "saveScalaFile", "saveKBMFile", "exportTuningHTML" })
    {
        const auto sub = folder.getChildFile ("a-folder");
        // The folder holds a file so the test can show a save neither replaces nor empties it.
        sub.getChildFile ("inside.txt").create();

        EXPECT_EQ (choose (native, sub.getFullPathName()), juce::var (false)) << native;
        EXPECT_TRUE (sub.isDirectory());
        EXPECT_TRUE (sub.getChildFile ("inside.txt").existsAsFile());

        EXPECT_EQ (choose (native, folder.getChildFile ("missing/x.scl").getFullPathName()), juce::var (false)) << native;
        // A save into a missing folder must not create that folder.
        EXPECT_FALSE (folder.getChildFile ("missing").exists());
    }

    // A read-only file (root may write anything, so only for other users).
    if (::geteuid() != 0)
    {
        const auto target = folder.getChildFile ("locked.scl");
        target.replaceWithText ("keep me\n");
        // The read-only flag is cleared again afterwards so the file can be removed with the
        // folder.
        target.setReadOnly (true);

        EXPECT_EQ (choose ("saveScalaFile", target.getFullPathName()), juce::var (false));
        EXPECT_EQ (target.loadFileAsString(), "keep me\n");
        target.setReadOnly (false);
    }
}

TEST_F (FileDialogTest, ASecondDialogWhileOneIsOpenIsDeclined)
{
    const auto seven = writeScala ("seven.scl", 7);
    dialog.answer (seven.getFullPathName());
    // hold keeps the stub's dialog open until release, leaving the first chooser pending.
    dialog.hold();

    const auto first = rig.start ("loadScalaFile", {});
    // Pumping messages gives the first dialog time to open.
    tessavine::test::pumpMessagesFor (300);
    EXPECT_EQ (first->count, 0);
    const auto openChooser = rig.fileChooser;

    for (auto* native : { "saveScalaFile", "loadKBMFile", "saveKBMFile", "exportTuningHTML", "loadScalaFile" })
    {
        // While a chooser is open, every other call is answered at once, exactly once (void for
        // loadScalaFile, false otherwise), and the open chooser is not replaced.
        const auto second = rig.start (native, {});
        EXPECT_EQ (second->count, 1) << native;
        EXPECT_EQ (second->value, std::strcmp (native, "loadScalaFile") == 0 ? juce::var() : juce::var (false));
    }

    EXPECT_EQ (rig.fileChooser, openChooser);
    EXPECT_EQ (first->count, 0);

    // Releasing the stub lets the first dialog finish with its prepared answer.
    dialog.release();
    NativeRig::waitForAnswer (*first);
    EXPECT_EQ (first->count, 1);
    EXPECT_EQ (first->value, juce::var ("Test scale of 7"));

    // Closed: the next dialog opens normally.
    EXPECT_EQ (choose ("saveKBMFile", "cancel"), juce::var (false));
}

TEST_F (FileDialogTest, ClosingTheEditorWithADialogOpenAnswersItOnce)
{
    dialog.hold();
    const auto pending = rig.start ("saveScalaFile", {});
    tessavine::test::pumpMessagesFor (200);
    EXPECT_EQ (pending->count, 0);

    // Destroying the chooser answers the pending native once with false, and the later release
    // must not answer it a second time.
    rig.fileChooser.reset();    // what the editor's destructor does first
    EXPECT_EQ (pending->count, 1);
    EXPECT_EQ (pending->value, juce::var (false));

    dialog.release();
    tessavine::test::pumpMessagesFor (300);
    EXPECT_EQ (pending->count, 1);
}

} // namespace
} // namespace tessavine::test
