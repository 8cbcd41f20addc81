// Texts the message thread builds or reads whose size follows the scale or the page: the
// enabled degrees of getEnabledIntervals, the tuning document of exportTuningHTML, and a page
// message whose object has many members. Target: ten times the size costs at most about
// fifteen times the time (so no text grows with the square of its size). A degree takes about
// 520 bytes of the document: beyond some 10 MB the cost of fresh memory grows the ratio on a
// loaded machine, which is why the document is measured at 1,000 and 10,000 degrees.

#include "JuceBenchmarkMain.h"

#include "common/JsonTextReader.h"
#include "common/TextBuilder.h"
#include "editor/NativeFunctions.h"
#include "tuning/TuningDocument.h"
#include "webview/WebBridgeCore.h"

#include <cstdlib>
#include <memory>

namespace
{
using namespace tessavine;

/** A processor under a HOME of its own, with a scale of the given number of degrees. */
struct ScaleRig
{
    explicit ScaleRig (int degrees)
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tessavine-bench-texts-" + juce::Uuid().toDashedString());
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");

        processor = std::make_unique<TessavineAudioProcessor>();
        natives = createNativeFunctions (*processor, fileChooser);

        std::vector<double> cents;
        for (int i = 1; i <= degrees; ++i)
            cents.push_back (1200.0 * i / degrees);

        processor->getTuning().applyScale (cents, "Bench");
    }

    ~ScaleRig()
    {
        natives.clear();
        processor.reset();
        home.deleteRecursively();
    }

    juce::var call (const juce::String& name)
    {
        juce::var answer;
        for (auto& native : natives)
            if (native.name.toString() == name)
                native.function ({}, [&answer] (juce::var a) { answer = std::move (a); });
        return answer;
    }

    juce::File home;
    std::unique_ptr<TessavineAudioProcessor> processor;
    std::shared_ptr<juce::FileChooser> fileChooser;
    std::vector<NamedNativeFunction> natives;
};

void enabledIntervals (benchmark::State& state)
{
    ScaleRig rig ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (rig.call ("getEnabledIntervals"));

    state.SetComplexityN (state.range (0));
}

void tuningDocument (benchmark::State& state)
{
    ScaleRig rig ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (createTuningDocument (rig.processor->getTuning().getEngine(), "Tessavine"));

    state.counters["bytes per degree"] = (double) createTuningDocument (rig.processor->getTuning().getEngine(), "Tessavine").getNumBytesAsUTF8()
                                         / (double) state.range (0);

    state.SetComplexityN (state.range (0));
}

/** A page message whose payload is an object of n members: read, or refused. */
void messageWithManyMembers (benchmark::State& state)
{
    const auto members = (int) state.range (0);
    TextBuilder message;
    message << "{\"eventId\":\"knob\",\"payload\":{";

    for (int i = 0; i < members; ++i)
        message << (i > 0 ? "," : "") << "\"k" << i << "\":" << i;

    message << "}}";
    const auto text = message.toString();

    for (auto _ : state)
        benchmark::DoNotOptimize (parseJson (text));

    state.SetComplexityN (members);
}
/** A call whose arguments are 12 MiB of JSON of one shape, or whose id is one string of 12 MiB
    of JSON (plain, or escaped quotes), read and answered by the bridge: the bytes per second
    should not depend much on the shape, and an answer, which echoes the id, should be about
    the size of its call.
*/
void messageOfShape (benchmark::State& state)
{
    static constexpr const char* units[] = { "string", "0", "[]", "deep", "object", "id string", "id escapes" };
    const std::string unit = units[state.range (0)];
    constexpr size_t size = 12 << 20;

    std::string arguments, id = "[\"mark\",1]";
    if (unit == "id string" || unit == "id escapes")
    {
        arguments = "[]";
        id = unit == "id string" ? std::string (size - 2, 'a') : std::string (size - 2, '"');

        for (size_t i = unit == "id string" ? id.size() : 0; i < id.size(); i += 2)
            id[i] = '\\';

        id = "\"" + id + "\"";
    }
    else if (unit == "string")
    {
        arguments = "[\"" + std::string (size - 4, 'a') + "\"]";
    }
    else
    {
        std::string item = unit == "deep"   ? std::string (65, '[') + std::string (65, ']')
                         : unit == "object" ? std::string ("{\"m0\":0")
                         : unit;
        if (unit == "object")
        {
            for (int i = 1; i < 17; ++i)
                item += ",\"m" + std::to_string (i) + "\":" + std::to_string (i);
            item += "}";
        }

        arguments = "[";
        while (arguments.size() + item.size() + 2 < size)
            arguments += item + ",";
        arguments.back() = ']';
    }

    const auto message = R"({"eventId":"__juce__invoke","payload":{"name":"getTonicNote","params":)" + arguments
                       + R"(,"resultId":)" + id + "}}";

    web::WebBridgeCore bridge (web::WebBrowserComponent::Options{}.withNativeFunction ("getTonicNote", [] (auto&, auto done)
    {
        done (0);
    }));

    int answerBytes = 0;
    bridge.setEventSink ([&answerBytes] (const juce::String&, const juce::String& payload) { answerBytes = (int) payload.getNumBytesAsUTF8(); });

    for (auto _ : state)
        benchmark::DoNotOptimize (bridge.handlePageMessage (message));

    state.SetLabel (unit);
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) message.size());
    state.counters["answer bytes per call byte"] = (double) answerBytes / (double) message.size();
}
} // namespace

int main (int argc, char** argv)
{
    return bench::runBenchmarksWithJuce (argc, argv, []
    {
        benchmark::RegisterBenchmark ("getEnabledIntervals/degrees", enabledIntervals)
            ->Arg (40000)->Arg (400000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
        benchmark::RegisterBenchmark ("exportTuningHTML document/degrees", tuningDocument)
            ->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
        benchmark::RegisterBenchmark ("page message/object members", messageWithManyMembers)
            ->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
        benchmark::RegisterBenchmark ("page message of 12 MiB/shape", messageOfShape)
            ->DenseRange (0, 6)->Unit (benchmark::kMillisecond);
    });
}
