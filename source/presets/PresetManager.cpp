#include "presets/PresetManager.h"

#include "common/ExternalInput.h"
#include "common/SafeXmlReader.h"
#include "common/Parameters.h"

#include <cstring>

#if ! JUCE_WINDOWS
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/stat.h>
#endif

namespace tessavine
{
namespace
{
const juce::Identifier parametersType { "Parameters" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier tuningType { "tuningEngine" };

constexpr const char* presetRootTag = "TessavinePreset";
constexpr const char* presetFileVersion = "2.7.0";

bool isFactoryPresetName (const juce::String& name)
{
    for (const auto& preset : getFactoryPresets())
        if (name == preset.name)
            return true;

    return false;
}

bool hasParameter (const juce::AudioProcessor& processor, const juce::String& parameterId)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->paramID == parameterId)
                return true;

    return false;
}

// Local time in the ISO 8601 basic form, e.g. 20240521T143005.123+0200. Formatted from
// integers so that no locale can change the decimal point of the seconds.
juce::String currentDateText()
{
    const auto now = juce::Time::getCurrentTime();
    return juce::String::formatted ("%04d%02d%02dT%02d%02d%02d.%03d",
                                    now.getYear(), now.getMonth() + 1, now.getDayOfMonth(),
                                    now.getHours(), now.getMinutes(), now.getSeconds(), now.getMilliseconds())
         + now.getUTCOffsetString (false);
}

// A file name as text: its UTF-8, or, when its bytes are not UTF-8, Latin-1, the 8-bit
// encoding of older systems that reads every byte as a letter.
juce::String decodeFileName (const std::string& bytes)
{
    if (ExternalInput::isWellFormedUtf8 (bytes.data(), bytes.size()))
        return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));

    juce::String text;
    text.preallocateBytes (bytes.size() * 2);

    for (const auto byte : bytes)
        text += juce::String::charToString ((juce::juce_wchar) (unsigned char) byte);

    return text;
}

// The first PARAM child with this id.
juce::ValueTree findParameterChild (const juce::ValueTree& state, const juce::String& parameterId)
{
    for (auto child : state)
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == parameterId)
            return child;

    return {};
}
} // namespace

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessor& owner)
    : processor (owner)
{
    getPresetsDirectory().createDirectory();
}

juce::File PresetManager::getPresetsDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("Vaskerel")
               .getChildFile ("Tessavine")
               .getChildFile ("Presets");
}

juce::File PresetManager::getPresetFile (const juce::String& name) const
{
    // A name that is not UTF-8 (an encoded surrogate) would become a file name no other
    // program reads as text.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\")
         || ! ExternalInput::isWellFormedUtf8 (name.toRawUTF8(), std::strlen (name.toRawUTF8())))
        return {};

    const auto folder = getPresetsDirectory();
    const auto fileName = name + ".xml";
    const auto file = folder.getChildFile (fileName);

    // getChildFile reads a leading "~" (or a drive letter) as an absolute path: only a
    // file that sits directly in the folder under exactly this name is the preset's.
    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};

    return file;
}

std::vector<PresetInfo> PresetManager::getPresetList() const
{
    std::vector<PresetInfo> list;

    for (auto& entry : getListEntries())
        list.push_back (std::move (entry.info));

    return list;
}

std::vector<PresetManager::ListEntry> PresetManager::getListEntries() const
{
    std::vector<ListEntry> entries;

    for (const auto& preset : getFactoryPresets())
        entries.push_back ({ { preset.name, preset.category, true }, {}, true });

    const auto folder = getPresetsDirectory();

    // Files that are gone drop out of the record; unchanged ones are not parsed again, so
    // that a step through a folder of thousands of presets costs a directory search only.
    std::unordered_map<std::string, ParsedFile> seen;
    seen.reserve (parsedFiles.size());

    const auto visit = [&] (std::string fileName, const FileStamp& stamp)
    {
        ParsedFile parsed;

        if (auto known = parsedFiles.find (fileName); known != parsedFiles.end() && known->second.stamp == stamp)
        {
            parsed = std::move (known->second);
        }
        else
        {
            // The stamp is taken before the parse: a file that changes during it is parsed again next time.
            parsed.stamp = stamp;
            // The file keeps its name's bytes, so that it is opened whatever they are.
            parsed.file = folder.getChildFile (juce::String::fromUTF8 (fileName.data(), (int) fileName.size()));
            const auto root = SafeXmlReader::parseFile (parsed.file);

            if (root != nullptr && root->getTagName() == presetRootTag)
            {
                const auto name = root->hasAttribute ("name") ? root->getStringAttribute ("name")
                                                              : decodeFileName (fileName).dropLastCharacters (4);
                const auto category = root->hasAttribute ("category") ? root->getStringAttribute ("category")
                                                                      : juce::String (userPresetCategory);
                const auto* state = root->getFirstChildElement();

                parsed.listed = ! isFactoryPresetName (name);
                parsed.info = { name, category, false };
                parsed.loadable = state != nullptr && state->getTagName().equalsIgnoreCase (parametersType.toString());
            }
        }

        if (parsed.listed)
            entries.push_back ({ parsed.info, parsed.file, parsed.loadable });

        seen[std::move (fileName)] = std::move (parsed);
    };

    // The files the framework's search for "*.xml" yields, in its order (hidden ones
    // included). Links, folders, FIFOs and devices are never read as presets, so only
    // regular files are visited.
   #if JUCE_WINDOWS
    if (folder.isDirectory())
    {
        for (const auto& child : juce::RangedDirectoryIterator (folder, false, "*.xml", juce::File::findFiles))
        {
            const auto file = child.getFile();

            if (file.isSymbolicLink())
                continue;

            FileStamp stamp;
            stamp.size = child.getFileSize();
            stamp.modified = child.getModificationTime().toMilliseconds() * 1000000;
            stamp.changed = child.getCreationTime().toMilliseconds() * 1000000;
            visit (file.getFileName().toStdString(), stamp);
        }
    }
   #else
    if (auto* directory = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        const auto directoryFd = ::dirfd (directory);
        const bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();

        while (const auto* item = ::readdir (directory))
        {
            const auto length = std::strlen (item->d_name);

            if (length < 4 || std::strcmp (item->d_name + length - 4, ".xml") != 0)
                if (! ignoreCase || length < 4 || juce::String (item->d_name + length - 4).compareIgnoreCase (".xml") != 0)
                    continue;

            struct stat info {};

            if (::fstatat (directoryFd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
                continue;

            FileStamp stamp;
            stamp.device = (juce::uint64) info.st_dev;
            stamp.inode = (juce::uint64) info.st_ino;
            stamp.size = (juce::int64) info.st_size;
           #if JUCE_MAC
            stamp.modified = (juce::int64) info.st_mtimespec.tv_sec * 1000000000 + info.st_mtimespec.tv_nsec;
            stamp.changed = (juce::int64) info.st_ctimespec.tv_sec * 1000000000 + info.st_ctimespec.tv_nsec;
           #else
            stamp.modified = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
            stamp.changed = (juce::int64) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
           #endif
            visit (std::string (item->d_name, length), stamp);
        }

        ::closedir (directory);
    }
   #endif

    parsedFiles = std::move (seen);
    return entries;
}

juce::File PresetManager::findUserPresetFile (const juce::String& name) const
{
    const auto namedFile = getPresetFile (name);
    juce::File firstListed;

    for (const auto& entry : getListEntries())
    {
        if (entry.info.isFactory || entry.info.name != name)
            continue;

        if (entry.file == namedFile)
            return namedFile;

        if (firstListed == juce::File())
            firstListed = entry.file;
    }

    return firstListed != juce::File() ? firstListed : namedFile;
}

juce::StringArray PresetManager::getCategories() const
{
    return juce::StringArray (factoryPresetCategories, (int) std::size (factoryPresetCategories));
}

//==============================================================================
bool PresetManager::loadPreset (const juce::String& name, bool isFactory)
{
    if (isFactory)
    {
        for (const auto& preset : getFactoryPresets())
        {
            if (name != preset.name)
                continue;

            const auto state = SafeXmlReader::parse (buildFactoryPresetState (preset));

            if (state == nullptr || ! applyState (*state, name))
                return false;

            currentPresetFile = juce::File();
            return true;
        }

        return false;
    }

    return loadUserPresetFile (findUserPresetFile (name), name);
}

bool PresetManager::loadUserPresetFile (const juce::File& file, const juce::String& name)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto root = SafeXmlReader::parseFile (file);

    if (root == nullptr)
        return false;

    const auto* state = root->getFirstChildElement();

    if (state == nullptr || ! applyState (*state, name))
        return false;

    currentPresetFile = file;
    return true;
}

bool PresetManager::applyState (const juce::XmlElement& state, const juce::String& name)
{
    // The restore ignores anything but a parameter tree; answering true for such a
    // state would report a load that changed nothing as a success.
    if (! state.getTagName().equalsIgnoreCase (parametersType.toString()))
        return false;

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    currentPresetName = name;
    return true;
}

juce::String PresetManager::buildFactoryPresetState (const FactoryPreset& preset) const
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return {};

    auto state = juce::ValueTree::fromXml (*xml);

    for (const auto& [parameterId, valueText] : preset.parameterValues)
    {
        if (! hasParameter (processor, parameterId))
            continue;

        if (auto child = findParameterChild (state, parameterId); child.isValid())
            child.setProperty (valueProperty, (double) (float) valueText.getDoubleValue(), nullptr);
    }

    // The temperament travels as its parameter, so that the restore selects it the way
    // a host restore of the same parameter does.
    if (hasParameter (processor, parameterId (Parameter::temperamentPreset)))
        if (auto child = findParameterChild (state, parameterId (Parameter::temperamentPreset)); child.isValid())
            child.setProperty (valueProperty, (double) preset.temperamentIndex, nullptr);

    // Without "intervals" the restore applies "preset"; degrees saved with an earlier
    // scale must not come back with the new one.
    auto tuning = state.getOrCreateChildWithName (tuningType, nullptr);
    tuning.removeProperty ("intervals", nullptr);
    tuning.removeProperty ("enabledIntervals", nullptr);
    tuning.setProperty ("preset", preset.temperamentIndex, nullptr);
    tuning.setProperty ("scaleName", preset.scaleName, nullptr);
    tuning.setProperty ("tonic", preset.tonic, nullptr);

    if (auto stateXml = state.createXml())
        return stateXml->toString();

    return {};
}

//==============================================================================
bool PresetManager::savePreset (const juce::String& name, const juce::String& category)
{
    const auto file = getPresetFile (name);

    if (file == juce::File() || isFactoryPresetName (name))
        return false;

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (state == nullptr)
        return false;

    juce::XmlElement root (presetRootTag);
    root.setAttribute ("name", name);
    root.setAttribute ("category", category);
    root.setAttribute ("version", presetFileVersion);
    root.setAttribute ("date", currentDateText());
    root.addChildElement (new juce::XmlElement (*state));

    if (! root.writeTo (file))
        return false;

    currentPresetName = name;
    currentPresetFile = file;
    return true;
}

bool PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    if (newName.isEmpty() || newName == oldName || isFactoryPresetName (newName))
        return false;

    const auto oldFile = findUserPresetFile (oldName);
    const auto newFile = getPresetFile (newName);

    if (oldFile == juce::File() || newFile == juce::File() || ! oldFile.existsAsFile() || newFile.existsAsFile())
        return false;

    auto root = SafeXmlReader::parseFile (oldFile);

    // A "name" added to a root already at the attribute bound would make the file unreadable.
    if (root == nullptr || (! root->hasAttribute ("name") && root->getNumAttributes() >= SafeXmlReader::maxAttributesPerElement))
        return false;

    root->setAttribute ("name", newName);

    if (! root->writeTo (newFile))
        return false;

    oldFile.deleteFile();

    if (currentPresetName == oldName)
        currentPresetName = newName;

    if (currentPresetFile == oldFile)
        currentPresetFile = newFile;

    return true;
}

bool PresetManager::deletePreset (const juce::String& name)
{
    const auto file = findUserPresetFile (name);

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const bool deleted = file.deleteFile();

    if (deleted && currentPresetName == name)
        currentPresetName.clear();

    if (deleted && currentPresetFile == file)
        currentPresetFile = juce::File();

    return deleted;
}

//==============================================================================
bool PresetManager::loadNextPreset()
{
    return stepPreset (1);
}

bool PresetManager::loadPreviousPreset()
{
    return stepPreset (-1);
}

bool PresetManager::stepPreset (int direction)
{
    const auto entries = getListEntries();
    const auto n = (int) entries.size();

    if (n == 0)
        return false;

    // The first entry of the current name, or the entry of the current file when several
    // share the name; entry 0 when the name is not listed.
    int current = -1;

    for (int i = 0; i < n; ++i)
    {
        const auto& entry = entries[(size_t) i];

        if (entry.info.name != currentPresetName)
            continue;

        if (current < 0)
            current = i;

        if (currentPresetFile != juce::File() && entry.file == currentPresetFile)
        {
            current = i;
            break;
        }
    }

    current = juce::jmax (0, current);

    // Entries that cannot be loaded are stepped over; the walk may come round to the current one.
    for (int step = 1; step <= n; ++step)
    {
        const auto& entry = entries[(size_t) (((current + direction * step) % n + n) % n)];

        if (! entry.loadable)
            continue;

        const bool loaded = entry.info.isFactory ? loadPreset (entry.info.name, true)
                                                 : loadUserPresetFile (entry.file, entry.info.name);

        if (loaded)
            return true;
    }

    return false;
}

int PresetManager::indexOfPreset (const juce::String& name, const std::vector<PresetInfo>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return (int) i;

    return 0;
}
} // namespace tessavine
