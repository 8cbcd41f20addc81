#include "presets/PresetManager.h"

#include "common/SafeXmlReader.h"
#include "common/Parameters.h"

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
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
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

    for (const auto& preset : getFactoryPresets())
        list.push_back ({ preset.name, preset.category, true });

    const auto folder = getPresetsDirectory();

    if (! folder.isDirectory())
        return list;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        const auto root = SafeXmlReader::parseFile (file);

        if (root == nullptr || root->getTagName() != presetRootTag)
            continue;

        const auto name = root->hasAttribute ("name") ? root->getStringAttribute ("name")
                                                      : file.getFileNameWithoutExtension();
        const auto category = root->hasAttribute ("category") ? root->getStringAttribute ("category")
                                                              : juce::String (userPresetCategory);

        if (! isFactoryPresetName (name))
            list.push_back ({ name, category, false });
    }

    return list;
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
            return state != nullptr && applyState (*state, name);
        }

        return false;
    }

    const auto file = getPresetFile (name);

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto root = SafeXmlReader::parseFile (file);

    if (root == nullptr)
        return false;

    const auto* state = root->getFirstChildElement();
    return state != nullptr && applyState (*state, name);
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
    if (hasParameter (processor, tessavine::parameterId (tessavine::Parameter::temperamentPreset)))
        if (auto child = findParameterChild (state, tessavine::parameterId (tessavine::Parameter::temperamentPreset)); child.isValid())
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
    return true;
}

bool PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    if (newName.isEmpty() || newName == oldName || isFactoryPresetName (newName))
        return false;

    const auto oldFile = getPresetFile (oldName);
    const auto newFile = getPresetFile (newName);

    if (oldFile == juce::File() || newFile == juce::File() || ! oldFile.existsAsFile() || newFile.existsAsFile())
        return false;

    auto root = SafeXmlReader::parseFile (oldFile);

    if (root == nullptr)
        return false;

    root->setAttribute ("name", newName);

    if (! root->writeTo (newFile))
        return false;

    oldFile.deleteFile();

    if (currentPresetName == oldName)
        currentPresetName = newName;

    return true;
}

bool PresetManager::deletePreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const bool deleted = file.deleteFile();

    if (deleted && currentPresetName == name)
        currentPresetName.clear();

    return deleted;
}

//==============================================================================
bool PresetManager::loadNextPreset()
{
    const auto list = getPresetList();

    if (list.empty())
        return false;

    const auto n = (int) list.size();
    return loadPresetAt ((indexOfPreset (currentPresetName, list) + 1) % n, list);
}

bool PresetManager::loadPreviousPreset()
{
    const auto list = getPresetList();

    if (list.empty())
        return false;

    const auto n = (int) list.size();
    return loadPresetAt ((indexOfPreset (currentPresetName, list) + n - 1) % n, list);
}

bool PresetManager::loadPresetAt (int index, const std::vector<PresetInfo>& list)
{
    const auto& entry = list[(size_t) index];
    return loadPreset (entry.name, entry.isFactory);
}

int PresetManager::indexOfPreset (const juce::String& name, const std::vector<PresetInfo>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return (int) i;

    return 0;
}
