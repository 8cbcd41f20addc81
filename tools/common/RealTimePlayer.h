#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <thread>
#include <vector>

namespace tessavine::tools
{

/**
    Plays a prepared processor in real time on a thread of its own, 512-sample blocks at 48 kHz
    with the output discarded, holding the given keys from the second block on (the first one
    prepares the voices). Stands in for a host's audio thread while an editor is open.
*/
class RealTimePlayer
{
public:
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 48000.0;

    /** Starts playing at once; the processor must already be prepared for blockSize and sampleRate. */
    RealTimePlayer (juce::AudioProcessor& processorToPlay, std::vector<int> keysToHold)
        : processor (processorToPlay), held (std::move (keysToHold))
    {
        thread = std::thread ([this] { run(); });
    }

    /** Stops after the block in progress. */
    ~RealTimePlayer()
    {
        stop = true;
        thread.join();
    }

    /** Blocks played so far. */
    juce::int64 getBlocks() const noexcept { return blocks.load(); }

    /** The largest magnitude of any output sample so far. */
    float getPeak() const noexcept { return peak.load(); }

private:
    void run()
    {
        // Named, so that measurements can tell the audio from the message thread.
        pthread_setname_np (pthread_self(), "audio");
        const auto channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (juce::jmax (1, channels), blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> ((double) blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();

        for (juce::int64 block = 0; ! stop; ++block)
        {
            midi.clear();

            if (block == 1)
                for (auto key : held)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

            buffer.clear();
            processor.processBlock (buffer, midi);

            float blockPeak = 0.0f;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                blockPeak = juce::jmax (blockPeak, buffer.getMagnitude (c, 0, blockSize));

            peak = juce::jmax (peak.load(), blockPeak);
            ++blocks;

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioProcessor& processor;
    std::vector<int> held;
    std::atomic<bool> stop { false };
    std::atomic<juce::int64> blocks { 0 };
    std::atomic<float> peak { 0.0f };
    std::thread thread;
};

} // namespace tessavine::tools
