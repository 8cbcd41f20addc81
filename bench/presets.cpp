// The preset browser with a large user folder: the first list (every file parsed), a later
// list (only the directory searched), and a whole next / previous step, which lists the
// folder, finds the current entry and loads the next one into the instrument.
//
// The folder lives in a scratch home of its own; it holds copies of one real preset file
// under 10,000 names, a few of which cannot be loaded.

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace tessavine;

namespace
{
constexpr int numFiles = 10000;

juce::File scratchHome;

// Fills the preset folder once, from a preset the instrument saves itself.
void fillPresetFolder (TessavineAudioProcessor& processor)
{
    static bool filled = false;

    if (filled)
        return;

    filled = true;
    auto& manager = processor.getPresetManager();
    manager.savePreset ("Template", "User");
    const auto folder = PresetManager::getPresetsDirectory();
    const auto templateText = folder.getChildFile ("Template.xml").loadFileAsString();

    for (int i = 0; i < numFiles; ++i)
    {
        const auto name = "Preset " + juce::String (i).paddedLeft ('0', 5);
        const auto text = i % 100 == 7 ? "<TessavinePreset name=\"" + name + "\"/>"   // cannot be loaded
                                       : templateText.replace ("name=\"Template\"", "name=\"" + name + "\"");
        folder.getChildFile (name + ".xml").replaceWithText (text, false, false, nullptr);
    }

    folder.getChildFile ("Template.xml").deleteFile();
}

void firstList (benchmark::State& state)
{
    TessavineAudioProcessor processor;
    fillPresetFolder (processor);

    for (auto _ : state)
    {
        PresetManager fresh (processor);
        benchmark::DoNotOptimize (fresh.getPresetList());
    }
}

void laterList (benchmark::State& state)
{
    TessavineAudioProcessor processor;
    fillPresetFolder (processor);
    auto& manager = processor.getPresetManager();
    state.counters["entries"] = (double) manager.getPresetList().size();

    for (auto _ : state)
        benchmark::DoNotOptimize (manager.getPresetList());
}

void step (benchmark::State& state)
{
    TessavineAudioProcessor processor;
    fillPresetFolder (processor);
    auto& manager = processor.getPresetManager();
    manager.getPresetList();
    manager.loadPreset ("Preset 05000", false);
    const bool forward = state.range (0) > 0;

    for (auto _ : state)
        if (! (forward ? manager.loadNextPreset() : manager.loadPreviousPreset()))
            state.SkipWithError ("no preset loaded");
}
} // namespace

BENCHMARK (firstList)->Name ("PresetList/First")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
BENCHMARK (laterList)->Name ("PresetList/Later")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (step)->Name ("PresetStep")->Arg (1)->Arg (-1)->ArgName ("direction")->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    // The preset folder lies below the home: a scratch one keeps the user's own folder out of it.
    scratchHome = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tessavine-bench-presets-" + juce::Uuid().toDashedString());
    scratchHome.createDirectory();
    ::setenv ("HOME", scratchHome.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);

        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();

        benchmark::Shutdown();
    }

    scratchHome.deleteRecursively();
    return result;
}
