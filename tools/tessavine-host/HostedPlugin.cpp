/*
 * Wraps JUCE's VST3 hosting for the command-line host. PluginLoader scans one bundle, picks one of
 * its classes and creates instances of it; the free functions find parameters by reference, turn
 * command-line settings into checked normalised values, set them, snapshot them, and print what a
 * host sees as FactLine records. Every failure leaves as a HostFailure carrying an exit code, so a
 * caller either gets a usable result or the command ends. resolveParameterValue only finds and
 * checks, and applyParameterValue only sets, so a caller can check every setting before changing
 * any parameter.
 */
#include "HostedPlugin.h"
#include "Report.h"

#include <cmath>
#include <functional>

namespace tessavine::host
{

//==============================================================================
PluginLoader::PluginLoader (const juce::File& bundle, const juce::String& className)
{
    // Checked before scanning so a missing path gets its own message instead of the "no VST3
    // plug-in class" one.
    if (! bundle.exists())
        throw HostFailure { ExitCode::plugin, "bundle not found: " + bundle.getFullPathName() };

    // Fills classes with one description per class the bundle declares; description later points
    // into this owned array, so it stays valid for as long as the loader lives.
    format.findAllTypesForFile (classes, bundle.getFullPathName());

    if (classes.isEmpty())
        throw HostFailure { ExitCode::plugin, "no VST3 plug-in class in " + bundle.getFullPathName() };

    // With no class named, the bundle must hold exactly one class; two or more make the user
    // choose with --plugin.
    if (className.isEmpty())
    {
        if (classes.size() > 1)
            throw HostFailure { ExitCode::plugin, "the bundle holds " + juce::String (classes.size())
                                                    + " plug-ins; choose one with --plugin" };
        description = classes.getFirst();
        return;
    }

    // Exact, case-sensitive comparison with each class name; the loop does not stop at a match, so
    // it keeps the last class carrying that name.
    for (auto* candidate : classes)
        if (candidate->name == className)
            description = candidate;

    if (description == nullptr)
        throw HostFailure { ExitCode::plugin, "no plug-in named " + FactLine::quote (className) + " in the bundle" };
}

// The instance comes back already initialised for this sample rate and block size; on failure JUCE
// fills error, which goes into the HostFailure message.
std::unique_ptr<juce::AudioPluginInstance> PluginLoader::createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);

    if (instance == nullptr)
        throw HostFailure { ExitCode::plugin, "could not create the plug-in: " + error };

    return instance;
}

//==============================================================================
static juce::String nameOf (const juce::AudioProcessorParameter& parameter)
{
    // 1024 is the longest name asked for, so long parameter names reach the output and the name
    // comparisons whole.
    return parameter.getName (1024);
}

// VST3-hosted parameters report their own id string; any other parameter falls back to its index
// as text, so every parameter has an id to match and print.
static juce::String idOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();

    return juce::String (parameter.getParameterIndex());
}

// All three conditions must hold: not automatable, not the bypass parameter, and a name beginning
// "MIDI CC ".
bool isMidiControllerProxy (juce::AudioPluginInstance& instance, const juce::AudioProcessorParameter& parameter)
{
    return ! parameter.isAutomatable()
        && &parameter != instance.getBypassParameter()
        && nameOf (parameter).startsWith ("MIDI CC ");
}

// "#" followed only by digits is taken as an index: with 10 parameters "#3" returns the fourth and
// "#12" throws; a lone "#" or "#a" falls through to the name and id passes below.
juce::AudioProcessorParameter& findParameter (juce::AudioPluginInstance& instance, const juce::String& reference)
{
    const auto& parameters = instance.getParameters();

    if (reference.startsWithChar ('#') && reference.length() > 1
        && reference.substring (1).containsOnly ("0123456789"))
    {
        const auto index = reference.substring (1).getIntValue();

        if (juce::isPositiveAndBelow (index, parameters.size()))
            return *parameters[index];

        throw HostFailure { ExitCode::parameter, "no parameter " + reference + " (the plug-in has "
                                                    + juce::String (parameters.size()) + ")" };
    }

    using Match = std::function<bool (const juce::AudioProcessorParameter&)>;
    // Three passes in priority order: exact name, id, then name ignoring case. Each pass returns
    // as soon as it finds exactly one parameter, so an exact name beats an id equal to another
    // parameter's id, and the case-blind pass runs only when nothing matched exactly.
    const Match matches[] {
        [&] (const auto& p) { return nameOf (p) == reference; },
        [&] (const auto& p) { return idOf (p) == reference; },
        [&] (const auto& p) { return nameOf (p).equalsIgnoreCase (reference); },
    };

    for (const auto& match : matches)
    {
        juce::AudioProcessorParameter* found = nullptr;

        for (auto* parameter : parameters)
        {
            if (! match (*parameter))
                continue;

            // Two parameters fitting the same pass end the search with an ambiguity error, even if
            // a later pass would have found a single one.
            if (found != nullptr)
                throw HostFailure { ExitCode::parameter, "ambiguous parameter " + FactLine::quote (reference) };

            found = parameter;
        }

        if (found != nullptr)
            return *found;
    }

    throw HostFailure { ExitCode::parameter, "unknown parameter " + FactLine::quote (reference) };
}

// Splits at the first '=', so "Mix=a=b" gives reference "Mix" and value "a=b"; an empty value
// passes here and is rejected later when it is resolved.
ParameterValue parseParameterValue (const juce::String& argument, bool isText)
{
    const auto equals = argument.indexOfChar ('=');

    // -1 (no '=') and 0 (empty name, as in "=0.5") are both rejected.
    if (equals <= 0)
        throw HostFailure { ExitCode::usage, "expected NAME=VALUE, got " + FactLine::quote (argument) };

    return { argument.substring (0, equals), argument.substring (equals + 1), isText };
}

ResolvedValue resolveParameterValue (juce::AudioPluginInstance& instance, const ParameterValue& setting)
{
    auto& parameter = findParameter (instance, setting.reference);
    float value = 0.0f;

    // Display texts are converted by the plug-in itself; plain values must parse as finite
    // numbers, otherwise the setting fails here.
    if (setting.isText)
        value = parameter.getValueForText (setting.value);
    else if (const auto number = parseFiniteNumber (setting.value))
        value = (float) *number;
    else
        throw HostFailure { ExitCode::parameter, "not a number: " + FactLine::quote (setting.value) };

    // Checked after both paths, because a text conversion may also produce a value outside 0..1 or
    // a non-finite one; "1.5" gives 1.5 and fails, "1" passes.
    if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
        throw HostFailure { ExitCode::parameter, FactLine::quote (nameOf (parameter)) + " value "
                                                   + FactLine::quote (setting.value) + " gives "
                                                   + FactLine::formatNumber (value) + ", outside 0..1" };
    return { &parameter, value };
}

void applyParameterValue (const ResolvedValue& setting, const juce::String& key)
{
    auto& parameter = *setting.parameter;
    // The value is given to the parameter directly, with no gesture begin or end around it.
    parameter.setValue (setting.normalised);

    // Prints the value and text read back after the set, so the line shows what the parameter
    // holds, which can differ from the normalised value requested.
    FactLine (key.toRawUTF8()).integer (parameter.getParameterIndex())
                              .quoted (nameOf (parameter))
                              .number (parameter.getValue())
                              .quoted ("text", parameter.getCurrentValueAsText());
}

//==============================================================================
std::vector<ParameterSnapshot> takeSnapshot (juce::AudioPluginInstance& instance)
{
    // One entry per parameter in getParameters order, proxies included, so snapshots of two
    // instances of the same class can be compared position by position.
    std::vector<ParameterSnapshot> snapshot;

    for (auto* parameter : instance.getParameters())
        snapshot.push_back ({ parameter->getParameterIndex(), nameOf (*parameter), idOf (*parameter),
                              parameter->getCurrentValueAsText(), parameter->getValue() });
    return snapshot;
}

//==============================================================================
void printIdentity (const PluginLoader& loader, juce::AudioPluginInstance& instance)
{
    const auto& description = loader.getDescription();

    // One CLASS line for every class in the bundle; chosen is decided by address, marking the
    // description the loader picked.
    for (auto* candidate : loader.getClasses())
        FactLine ("CLASS").quoted (candidate->name)
                          .word ("uid", juce::String::toHexString (candidate->uniqueId).paddedLeft ('0', 8))
                          .flag ("chosen", candidate == &description);

    // The uid is written as eight hex digits padded with zeros, for example 255 becomes
    // "000000ff".
    FactLine ("PLUGIN").quoted ("name", description.name)
                       .quoted ("vendor", description.manufacturerName)
                       .quoted ("version", description.version)
                       .quoted ("category", description.category)
                       .word ("format", description.pluginFormatName)
                       .word ("uid", juce::String::toHexString (description.uniqueId).paddedLeft ('0', 8))
                       .flag ("instrument", description.isInstrument)
                       .integer ("inputs", description.numInputChannels)
                       .integer ("outputs", description.numOutputChannels)
                       .quoted ("file", description.fileOrIdentifier);

    FactLine ("PROCESSOR").quoted ("name", instance.getName())
                          .flag ("accepts_midi", instance.acceptsMidi())
                          .flag ("produces_midi", instance.producesMidi())
                          .flag ("midi_effect", instance.isMidiEffect())
                          .number ("tail_seconds", instance.getTailLengthSeconds())
                          .integer ("latency_samples", instance.getLatencySamples())
                          .flag ("has_editor", instance.hasEditor())
                          .flag ("double_precision", instance.supportsDoublePrecisionProcessing())
                          .integer ("programs", instance.getNumPrograms())
                          .integer ("current_program", instance.getCurrentProgram());

    // At most 1024 PROGRAM lines, however many programs the plug-in reports.
    const auto programs = juce::jmin (instance.getNumPrograms(), 1024);

    for (int i = 0; i < programs; ++i)
        FactLine ("PROGRAM").integer (i).quoted (instance.getProgramName (i));
}

void printBuses (juce::AudioPluginInstance& instance)
{
    FactLine ("BUSES").integer ("inputs", instance.getBusCount (true))
                      .integer ("outputs", instance.getBusCount (false))
                      .integer ("input_channels", instance.getTotalNumInputChannels())
                      .integer ("output_channels", instance.getTotalNumOutputChannels());

    // All input buses are listed first, then all output buses, each numbered from 0.
    for (const auto isInput : { true, false })
    {
        for (int i = 0; i < instance.getBusCount (isInput); ++i)
        {
            const auto* bus = instance.getBus (isInput, i);
            FactLine ("BUS").word (isInput ? "input" : "output")
                            .integer (i)
                            .quoted (bus->getName())
                            .integer ("channels", bus->getNumberOfChannels())
                            .quoted ("layout", bus->getCurrentLayout().getDescription())
                            .quoted ("default_layout", bus->getDefaultLayout().getDescription())
                            .flag ("enabled", bus->isEnabled())
                            .flag ("main", bus->isMain());
        }
    }
}

// The PARAMS summary counts every parameter, including proxies, even when includeProxies hides
// them from the per-parameter lines.
void printParameters (juce::AudioPluginInstance& instance, const char* key, bool includeProxies, bool withChoices)
{
    constexpr int maxListedSteps = 128;
    const auto& parameters = instance.getParameters();
    const auto* bypass = instance.getBypassParameter();

    int automatable = 0, proxies = 0;

    for (auto* parameter : parameters)
    {
        // own subtracts an automatable bypass from the automatable count: 40 automatable
        // parameters including an automatable bypass give own 39.
        automatable += parameter->isAutomatable() ? 1 : 0;
        proxies += isMidiControllerProxy (instance, *parameter) ? 1 : 0;
    }

    FactLine ("PARAMS").integer ("total", parameters.size())
                       .integer ("automatable", automatable)
                       .integer ("own", automatable - (bypass != nullptr && bypass->isAutomatable() ? 1 : 0))
                       .integer ("midi_proxies", proxies)
                       .integer ("bypass", bypass != nullptr ? bypass->getParameterIndex() : -1)
                       .flag ("proxies_listed", includeProxies);

    for (auto* parameter : parameters)
    {
        // Proxies are skipped only in the listing; the counts printed above still include them.
        if (! includeProxies && isMidiControllerProxy (instance, *parameter))
            continue;

        // Continuous parameters report 0 steps, which also keeps them out of the CHOICE listing.
        const auto steps = parameter->isDiscrete() ? parameter->getNumSteps() : 0;
        const auto defaultValue = parameter->getDefaultValue();

        FactLine (key).integer (parameter->getParameterIndex())
                      .quoted (nameOf (*parameter))
                      .number (parameter->getValue())
                      .quoted ("text", parameter->getCurrentValueAsText())
                      .word ("id", idOf (*parameter))
                      .quoted ("label", parameter->getLabel())
                      .number ("default", defaultValue)
                      .quoted ("default_text", parameter->getText (defaultValue, 1024))
                      .quoted ("min_text", parameter->getText (0.0f, 1024))
                      .quoted ("max_text", parameter->getText (1.0f, 1024))
                      .integer ("steps", steps)
                      .flag ("automatable", parameter->isAutomatable())
                      .flag ("bypass", parameter == bypass);

        // Only parameters with 2 to 128 steps get CHOICE lines; requiring more than one step keeps
        // the division by steps - 1 below away from zero.
        if (withChoices && steps > 1 && steps <= maxListedSteps)
        {
            for (int step = 0; step < steps; ++step)
            {
                // Steps are spread evenly over 0..1: with 5 steps the values are 0, 0.25, 0.5,
                // 0.75 and 1.
                const auto value = (float) step / (float) (steps - 1);
                FactLine ("CHOICE").integer (parameter->getParameterIndex())
                                   .integer (step)
                                   .number (value)
                                   .quoted (parameter->getText (value, 1024));
            }
        }
    }
}

} // namespace tessavine::host
