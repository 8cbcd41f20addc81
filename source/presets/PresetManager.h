#pragma once

#include "presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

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

    User presets are XML files named "<name>.xml" directly inside
    getPresetsDirectory(). Loading and saving go through the owner's own state path:
    a preset becomes a state block handed to setStateInformation(), and a save wraps
    the state that getStateInformation() produces. So a preset is applied exactly
    as a host restore is.

    Preset names never leave the preset folder: a name that is empty, "." or "..",
    contains a path separator, or would otherwise not name a file directly inside
    the folder is refused by every operation (the operation answers false and
    changes nothing). Preset files are read only when they are regular files of at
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
        order the directory search yields them. */
    std::vector<PresetInfo> getPresetList() const;

    /** The six category texts, beginning with "All". */
    juce::StringArray getCategories() const;

    //==============================================================================
    /** Loads a factory preset (isFactory true) or a user preset file of that name.
        Returns true when a "Parameters" state was handed to the owner; the name then
        becomes the current preset name. */
    bool loadPreset (const juce::String& name, bool isFactory);

    /** Writes the current state as the user preset file of that name, replacing a file
        of the same name. Refused for a factory preset's name, since the list would hide
        the file. Returns true when the file was written; the name then becomes current. */
    bool savePreset (const juce::String& name, const juce::String& category);

    /** Gives a user preset file a new name: writes it under the new name with the "name"
        attribute changed, then deletes the old file. Refused when the new name is a
        factory preset's name or a file of that name exists. */
    bool renamePreset (const juce::String& oldName, const juce::String& newName);

    /** Deletes the user preset file of that name. When it was the current preset, the
        current name becomes empty. */
    bool deletePreset (const juce::String& name);

    /** Loads the list entry after the current preset, wrapping at the end. A current
        name that is not in the list counts as entry 0. */
    bool loadNextPreset();

    /** Loads the list entry before the current preset, wrapping at the start. A current
        name that is not in the list counts as entry 0. */
    bool loadPreviousPreset();

    /** The name of the preset last loaded or saved; "Init" in a new instance. Not part
        of the plug-in state. */
    const juce::String& getCurrentPresetName() const noexcept   { return currentPresetName; }

    /** The index of the first entry with exactly this name, or 0 when there is none. */
    static int indexOfPreset (const juce::String& name, const std::vector<PresetInfo>& list);

private:
    juce::String buildFactoryPresetState (const FactoryPreset& preset) const;
    bool applyState (const juce::XmlElement& state, const juce::String& name);
    bool loadPresetAt (int index, const std::vector<PresetInfo>& list);

    juce::AudioProcessor& processor;
    juce::String currentPresetName { "Init" };

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
