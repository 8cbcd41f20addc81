#pragma once

#include "presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace tessavine
{
/** One entry of the preset list. */
struct PresetInfo
{
    /** The preset's name as the list shows it. */
    juce::String name;

    /** Its category text ("User" for a user file that carries none). */
    juce::String category;

    /** True for an entry of the factory table, false for a user preset file. */
    bool isFactory = false;
};

/**
    The instrument's named sounds: the factory presets and the user preset files.

    User presets are XML files directly inside getPresetsDirectory(), saved as
    "<name>.xml"; a file copied under another file name keeps the name it carries,
    and is listed, loaded, renamed and deleted under that name. Loading and saving go
    through the owner's own state path:
    a preset becomes a state block handed to setStateInformation(), and a save wraps
    the state that getStateInformation() produces. So a preset is applied exactly
    as a host restore is.

    Preset names never leave the preset folder: a name that is empty, "." or "..",
    contains a path separator, or would otherwise not name a file directly inside
    the folder is refused as a file name by every operation (the operation answers
    false and changes nothing) unless a file in the folder is listed under it. Preset files are read only when they are regular files of at
    most 1 MiB, and parsed without DTDs or external entities.

    Every operation answers with a success flag or a value and never throws. The
    manager takes no lock: call it from the message thread.
*/
class PresetManager
{
public:
    /** Creates the manager for its owner and creates the preset folder if it is missing.
        The owner is used only once it is fully constructed, by the operations below. */
    explicit PresetManager (juce::AudioProcessor& owner);

    //==============================================================================
    /** The folder of the user preset files: "Vaskerel/Tessavine/Presets" in the
        user's application-data folder. Worked out afresh on every call. */
    static juce::File getPresetsDirectory();

    /** The file of a user preset: "<name>.xml" inside the preset folder, or an empty
        File when the name is refused (see the class description). */
    juce::File getPresetFile (const juce::String& name) const;

    /** The factory presets in table order, then every readable user preset file whose
        root is "TessavinePreset" and whose name is not a factory preset's name, in the
        order the directory search yields them.

        A user file's name is its root's "name" attribute when it has one, otherwise its
        file name. What each file yields is remembered until the file changes, so that a
        list of a large folder costs a directory search rather than a parse of every file.
    */
    std::vector<PresetInfo> getPresetList() const;

    /** The six category texts, beginning with "All". */
    juce::StringArray getCategories() const;

    //==============================================================================
    /** Loads a factory preset (isFactory true) or the user preset listed under that name.
        Returns true when a "Parameters" state was handed to the owner; the name then
        becomes the current preset name.

        A listed user name is found in the file it was listed from, which is not the file
        "<name>.xml" when the file's "name" attribute differs from its file name. With two
        files listed under one name, "<name>.xml" goes first, then the first listed. A name
        that no file is listed under is looked for as "<name>.xml" alone.
    */
    bool loadPreset (const juce::String& name, bool isFactory);

    /** Writes the current state as the user preset file of that name, replacing a file
        of the same name. Refused for a factory preset's name, since the list would hide
        the file. Returns true when the file was written; the name then becomes current. */
    bool savePreset (const juce::String& name, const juce::String& category);

    /** Gives a user preset a new name: writes its file (found as loadPreset finds it) as
        "<new name>.xml" with the "name" attribute changed, then deletes the old file.
        Refused when the new name is a factory preset's name or a file of that name exists. */
    bool renamePreset (const juce::String& oldName, const juce::String& newName);

    /** Deletes the file of the user preset of that name, found as loadPreset finds it.
        When it was the current preset, the current name becomes empty. */
    bool deletePreset (const juce::String& name);

    /** Loads the list entry after the current preset, wrapping at the end; an entry that
        cannot be loaded is stepped over to the next one that can. A current name that is
        not in the list counts as entry 0. Returns false only when no entry loads. */
    bool loadNextPreset();

    /** Loads the list entry before the current preset, wrapping at the start, as
        loadNextPreset() does in the other direction. */
    bool loadPreviousPreset();

    /** The name of the preset last loaded or saved; "Init" in a new instance. Not part
        of the plug-in state. */
    const juce::String& getCurrentPresetName() const noexcept   { return currentPresetName; }

    /** The index of the first entry with exactly this name, or 0 when there is none. */
    static int indexOfPreset (const juce::String& name, const std::vector<PresetInfo>& list);

private:
    /** One entry of the list with where it came from. */
    struct ListEntry
    {
        PresetInfo info;
        juce::File file;        ///< the user preset file; none for a factory entry
        bool loadable = true;   ///< false for a user file that holds no "Parameters" state
    };

    /** What tells a changed file from the one parsed before: its identity, size and times. */
    struct FileStamp
    {
        juce::uint64 device = 0, inode = 0;
        juce::int64 size = 0, modified = 0, changed = 0;   ///< times in nanoseconds

        bool operator== (const FileStamp& other) const noexcept
        {
            return device == other.device && inode == other.inode && size == other.size
                && modified == other.modified && changed == other.changed;
        }
    };

    /** What one user file yielded when it was last parsed. */
    struct ParsedFile
    {
        FileStamp stamp;        ///< the file when it was parsed
        juce::File file;
        bool listed = false;
        PresetInfo info;
        bool loadable = false;
    };

    std::vector<ListEntry> getListEntries() const;
    juce::File findUserPresetFile (const juce::String& name) const;
    juce::String buildFactoryPresetState (const FactoryPreset& preset) const;
    bool loadUserPresetFile (const juce::File& file, const juce::String& name);
    bool applyState (const juce::XmlElement& state, const juce::String& name);
    bool stepPreset (int direction);

    juce::AudioProcessor& processor;
    juce::String currentPresetName { "Init" };

    // The user file the current preset came from, so that a step starts from the right
    // one of several entries of the same name; none for a factory preset.
    juce::File currentPresetFile;

    // The user files of the last list, by file name; stale entries are replaced on sight.
    mutable std::unordered_map<std::string, ParsedFile> parsedFiles;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace tessavine
