/*
 * Runs PresetManager against a fake processor that records each restored state and counts
 * restores, inside a temporary home whose whole tree can be snapshotted. Tests build user files by
 * hand or through savePreset, then check getPresetList, which puts the twelve factory entries
 * first in table order and user entries after them. Load, save, rename, delete and the
 * next/previous walk are all checked against that list. The fixture's member order matters,
 * because the manager creates its folder when it is constructed. Many cases feed malformed,
 * oversized or special files and path-like names, then check that nothing outside the folder
 * changed and that no restore took place.
 */
#include "presets/PresetManager.h"
#include "common/SafeXmlReader.h"
#include "PresetTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace tessavine;

namespace
{
using tessavine::test::FakeStateProcessor;
using tessavine::test::presetText;
using tessavine::test::TemporaryHome;

// Gives the factory names in table order, for comparing the head of a list that may carry user
// entries after it.
std::vector<juce::String> factoryNames()
{
    std::vector<juce::String> names;

    for (const auto& preset : getFactoryPresets())
        names.push_back (preset.name);

    return names;
}

// yyyymmddThhmmss.mmm followed by Z or a signed hhmm offset.
bool isBasicIsoDate (const juce::String& text)
{
    const juce::String digits ("0123456789");
    // The lengths must match exactly. A '9' in the pattern accepts any digit, and every other
    // pattern character must appear literally.
    auto isPattern = [&] (const juce::String& s, const char* pattern)
    {
        if (s.length() != (int) std::strlen (pattern))
            return false;

        for (int i = 0; i < s.length(); ++i)
            if (pattern[i] == '9' ? ! digits.containsChar (s[i]) : s[i] != (juce::juce_wchar) pattern[i])
                return false;

        return true;
    };

    // The first 19 characters hold the date, the 'T', the time and the milliseconds after a dot.
    // Whatever follows is the zone offset, so a comma in place of the dot fails the time pattern.
    const auto time = text.substring (0, 19);
    const auto offset = text.substring (19);
    // Turning '-' into '+' lets one pattern accept both signs of a four-digit offset. A lone "Z"
    // is the only other accepted ending.
    return isPattern (time, "99999999T999999.999")
        && (offset == "Z" || isPattern (offset.replaceCharacter ('-', '+'), "+9999"));
}

// Members in this order: the home exists before the manager creates its folder.
class PresetManagerTest : public ::testing::Test
{
protected:
    // Declared first, so it is built before the manager and destroyed after it. The preset folder
    // therefore lands inside the sandbox home.
    TemporaryHome sandbox;
    FakeStateProcessor processor;
    // Built last. Its constructor creates the preset folder, which the first test checks.
    PresetManager manager { processor };

    // The folder comes from a static call and depends only on the home folder, not on any manager
    // instance.
    juce::File folder() const   { return PresetManager::getPresetsDirectory(); }

    // Writes UTF-8 text with no byte-order mark and with line endings left as given, so
    // hand-written malformed files reach the manager byte for byte.
    juce::File writeUserFile (const juce::String& fileName, const juce::String& text) const
    {
        const auto file = folder().getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    // Relies on the factory entries coming first in the list. Dropping exactly the table's size
    // leaves only the user entries.
    std::vector<PresetInfo> userEntries() const
    {
        auto list = manager.getPresetList();
        list.erase (list.begin(), list.begin() + (std::ptrdiff_t) getFactoryPresets().size());
        return list;
    }
};

//==============================================================================
TEST_F (PresetManagerTest, ConstructionCreatesTheFolderInTheApplicationDataFolder)
{
    EXPECT_EQ (folder(), sandbox.home.getChildFile (".config/Vaskerel/Tessavine/Presets"));
    EXPECT_TRUE (folder().isDirectory());
    // Before anything is loaded, the current name already reads "Init".
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");
}

TEST_F (PresetManagerTest, AFreshFolderListsTheTwelveFactoryPresetsInTableOrder)
{
    const auto list = manager.getPresetList();
    ASSERT_EQ (list.size(), (size_t) 12);

    const char* expected[][2] = {
        { "Init", "Classic Pads" }, { "Deep Space", "Ambient" }, { "Film Score", "Cinematic" },
        { "Ancient Drone", "Drones" }, { "Pythagorean Fifths", "Classic Pads" }, { "Glass Bells", "Classic Pads" },
        { "Microtonal Explorer", "Experimental" }, { "Crystal Cave", "Ambient" }, { "Cinematic Tension", "Cinematic" },
        { "Sacred Geometry", "Drones" }, { "Warm Analog", "Classic Pads" }, { "Whisper Texture", "Experimental" },
    };

    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].name, expected[i][0]);
        EXPECT_EQ (list[i].category, expected[i][1]);
        EXPECT_TRUE (list[i].isFactory);
    }

    // With no user files, the categories are "All" followed by the factory categories in
    // alphabetical order.
    EXPECT_EQ (manager.getCategories(), juce::StringArray ({ "All", "Ambient", "Cinematic", "Classic Pads", "Drones", "Experimental" }));
}

TEST_F (PresetManagerTest, SaveWritesThePresetFileFormat)
{
    // Moving one value off its default makes the saved child distinguishable from a default state
    // when it is compared below.
    processor.setValue ("voiceCount", 7.0f);
    ASSERT_TRUE (manager.savePreset ("My Pad", "Any text & more"));
    EXPECT_EQ (manager.getCurrentPresetName(), "My Pad");

    const auto file = folder().getChildFile ("My Pad.xml");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    // Pins the exact first bytes: the XML declaration, one blank line, then the root element with
    // "name" as its first attribute.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TessavinePreset name=\"My Pad\""));
    EXPECT_TRUE (text.endsWith ("</TessavinePreset>\r\n"));
    // Once every CR LF pair is removed, no lone CR or LF may remain, so no line has another
    // ending.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends with CR LF";
    EXPECT_TRUE (text.contains ("\r\n  <Parameters>\r\n    <PARAM ")) << "two spaces per level";

    const auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    // The root carries exactly four attributes, in this fixed order.
    ASSERT_EQ (root->getNumAttributes(), 4);
    const char* attributeOrder[] = { "name", "category", "version", "date" };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (root->getAttributeName (i), attributeOrder[i]);

    EXPECT_EQ (root->getStringAttribute ("category"), "Any text & more");
    EXPECT_EQ (root->getStringAttribute ("version"), "2.7.0");

    const auto date = root->getStringAttribute ("date");
    EXPECT_TRUE (isBasicIsoDate (date)) << date;
    // Checks the checker itself: a comma before the milliseconds must not pass.
    EXPECT_FALSE (isBasicIsoDate ("20240521T143005,123+0200"));
    // The date must parse back through fromISO8601 and lie within 600 seconds of now, so it is the
    // time of the save.
    EXPECT_LT (std::abs ((juce::Time::fromISO8601 (date) - juce::Time::getCurrentTime()).inSeconds()), 600.0) << date;

    // The root holds one child, and that child must match the processor's own state, ignoring
    // whitespace.
    ASSERT_EQ (root->getNumChildElements(), 1);
    juce::MemoryBlock stateBlock;
    processor.getStateInformation (stateBlock);
    const auto state = juce::AudioProcessor::getXmlFromBinary (stateBlock.getData(), (int) stateBlock.getSize());
    EXPECT_TRUE (root->getFirstChildElement()->isEquivalentTo (state.get(), false));

    const auto users = userEntries();
    ASSERT_EQ (users.size(), (size_t) 1);
    EXPECT_EQ (users[0].name, "My Pad");
    EXPECT_EQ (users[0].category, "Any text & more");
    EXPECT_FALSE (users[0].isFactory);
}

TEST_F (PresetManagerTest, SaveRefusesEmptyAndFactoryNamesAndOverwritesItsOwn)
{
    // The empty name and the exact factory names are refused, and nothing is written for them.
    for (const auto* name : { "", "Init", "Deep Space", "Whisper Texture" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (manager.savePreset (name, "User"));
    }

    // Counting files and directories together also catches stray temporary files left by a refused
    // save.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");

    // Letter case makes a different name: listed beside the factory entry.
    EXPECT_TRUE (manager.savePreset ("deep space", "A"));
    // A second save under the same name overwrites the file. The single entry shows the later
    // category "B".
    EXPECT_TRUE (manager.savePreset ("deep space", "B"));
    const auto users = userEntries();
    ASSERT_EQ (users.size(), (size_t) 1);
    EXPECT_EQ (users[0].category, "B");
}

TEST_F (PresetManagerTest, SaveFailsWhenTheFolderIsGone)
{
    // The folder is removed after construction, and the save does not create it again. The current
    // name and the twelve-entry list stay as they were.
    folder().deleteRecursively();
    EXPECT_FALSE (manager.savePreset ("Pad", "User"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");
    EXPECT_EQ (manager.getPresetList().size(), (size_t) 12);
}

//==============================================================================
TEST_F (PresetManagerTest, TheListReadsOnlyWellFormedPresetFiles)
{
    // The secret file lies outside the preset folder. The entity file and the symbolic link below
    // both point at it, and no entry may carry its name.
    const auto secret = sandbox.outside.getChildFile ("secret.xml");
    secret.replaceWithText (presetText ("name=\"Secret\""));

    // With no "name" attribute, the entry takes its file name "Pad" and the default category
    // "User".
    writeUserFile ("Pad.xml", presetText (""));
    // An empty "name" attribute is kept as an empty name, and the entry is listed as "".
    writeUserFile ("EmptyName.xml", presetText ("name=\"\""));
    writeUserFile ("Named.xml", presetText ("name=\"Other\" category=\"Drones\""));
    // A root tag that differs from the expected tag only in letter case is not listed, so the root
    // tag is matched exactly.
    writeUserFile ("Case.xml", presetText ("name=\"Case\"", "tessavinepreset"));
    writeUserFile ("Foreign.xml", presetText ("name=\"Foreign\"", "Preset"));
    writeUserFile ("Broken.xml", "<TessavinePreset name=\"Broken\"><Parameters>");
    // A user file claiming an exact factory name is left out of the list. The lower-case variant
    // on the next line is kept.
    writeUserFile ("Factory.xml", presetText ("name=\"Deep Space\""));
    writeUserFile ("FactoryCase.xml", presetText ("name=\"deep space\""));
    // Two files with the same name both appear, so the list holds one entry per file rather than
    // one per name.
    writeUserFile ("Twin1.xml", presetText ("name=\"Twin\""));
    writeUserFile ("Twin2.xml", presetText ("name=\"Twin\""));
    writeUserFile ("Other.txt", presetText ("name=\"Text\""));
    // None of the three files below is listed: the one using an external entity, the one with a
    // self-referencing entity, and the one with 200000 unclosed nested elements.
    writeUserFile ("Entity.xml", "<?xml version=\"1.0\"?><!DOCTYPE TessavinePreset [<!ENTITY s SYSTEM \""
                                     + secret.getFullPathName() + "\">]><TessavinePreset name=\"&s;\"/>");
    writeUserFile ("Laughs.xml", "<!DOCTYPE TessavinePreset [<!ENTITY a \"&a;&a;\">]><TessavinePreset name=\"&a;\"/>");
    writeUserFile ("Deep.xml", "<TessavinePreset name=\"Deep\">" + juce::String::repeatedString ("<a>", 200000));

    // A valid file padded to exactly the limit is read; one byte more is passed over.
    const auto padded = [] (const juce::String& name, size_t size)
    {
        auto text = presetText ("name=\"" + name + "\"");
        // Each space is one UTF-8 byte, so the file's size is exactly the given size. The limit is
        // 1 << 20 = 1048576 bytes, and Huge is one byte more.
        return text + juce::String::repeatedString (" ", (int) (size - (size_t) text.getNumBytesAsUTF8()));
    };
    writeUserFile ("AtLimit.xml", padded ("AtLimit", 1 << 20));
    writeUserFile ("Huge.xml", padded ("Huge", (1 << 20) + 1));

    // A directory, a FIFO and a symbolic link all carry an .xml name, and none of them appears in
    // the list.
    folder().getChildFile ("Dir.xml").createDirectory();
    ASSERT_EQ (::mkfifo (folder().getChildFile ("Fifo.xml").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink (secret.getFullPathName().toRawUTF8(), folder().getChildFile ("Link.xml").getFullPathName().toRawUTF8()), 0);

    const auto list = manager.getPresetList();
    // GE rather than EQ, so a wrong user count still lets the factory head be compared.
    ASSERT_GE (list.size(), (size_t) 12);

    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (list[i].name, factoryNames()[i]);

    std::vector<std::pair<juce::String, juce::String>> users;

    for (const auto& entry : userEntries())
    {
        EXPECT_FALSE (entry.isFactory);
        users.emplace_back (entry.name, entry.category);
    }

    // The order among user entries is not asserted here. Sorting the pairs puts the empty name
    // first.
    std::sort (users.begin(), users.end());
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "", "User" }, { "AtLimit", "User" }, { "Other", "Drones" }, { "Pad", "User" },
        { "Twin", "User" }, { "Twin", "User" }, { "deep space", "User" },
    };
    // Seven entries come from Pad, EmptyName, Named, the two twins, AtLimit and FactoryCase. Every
    // other file is passed over.
    EXPECT_EQ (users, expected);
}

// " x0="1" x1="1" ...": built in one stream, since juce::String grows by exactly what is appended.
juce::String attributes (int count)
{
    // For example, a count of 3 gives x0, x1 and x2, each set to "1", each preceded by a space.
    juce::MemoryOutputStream text;

    for (int i = 0; i < count; ++i)
        text << " x" << i << "=\"1\"";

    return text.toString();
}

TEST_F (PresetManagerTest, FilesWithThousandsOfAttributesOnOneElementAreRefused)
{
    // Fifty thousand attributes lie far beyond the reader's per-element bound.
    const auto crowd = attributes (50000);

    writeUserFile ("CrowdedRoot.xml", presetText ("name=\"CrowdedRoot\"" + crowd));
    // Here the crowd sits on the state element while the root is ordinary. The file is refused all
    // the same, so the bound applies to every element.
    writeUserFile ("CrowdedState.xml", "<TessavinePreset name=\"CrowdedState\"><Parameters" + crowd
                                           + "><PARAM id=\"voiceCount\" value=\"9.0\"/></Parameters></TessavinePreset>");

    // Neither file is listed, and below neither can be loaded or renamed.
    EXPECT_TRUE (userEntries().empty());

    for (auto* name : { "CrowdedRoot", "CrowdedState" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (manager.loadPreset (name, false));
        EXPECT_FALSE (manager.renamePreset (name, juce::String (name) + "2"));
    }

    // A restore count of zero shows that no refused file ever reached the processor.
    EXPECT_EQ (processor.restoreCount, 0);
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");

    // A root at the bound without a "name" keeps its name: one more attribute would make
    // the renamed file unreadable.
    const auto full = attributes (SafeXmlReader::maxAttributesPerElement);

    // The root has exactly the bound's number of attributes and no "name". It lists under its file
    // name and loads, but a rename would add "name" as one attribute too many, so the rename fails
    // and the file stays.
    writeUserFile ("Full.xml", presetText (full));
    ASSERT_EQ (userEntries().size(), (size_t) 1);
    EXPECT_TRUE (manager.loadPreset ("Full", false));
    EXPECT_FALSE (manager.renamePreset ("Full", "Fuller"));
    EXPECT_EQ (userEntries().size(), (size_t) 1);
}

TEST_F (PresetManagerTest, AMissingFolderLeavesTheFactoryEntries)
{
    // A missing folder gives a plain factory list, with no error.
    folder().deleteRecursively();
    EXPECT_EQ (manager.getPresetList().size(), (size_t) 12);
}

//==============================================================================
TEST_F (PresetManagerTest, LoadingAUserPresetRestoresItsState)
{
    // Two states that differ in voiceCount, so the value after a load shows which file was read.
    processor.setValue ("voiceCount", 9.0f);
    ASSERT_TRUE (manager.savePreset ("Nine", "User"));
    processor.setValue ("voiceCount", 3.0f);
    ASSERT_TRUE (manager.savePreset ("Three", "User"));

    EXPECT_TRUE (manager.loadPreset ("Nine", false));
    EXPECT_EQ (processor.value ("voiceCount"), 9.0f);
    EXPECT_EQ (manager.getCurrentPresetName(), "Nine");

    // A factory name with the user flag looks only for a user file.
    EXPECT_FALSE (manager.loadPreset ("Deep Space", false));
    // A user name with the factory flag looks only in the table.
    EXPECT_FALSE (manager.loadPreset ("Three", true));
    EXPECT_EQ (manager.getCurrentPresetName(), "Nine");
    EXPECT_EQ (processor.value ("voiceCount"), 9.0f);
}

TEST_F (PresetManagerTest, LoadingRefusesFilesWithoutAParameterState)
{
    struct Case { const char* fileName; juce::String text; };
    // In each case the state cannot be found. The root has no child, the child has a foreign tag,
    // the document is unclosed, or the entity refers to itself.
    const Case cases[] = {
        { "NoChild.xml", "<TessavinePreset name=\"NoChild\"/>" },
        { "ForeignState.xml", "<TessavinePreset name=\"ForeignState\"><Something><PARAM id=\"voiceCount\" value=\"11\"/></Something></TessavinePreset>" },
        { "Broken.xml", "<TessavinePreset name=\"Broken\"><Parameters>" },
        { "Laughs.xml", "<!DOCTYPE R [<!ENTITY a \"&a;\">]><TessavinePreset><Parameters a=\"&a;\"/></TessavinePreset>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        writeUserFile (c.fileName, c.text);
        // The load uses the file name without its extension, which here is also the name
        // attribute.
        const auto name = juce::File (c.fileName).getFileNameWithoutExtension();
        EXPECT_FALSE (manager.loadPreset (name, false));
    }

    EXPECT_FALSE (manager.loadPreset ("Missing", false));
    // A directory with a preset's name is refused like a missing file.
    folder().getChildFile ("Folder.xml").createDirectory();
    EXPECT_FALSE (manager.loadPreset ("Folder", false));

    // None of the failed loads touched the processor or the current name.
    EXPECT_EQ (processor.restoreCount, 0);
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");

    // A root of any tag, name or version loads as long as its first child is the state;
    // the state's tag is matched without regard to letter case, as the restore does.
    writeUserFile ("AnyRoot.xml", "<Whatever version=\"9\"><parameters><PARAM id=\"voiceCount\" value=\"11\"/></parameters></Whatever>");
    // The root's tag and attributes are not checked on load. Only the first child matters, and its
    // lower-case tag is accepted.
    EXPECT_TRUE (manager.loadPreset ("AnyRoot", false));
    EXPECT_EQ (processor.value ("voiceCount"), 11.0f);
    EXPECT_EQ (manager.getCurrentPresetName(), "AnyRoot");
}

// A preset file listed under the given name whose state sets "voiceCount" to the value.
juce::String presetWithVoices (const juce::String& name, int voices)
{
    // For example, ("B", 3) gives a file listed as "B" whose state sets voiceCount to 3, whatever
    // the file is called.
    return "<TessavinePreset name=\"" + name + "\"><Parameters><PARAM id=\"voiceCount\" value=\""
         + juce::String (voices) + "\"/></Parameters></TessavinePreset>";
}

// A copied and renamed preset keeps its "name": the list shows that name, and every
// operation on the listed name must reach the file it was listed from.
TEST_F (PresetManagerTest, AListedUserPresetIsFoundInTheFileItWasListedFrom)
{
    writeUserFile ("File.xml", presetWithVoices ("Shown", 9));
    writeUserFile ("A.xml", presetWithVoices ("B", 3));          // listed as B ...
    writeUserFile ("B.xml", presetWithVoices ("Other", 4));      // ... while B.xml is listed as Other
    writeUserFile ("Twin.xml", presetWithVoices ("Twin", 5));    // two files listed as Twin:
    writeUserFile ("Copy.xml", presetWithVoices ("Twin", 6));    // the file of that name goes first
    writeUserFile ("Plain.xml", "<Whatever><Parameters><PARAM id=\"voiceCount\" value=\"7\"/></Parameters></Whatever>");
    // Five entries, one for each TessavinePreset root. Plain.xml, with its foreign root, is not
    // listed.
    ASSERT_EQ (userEntries().size(), (size_t) 5);

    const struct { const char* name; float voices; } loads[] {
        { "Shown", 9.0f }, { "B", 3.0f }, { "Other", 4.0f }, { "Twin", 5.0f },
        { "Plain", 7.0f },   // not listed: found by its file name, as before
    };

    for (const auto& load : loads)
    {
        SCOPED_TRACE (load.name);
        processor.setValue ("voiceCount", 2.0f);
        // The value is reset to 2 before each load, so the value read afterwards must have come
        // from the named file.
        ASSERT_TRUE (manager.loadPreset (load.name, false));
        EXPECT_EQ (processor.value ("voiceCount"), load.voices);
        EXPECT_EQ (manager.getCurrentPresetName(), load.name);
    }

    // A name no file is listed under is still looked for as its file, as before.
    processor.setValue ("voiceCount", 2.0f);
    // "File" is no listed name, since File.xml is listed as "Shown". It still loads through the
    // file name, giving 9.
    EXPECT_TRUE (manager.loadPreset ("File", false));
    EXPECT_EQ (processor.value ("voiceCount"), 9.0f);

    // Rename writes "<new name>.xml" and removes the file the name was listed from.
    ASSERT_TRUE (manager.renamePreset ("B", "Renamed"));
    EXPECT_FALSE (folder().getChildFile ("A.xml").exists());
    // B.xml, listed as "Other", is left alone, although the renamed preset used to be listed as
    // "B".
    EXPECT_TRUE (folder().getChildFile ("B.xml").existsAsFile());
    EXPECT_EQ (juce::parseXML (folder().getChildFile ("Renamed.xml"))->getStringAttribute ("name"), "Renamed");

    // Each delete removes the file its name was listed from. The first "Twin" goes to Twin.xml,
    // the second to Copy.xml, and a third finds nothing.
    ASSERT_TRUE (manager.deletePreset ("Shown"));
    EXPECT_FALSE (folder().getChildFile ("File.xml").exists());
    ASSERT_TRUE (manager.deletePreset ("Other"));
    EXPECT_FALSE (folder().getChildFile ("B.xml").exists());
    ASSERT_TRUE (manager.deletePreset ("Twin"));
    EXPECT_FALSE (folder().getChildFile ("Twin.xml").exists());
    ASSERT_TRUE (manager.deletePreset ("Twin"));
    EXPECT_FALSE (folder().getChildFile ("Copy.xml").exists());
    EXPECT_FALSE (manager.deletePreset ("Twin"));

    std::vector<juce::String> names;

    for (const auto& entry : userEntries())
        names.push_back (entry.name);

    // Only the renamed preset remains among the user entries.
    EXPECT_EQ (names, std::vector<juce::String> { "Renamed" });
}

// A hostile folder: entries that cannot be loaded and entries that share a name.
TEST_F (PresetManagerTest, NextAndPreviousStepOverEntriesThatCannotBeLoaded)
{
    // Six user files make 12 + 6 = 18 entries. Empty, Foreign and AlsoEmpty cannot be loaded, so
    // 12 factory entries plus Shown and the two twins give 15 loadable entries.
    writeUserFile ("Empty.xml", "<TessavinePreset name=\"Empty\"/>");
    writeUserFile ("Foreign.xml", "<TessavinePreset name=\"Foreign\"><Something/></TessavinePreset>");
    writeUserFile ("Copied.xml", presetWithVoices ("Shown", 3));
    writeUserFile ("Twin1.xml", presetWithVoices ("Twin", 4));
    writeUserFile ("Twin2.xml", presetWithVoices ("Twin", 5));
    writeUserFile ("AlsoEmpty.xml", "<TessavinePreset name=\"AlsoEmpty\"/>");

    const auto list = manager.getPresetList();
    ASSERT_EQ (list.size(), (size_t) 18);

    // The loadable entries in list order, starting after "Init" and coming round to it.
    std::vector<juce::String> loadable;

    // Indices 1 through 18 taken modulo 18 start the walk at entry 1 and end it at entry 0,
    // "Init", where the walk begins.
    for (size_t i = 1; i <= list.size(); ++i)
        if (const auto& entry = list[i % list.size()]; entry.isFactory || entry.name == "Shown" || entry.name == "Twin")
            loadable.push_back (entry.name);

    ASSERT_EQ (loadable.size(), (size_t) 15);

    for (const auto direction : { 1, -1 })
    {
        SCOPED_TRACE (direction);
        // Both directions start from "Init", so 15 steps visit every loadable entry once and
        // return to it.
        ASSERT_TRUE (manager.loadPreset ("Init", true));
        std::vector<juce::String> visited;
        std::vector<float> twinVoices;

        for (size_t step = 0; step < loadable.size(); ++step)
        {
            processor.setValue ("voiceCount", 2.0f);
            ASSERT_TRUE (direction > 0 ? manager.loadNextPreset() : manager.loadPreviousPreset());
            visited.push_back (manager.getCurrentPresetName());

            // The twins share a name, but each step must restore its own file. Sorted, the values
            // must be 4 and 5.
            if (visited.back() == "Twin")
                twinVoices.push_back (processor.value ("voiceCount"));

            if (visited.back() == "Shown")
            {
                EXPECT_EQ (processor.value ("voiceCount"), 3.0f);
            }
        }

        // Every loadable entry once, in list order, ending back at "Init"; each twin with its own state.
        auto expected = loadable;

        // Walking backwards, everything but the last element is reversed, so "Init" stays last.
        // For example, entries 0 through 13 turn around and entry 14 stays where it is.
        if (direction < 0)
            std::reverse (expected.begin(), expected.end() - 1);

        EXPECT_EQ (visited, expected);
        std::sort (twinVoices.begin(), twinVoices.end());
        EXPECT_EQ (twinVoices, (std::vector<float> { 4.0f, 5.0f }));
    }
}

// The list remembers what each file yielded: a file changed in place, added or removed
// must show at once.
TEST_F (PresetManagerTest, TheListFollowsChangedFilesAtOnce)
{
    // "AAAA" with 3 and "BBBB" with 4 give texts of equal length, so the rewrite below keeps the
    // byte size.
    const auto file = writeUserFile ("Edited.xml", presetWithVoices ("AAAA", 3));
    ASSERT_EQ (userEntries().size(), (size_t) 1);
    EXPECT_EQ (userEntries()[0].name, "AAAA");

    // Same inode, same size, within the same second.
    {
        // The stream opens the existing file at its end. Seeking to 0 overwrites it in place, and
        // the equal length leaves no old bytes behind.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.writeText (presetWithVoices ("BBBB", 4), false, false, nullptr);
    }

    ASSERT_EQ (userEntries().size(), (size_t) 1);
    EXPECT_EQ (userEntries()[0].name, "BBBB");
    ASSERT_TRUE (manager.loadPreset ("BBBB", false));
    EXPECT_EQ (processor.value ("voiceCount"), 4.0f);

    // An added file and a removed file must both show in the very next list.
    writeUserFile ("Added.xml", presetWithVoices ("Added", 5));
    EXPECT_EQ (userEntries().size(), (size_t) 2);
    ASSERT_TRUE (file.deleteFile());
    ASSERT_EQ (userEntries().size(), (size_t) 1);
    EXPECT_EQ (userEntries()[0].name, "Added");
}

//==============================================================================
TEST_F (PresetManagerTest, AFactoryStateSetsTheListedParametersAndTheTemperament)
{
    // Two of these values are ones the preset sets, and one it does not list. The temperament 3
    // must become 8.
    processor.setValue ("delayBypass", 1.0f);
    processor.setValue ("complexity", 0.2f);
    processor.setValue ("tuning_temperamentPreset", 3.0f);

    ASSERT_TRUE (manager.loadPreset ("Deep Space", true));
    EXPECT_EQ (manager.getCurrentPresetName(), "Deep Space");
    // lastRestoredState holds the XML the manager handed to the restore, so the factory state
    // itself can be inspected.
    ASSERT_NE (processor.lastRestoredState, nullptr);

    EXPECT_EQ (processor.value ("voiceCount"), 8.0f);
    EXPECT_FLOAT_EQ (processor.value ("complexity"), 0.7f);
    EXPECT_EQ (processor.value ("filterCutoff"), 3500.0f);
    EXPECT_EQ (processor.value ("delayBypass"), 1.0f) << "not listed by the preset";
    EXPECT_EQ (processor.value ("tuning_temperamentPreset"), 8.0f);

    // The live state carries "intervals" and "enabledIntervals" of the current scale:
    // the factory state must not, or the restore would install them over the preset's.
    const auto* tuning = processor.lastRestoredState->getChildByName ("tuningEngine");
    ASSERT_NE (tuning, nullptr);
    EXPECT_FALSE (tuning->hasAttribute ("intervals"));
    EXPECT_FALSE (tuning->hasAttribute ("enabledIntervals"));
    // The tuning child carries only the preset index, the scale name and tonic 0.
    EXPECT_EQ (tuning->getIntAttribute ("preset", -1), 8);
    EXPECT_EQ (tuning->getStringAttribute ("scaleName"), "Just Intonation");
    EXPECT_EQ (tuning->getIntAttribute ("tonic", -1), 0);

    ASSERT_TRUE (manager.loadPreset ("Pythagorean Fifths", true));
    EXPECT_EQ (processor.value ("tuning_temperamentPreset"), 1.0f);
    EXPECT_EQ (processor.lastRestoredState->getChildByName ("tuningEngine")->getStringAttribute ("scaleName"), "Pythagorean");

    // An unknown name and a factory name in the wrong letter case are both refused, and the
    // current name stays.
    EXPECT_FALSE (manager.loadPreset ("No Such Preset", true));
    EXPECT_FALSE (manager.loadPreset ("deep space", true));
    EXPECT_EQ (manager.getCurrentPresetName(), "Pythagorean Fifths");
}

TEST_F (PresetManagerTest, InitChangesNoParameterButTheTemperament)
{
    // Init lists no values, so both values stay as they are and only the temperament moves to 8.
    processor.setValue ("voiceCount", 11.0f);
    processor.setValue ("filterCutoff", 440.0f);
    processor.setValue ("tuning_temperamentPreset", 1.0f);

    ASSERT_TRUE (manager.loadPreset ("Init", true));
    EXPECT_EQ (processor.value ("voiceCount"), 11.0f);
    EXPECT_EQ (processor.value ("filterCutoff"), 440.0f);
    EXPECT_EQ (processor.value ("tuning_temperamentPreset"), 8.0f);
}

//==============================================================================
TEST_F (PresetManagerTest, RenameMovesTheFileAndFollowsTheCurrentName)
{
    ASSERT_TRUE (manager.savePreset ("Old", "Drones"));
    ASSERT_TRUE (manager.savePreset ("Taken", "User"));
    // Loading "Old" makes it the current name, which the rename must then follow.
    ASSERT_TRUE (manager.loadPreset ("Old", false));
    const auto before = juce::parseXML (folder().getChildFile ("Old.xml"));

    struct Case { const char* oldName; const char* newName; };
    // Refused cases: an empty target, the same name, a missing source, a target already taken,
    // factory targets, and names with path separators on either side.
    const Case refused[] = {
        { "Old", "" }, { "Old", "Old" }, { "Missing", "Fresh" }, { "Old", "Taken" },
        { "Old", "Deep Space" }, { "Old", "Init" }, { "Old", "../Fresh" }, { "../Old", "Fresh" },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (juce::String (c.oldName) + " -> " + c.newName);
        EXPECT_FALSE (manager.renamePreset (c.oldName, c.newName));
    }

    // After the refusals, the file and the current name are untouched.
    EXPECT_TRUE (folder().getChildFile ("Old.xml").existsAsFile());
    EXPECT_EQ (manager.getCurrentPresetName(), "Old");

    ASSERT_TRUE (manager.renamePreset ("Old", "New"));
    EXPECT_FALSE (folder().getChildFile ("Old.xml").exists());
    EXPECT_EQ (manager.getCurrentPresetName(), "New");

    const auto after = juce::parseXML (folder().getChildFile ("New.xml"));
    ASSERT_NE (after, nullptr);
    // "name" stays the first attribute. Only its value differs from the old file, and everything
    // else is kept.
    EXPECT_EQ (after->getAttributeName (0), "name");
    EXPECT_EQ (after->getStringAttribute ("name"), "New");
    before->setAttribute ("name", "New");
    EXPECT_TRUE (after->isEquivalentTo (before.get(), false)) << "everything else is kept";

    // Renaming another preset leaves the current name alone.
    ASSERT_TRUE (manager.renamePreset ("Taken", "Free"));
    EXPECT_EQ (manager.getCurrentPresetName(), "New");
}

TEST_F (PresetManagerTest, CurrentNameThroughDeleteNextAndPrevious)
{
    ASSERT_TRUE (manager.savePreset ("Mine", "User"));
    // Saving makes "Mine" current. It is the last of 13 entries.
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");              // entry 12 of 13

    ASSERT_TRUE (manager.loadNextPreset());
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");              // wraps to entry 0
    ASSERT_TRUE (manager.loadPreviousPreset());
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");

    // Factory entries have no file, so deleting one fails.
    EXPECT_FALSE (manager.deletePreset ("Deep Space"));              // no file
    EXPECT_FALSE (manager.deletePreset (""));
    // Deleting the current preset clears the current name.
    ASSERT_TRUE (manager.deletePreset ("Mine"));
    EXPECT_EQ (manager.getCurrentPresetName(), "");
    EXPECT_FALSE (manager.deletePreset ("Mine"));

    ASSERT_TRUE (manager.loadNextPreset());                          // absent name counts as entry 0
    EXPECT_EQ (manager.getCurrentPresetName(), "Deep Space");
    ASSERT_TRUE (manager.loadPreviousPreset());
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");
    // From entry 0, the previous step wraps to entry 11, since the list is back to twelve entries.
    ASSERT_TRUE (manager.loadPreviousPreset());
    EXPECT_EQ (manager.getCurrentPresetName(), "Whisper Texture");

    // A listed user file that cannot be loaded is stepped over, in both directions.
    writeUserFile ("Empty.xml", "<TessavinePreset name=\"Empty\"/>");
    ASSERT_TRUE (manager.loadNextPreset());
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");
    ASSERT_TRUE (manager.loadPreviousPreset());
    EXPECT_EQ (manager.getCurrentPresetName(), "Whisper Texture");

    EXPECT_EQ (PresetManager::indexOfPreset ("Whisper Texture", manager.getPresetList()), 11);
    // An unknown name gives index 0, the same as "Init", which is why the walk above treats an
    // absent name as entry 0.
    EXPECT_EQ (PresetManager::indexOfPreset ("nobody", manager.getPresetList()), 0);
}

//==============================================================================
// Names from outside (the page passes them unchecked) must never reach a file that is
// not directly inside the preset folder.
TEST_F (PresetManagerTest, HostileNamesNeverReachOutsideTheFolder)
{
    // One copy of the file lies outside the sandbox home and one inside the home. "Valid" gives
    // the renames below an existing source.
    const auto victim = sandbox.outside.getChildFile ("victim.xml");
    victim.replaceWithText (presetText ("name=\"victim\""));
    sandbox.home.getChildFile ("victim.xml").replaceWithText (presetText ("name=\"victim\""));
    ASSERT_TRUE (manager.savePreset ("Valid", "User"));

    // The working directory moves into the sandbox, so a name resolved against it would leave a
    // file the snapshot sees.
    const auto workingFolder = sandbox.root.getChildFile ("cwd");
    workingFolder.createDirectory();
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    workingFolder.setAsCurrentWorkingDirectory();

    // The whole sandbox is snapshotted, so any file created, changed or removed by a refused name
    // shows in the comparison below.
    const auto before = tessavine::test::snapshotTree (sandbox.root);

    // Empty and dot names, both kinds of separator, absolute paths, home-folder tilde forms, and
    // drive and network forms.
    const juce::String refused[] = {
        "", ".", "..", "/", "\\", "../victim", "../../victim", "..\\victim", "../../../../outside/victim",
        "..\\..\\..\\..\\outside\\victim", victim.getFullPathName().dropLastCharacters (4), "/tmp/tessavine-evil",
        "~", "~/victim", "~victim", "~root", "~/.config/Vaskerel/Tessavine/Presets/Valid", "a/b", "a\\b",
        "./Valid", "Valid/.", "Valid/", "sub/../Valid", "C:\\evil", "\\\\server\\share\\evil",
    };

    for (const auto& name : refused)
    {
        SCOPED_TRACE (name.quoted().toStdString());
        // A refused name gives a default juce::File, and every operation below must fail on it as
        // well.
        EXPECT_EQ (manager.getPresetFile (name), juce::File());
        EXPECT_FALSE (manager.savePreset (name, "User"));
        EXPECT_FALSE (manager.loadPreset (name, false));
        EXPECT_FALSE (manager.deletePreset (name));
        EXPECT_FALSE (manager.renamePreset ("Valid", name));
        EXPECT_FALSE (manager.renamePreset (name, "Fresh"));
    }

    EXPECT_EQ (tessavine::test::snapshotTree (sandbox.root), before);
    EXPECT_EQ (processor.restoreCount, 0);
    // The refused names left no restore and no change of the current name.
    EXPECT_EQ (manager.getCurrentPresetName(), "Valid");

    // Odd but harmless names stay inside the folder under exactly their own name.
    const juce::String accepted[] = { "tab\there", "line\nbreak", "bell\x07", " spaced ", "...", "..x", "x..", "a~b", "\xc3\xa9t\xc3\xa9", "<&\">" };

    for (const auto& name : accepted)
    {
        SCOPED_TRACE (name.quoted().toStdString());
        const auto file = manager.getPresetFile (name);
        ASSERT_NE (file, juce::File());
        EXPECT_EQ (file.getParentDirectory(), folder());
        // The file name is exactly the preset name plus ".xml", with no escaping.
        EXPECT_EQ (file.getFileName(), name + ".xml");

        ASSERT_TRUE (manager.savePreset (name, "User"));
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (manager.loadPreset (name, false));
        EXPECT_TRUE (manager.deletePreset (name));
        EXPECT_FALSE (file.exists());
    }

    // The previous working directory is restored before the check, so later tests in the process
    // are not affected.
    previousWorkingFolder.setAsCurrentWorkingDirectory();
    EXPECT_EQ (workingFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (victim.existsAsFile());
}

TEST_F (PresetManagerTest, FileNamesAreReadAsTheSystemGivesThemAndWrittenAsUtf8Only)
{
    // Decodes the bytes between the two pointers as UTF-8, so invalid sequences reach the manager
    // as whatever juce::String makes of them.
    const auto fromBytes = [] (const char* bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
    };
    // Creates the file through fopen, with raw bytes as the name, so the file name is not first
    // converted through juce::String.
    const auto writeRaw = [this] (const char* fileName, const juce::String& text)
    {
        const auto path = folder().getFullPathName().toStdString() + "/" + fileName;
        const auto bytes = text.toStdString();
        auto* file = std::fopen (path.c_str(), "wb");
        ASSERT_NE (file, nullptr);
        std::fwrite (bytes.data(), 1, bytes.size(), file);
        std::fclose (file);
    };

    // An encoded surrogate, a Latin-1 letter, a cut sequence: no file is written under such a name.
    ASSERT_TRUE (manager.savePreset ("Valid", "User"));
    const auto before = tessavine::test::snapshotTree (sandbox.root);

    for (const auto* bytes : { "\xed\xa0\x80 pad", "caf\xe9", "cut \xf0\x9f\x8e" })
    {
        const auto name = fromBytes (bytes);
        // Such a name gives no file, and both the save and the rename fail on it.
        EXPECT_EQ (manager.getPresetFile (name), juce::File()) << bytes;
        EXPECT_FALSE (manager.savePreset (name, "User")) << bytes;
        EXPECT_FALSE (manager.renamePreset ("Valid", name)) << bytes;
    }

    // The sandbox is unchanged. Deleting "Valid" next leaves only the two raw-named files below.
    EXPECT_EQ (tessavine::test::snapshotTree (sandbox.root), before);
    EXPECT_TRUE (manager.deletePreset ("Valid"));

    // A file named in Latin-1 by an older system lists under its letters and loads; UTF-8 names as they are.
    writeRaw ("caf\xe9.xml", presetText (""));
    writeRaw ("\xf0\x9f\x8e\xb9 pad.xml", presetText (""));

    // The order between the two is not asserted, so the names are sorted before comparing.
    auto names = userEntries();
    std::vector<juce::String> listed;
    for (auto& entry : names)
        listed.push_back (entry.name);
    std::sort (listed.begin(), listed.end());

    const auto cafe = "caf" + juce::String::charToString (0xe9);
    ASSERT_EQ (listed, (std::vector<juce::String> { cafe, juce::String::charToString (0x1f3b9) + " pad" }));
    // The entry loads by its listed name, although the name's bytes on disk are not UTF-8.
    EXPECT_TRUE (manager.loadPreset (cafe, false));
    EXPECT_EQ (manager.getCurrentPresetName(), cafe);

    // Renaming writes the new name as UTF-8 and removes the old file.
    ASSERT_TRUE (manager.renamePreset (cafe, "Caf" + juce::String::charToString (0xe9)));
    // The new file exists under the name's UTF-8 bytes, and the raw-named old file is gone.
    EXPECT_TRUE (folder().getChildFile (fromBytes ("Caf\xc3\xa9.xml")).existsAsFile());
    EXPECT_FALSE (folder().getChildFile (fromBytes ("caf\xe9.xml")).exists());
}
} // namespace
