// The editor's natives as the page calls them on the message thread: every native but the
// file dialogs with typical arguments, the preset list with 1,000 user presets, and the
// wavetable frame preview (its bank already built). Targets: 5 ms per native, 50 ms for the
// preset list with 1,000 presets, 1 ms for the frame preview.

#include "editor/NativeFunctions.h"
#include "synth/WavetableBanks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

namespace
{
using namespace tessavine;

/** The processor and its natives under a HOME of their own. */
struct Rig
{
    Rig()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tessavine-bench-natives-" + juce::Uuid().toDashedString());
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");

        processor = std::make_unique<TessavineAudioProcessor>();
        natives = createNativeFunctions (*processor, fileChooser);
    }

    ~Rig()
    {
        natives.clear();
        processor.reset();
        home.deleteRecursively();
    }

    juce::var call (const juce::String& name, const juce::Array<juce::var>& args)
    {
        juce::var answer;
        for (auto& native : natives)
            if (native.name.toString() == name)
                native.function (args, [&answer] (juce::var a) { answer = std::move (a); });
        return answer;
    }

    juce::File home;
    std::unique_ptr<TessavineAudioProcessor> processor;
    std::shared_ptr<juce::FileChooser> fileChooser;
    std::vector<NamedNativeFunction> natives;
};

std::unique_ptr<Rig> theRig;    // made and released inside main, while JUCE is initialised

Rig& rig()
{
    return *theRig;
}

/** Typical arguments of each native the page calls without a dialog. */
const std::map<juce::String, juce::Array<juce::var>>& typicalArguments()
{
    static const std::map<juce::String, juce::Array<juce::var>> arguments {
        { "setTuningIntervals", { "[0,111.73,203.91,315.64,386.31,498.04,582.51,701.96,813.69,884.36,996.09,1088.27,1200]" } },
        { "setSingleInterval", { 3, 315.64 } },
        { "setTonicNote", { 0 } },
        { "setTemperamentPreset", { 8 } },
        { "generateEDO", { 72, 1200.0 } },
        { "generateHarmonicSeries", { 32, 64 } },
        { "generateRank2", { 701.955, 1200.0, 31 } },
        { "applyGeneratedScale", { "[0,100,200,300,400,500,600,700,800,900,1000,1100,1200]", "12-EDO" } },
        { "loadEmbeddedTuning", { "just/partch43" } },
        { "setIntervalEnabled", { 3, true } },
        { "getWavetableFrameForPosition", { 5, 0.5 } },
        { "randomizeParameters", { "gentle" } },
        { "loadPreset", { juce::var ("Deep Space"), 1 } },
        { "savePreset", { "Bench", "Drones" } },
        { "deletePreset", { "Bench" } },
        { "renamePreset", { "Bench", "Bench 2" } },
    };
    return arguments;
}

bool isDialog (const juce::String& name)
{
    return name.endsWith ("File") || name == "exportTuningHTML";
}

void runNative (benchmark::State& state, juce::String name)
{
    auto& r = rig();
    const auto& all = typicalArguments();
    const auto args = all.count (name) != 0 ? all.at (name) : juce::Array<juce::var>();
    WavetableBanks::getBank (5);


    for (auto _ : state)
    {
        // The file natives need their file (back) in place; that is not measured.
        if (name == "deletePreset" || name == "renamePreset")
        {
            state.PauseTiming();
            r.call ("savePreset", { "Bench", "Drones" });
            r.processor->getPresetManager().getPresetFile ("Bench 2").deleteFile();
            state.ResumeTiming();
        }

        benchmark::DoNotOptimize (r.call (name, args));
    }
}

void presetListWithThousandUserPresets (benchmark::State& state)
{
    auto& r = rig();

    // One preset saved by the native, copied under 1,000 names (plain writes: the native's
    // own writes wait for the disk).
    r.call ("savePreset", { "User preset 0", "Drones" });
    const auto folder = PresetManager::getPresetsDirectory();
    const auto text = folder.getChildFile ("User preset 0.xml").loadFileAsString();

    for (int i = 1; i < 1000; ++i)
    {
        const auto name = "User preset " + juce::String (i);
        std::ofstream (folder.getChildFile (name + ".xml").getFullPathName().toStdString())
            << text.replace ("\"User preset 0\"", "\"" + name + "\"").toStdString();
    }

    if (r.processor->getPresetManager().getPresetList().size() < 1012)
        state.SkipWithError ("the 1,000 user presets are not listed");

    for (auto _ : state)
        benchmark::DoNotOptimize (r.call ("getPresetList", {}));

    for (int i = 0; i < 1000; ++i)
        r.processor->getPresetManager().getPresetFile ("User preset " + juce::String (i)).deleteFile();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    theRig = std::make_unique<Rig>();

    for (auto& native : rig().natives)
        if (const auto name = native.name.toString(); ! isDialog (name))
            benchmark::RegisterBenchmark (("native/" + name).toRawUTF8(), runNative, name)->Unit (benchmark::kMicrosecond);

    benchmark::RegisterBenchmark ("getPresetList/1000 user presets", presetListWithThousandUserPresets)
        ->Unit (benchmark::kMillisecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theRig.reset();
    return 0;
}
