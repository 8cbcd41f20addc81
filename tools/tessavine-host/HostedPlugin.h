#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tessavine::host
{

/** The host's exit codes; RESULT lines repeat them. */
namespace ExitCode
{
    constexpr int ok = 0;
    constexpr int usage = 2;          // bad option, unreadable input file, unwritable output
    constexpr int plugin = 3;         // nothing loadable in the bundle, or an unknown class name
    constexpr int parameter = 4;      // unknown or ambiguous parameter, value not usable
    constexpr int mismatch = 5;       // state roundtrip changed a parameter or the saved state
    constexpr int badOutput = 6;      // the plug-in produced NaN or infinite samples
    constexpr int noDisplay = 7;      // the editor has no X display to open on
}

/** A failure that ends the command: main prints it as RESULT fail and exits with the code. */
struct HostFailure
{
    int exitCode;
    juce::String message;
};

//==============================================================================
/**
    Scans one VST3 bundle and creates instances of one of its plug-in classes.

    The loader must outlive the instances it creates; the module stays loaded until the
    JUCE initialiser shuts down.
*/
class PluginLoader
{
public:
    /** Scans the bundle and picks the class named className (any class when the bundle holds
        only one and className is empty). Throws HostFailure with ExitCode::plugin on failure. */
    PluginLoader (const juce::File& bundle, const juce::String& className);

    /** Every class the bundle declares, in the factory's order. */
    const juce::OwnedArray<juce::PluginDescription>& getClasses() const noexcept { return classes; }

    /** The chosen class. */
    const juce::PluginDescription& getDescription() const noexcept { return *description; }

    /** A new, initialised instance of the chosen class. Throws HostFailure on failure. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize);

private:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> classes;
    const juce::PluginDescription* description = nullptr;
};

//==============================================================================
/** Whether a parameter is one of the VST3 wrapper's MIDI controller proxies rather than a
    parameter of the plug-in's own or its bypass. */
bool isMidiControllerProxy (juce::AudioPluginInstance&, const juce::AudioProcessorParameter&);

/**
    Finds a parameter by reference: "#INDEX", the exact name, the VST3 parameter id as the
    PARAM lines print it, or the name ignoring case, in this order.
    Throws HostFailure with ExitCode::parameter when nothing or more than one parameter fits.
*/
juce::AudioProcessorParameter& findParameter (juce::AudioPluginInstance&, const juce::String& reference);

/** A parameter value given on the command line: normalised, or a display text for the
    plug-in to convert. */
struct ParameterValue
{
    juce::String reference;   // see findParameter
    juce::String value;       // "0.25", or a display text such as "Just Intonation"
    bool isText = false;
};

/** Splits "NAME=VALUE" at its first '='. Throws HostFailure with ExitCode::usage. */
ParameterValue parseParameterValue (const juce::String& argument, bool isText);

/** A setting with its parameter found and its normalised value checked (finite, 0..1). */
struct ResolvedValue
{
    juce::AudioProcessorParameter* parameter = nullptr;
    float normalised = 0.0f;
};

/** Finds the parameter and converts the value (display texts through getValueForText).
    Throws HostFailure with ExitCode::parameter. */
ResolvedValue resolveParameterValue (juce::AudioPluginInstance&, const ParameterValue&);

/** Sets the value as a host does, and prints a SET line. */
void applyParameterValue (const ResolvedValue&, const juce::String& key = "SET");

//==============================================================================
/** One parameter's value as a host sees it. */
struct ParameterSnapshot
{
    int index = 0;
    juce::String name, id, text;
    float value = 0.0f;
};

/** The value and text of every parameter (proxies included). */
std::vector<ParameterSnapshot> takeSnapshot (juce::AudioPluginInstance&);

//==============================================================================
/** PLUGIN, CLASS, PROCESSOR and PROGRAM lines. */
void printIdentity (const PluginLoader&, juce::AudioPluginInstance&);

/** BUSES and BUS lines. */
void printBuses (juce::AudioPluginInstance&);

/** A PARAMS summary, then one line per parameter, keyed `key` (PARAM, SAVED, RESTORED);
    with choices, a CHOICE line per step of every discrete parameter with at most 128 steps.
    The MIDI controller proxies are listed only when includeProxies is set. */
void printParameters (juce::AudioPluginInstance&, const char* key, bool includeProxies, bool withChoices);

} // namespace tessavine::host
