// The editor's share of the message thread: one timerCallback (snapshot of the sounding notes,
// the two event texts, handing them to the page's transport) with 24 sounding layers, and the
// text of 24 layers alone. The tick comes every 33 ms, so 0.2 ms is 0.6 % of the thread.
//
// The round trip through the real view and the CPU of the open editor need a display and the
// built bundle: bench/editor-view measures them.

#include "editor/PluginEditor.h"
#include "webview/WebBridgeCore.h"
#include "JuceBenchmarkMain.h"

#include <benchmark/benchmark.h>

using namespace tessavine;

namespace
{
using tessavine::TessavineAudioProcessorEditor;

// Keys are added until the snapshot holds at least the wanted number of layers.
void playUntilLayers (TessavineAudioProcessor& processor, size_t layers)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int key = 48; key < 96 && processor.collectActiveVoiceLevels().size() < layers; key += 5)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        for (int i = 0; i < 40; ++i)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }
}

void timerCallbackWith24Layers (benchmark::State& state)
{
    TessavineAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    playUntilLayers (processor, 24);

    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
    auto& editor = dynamic_cast<TessavineAudioProcessorEditor&> (*base);
    size_t bytes = 0;
    editor.getWebView()->attachTransport ([&bytes] (const juce::String&, const juce::String& json)
    {
        bytes += json.getNumBytesAsUTF8();
    });

    for (auto _ : state)
        editor.timerCallback();

    state.counters["layers"] = (double) processor.collectActiveVoiceLevels().size();
    state.counters["bytesPerTick"] = (double) bytes / (double) state.iterations();
    processor.editorBeingDeleted (base.get());
}

void activeNotesText24Layers (benchmark::State& state)
{
    std::vector<ActiveNote> notes;
    for (int i = 0; i < 24; ++i)
        notes.push_back ({ 48 + i, 130.81f * std::pow (2.0f, (float) i / 12.0f) * 1.001f, 0.5f });

    for (auto _ : state)
        benchmark::DoNotOptimize (tessavine::makeActiveNotesText (notes));
}
} // namespace

BENCHMARK (timerCallbackWith24Layers)->Unit (benchmark::kMicrosecond);
BENCHMARK (activeNotesText24Layers)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return tessavine::bench::runBenchmarksWithJuce (argc, argv);
}
