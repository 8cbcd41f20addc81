#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>

// Files for the tests of the preset and state readers; juce_core alone, so that the tests of
// common/ build in the core-only tree too.
namespace tessavine::test
{
/**
    Points HOME at a fresh folder for the lifetime of the object, so that the preset
    folder lies inside it. The folder "outside" next to the home holds files that no
    preset operation may touch.
*/
class TemporaryHome
{
public:
    TemporaryHome()
    {
        const char* previous = std::getenv ("HOME");
        hadHome = previous != nullptr;
        previousHome = previous != nullptr ? previous : "";

        // CTest runs test processes side by side: a name of its own for every sandbox.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tessavine-presets-" + juce::Uuid().toDashedString());
        home = root.getChildFile ("home");
        outside = root.getChildFile ("outside");
        home.createDirectory();
        outside.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (hadHome)
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");

        root.deleteRecursively (false);
    }

    juce::File root, home, outside;

private:
    bool hadHome = false;
    juce::String previousHome;
};

/** Every file and folder below a folder, with its size and modification time: a
    snapshot to compare before and after operations that must leave it alone. */
inline std::map<juce::String, juce::String> snapshotTree (const juce::File& folder)
{
    std::map<juce::String, juce::String> result;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                            juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        result[file.getRelativePathFrom (folder)] = juce::String (file.getSize()) + "/"
                                                  + juce::String (file.getLastModificationTime().toMilliseconds())
                                                  + "/" + file.loadFileAsString().substring (0, 64);
    }

    return result;
}

/** A minimal valid preset file text with the given root tag and attributes text. */
inline juce::String presetText (const juce::String& rootAttributes, const juce::String& rootTag = "TessavinePreset")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + rootTag + " " + rootAttributes
         + ">\r\n  <Parameters>\r\n    <PARAM id=\"voiceCount\" value=\"9.0\"/>\r\n  </Parameters>\r\n</" + rootTag + ">\r\n";
}
} // namespace tessavine::test
