/*
 * Drives a hosted plug-in through one offline render, then reports the output's levels or writes
 * it as WAV. renderOffline sorts the automation, sizes the output and prepares the plug-in in
 * non-realtime mode. It then runs renderBlocks on a worker thread while the calling thread runs
 * the JUCE message loop until the worker stops it. renderBlocks steps through the frames block by
 * block: it applies automation at block starts, places each MIDI event at its rounded sample and
 * copies the main outputs into the result. SteadyPlayHead supplies the transport position for each
 * block, and BlockSizes supplies each block's length.
 */
#include "OfflineRender.h"
#include "Report.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace tessavine::host
{

namespace
{
    /** A transport that plays from sample 0 at a steady tempo in 4/4. */
    class SteadyPlayHead final : public juce::AudioPlayHead
    {
    public:
        SteadyPlayHead (double rate, double tempo) : sampleRate (rate), bpm (tempo) {}

        void moveTo (juce::int64 frame) noexcept { position = frame; }

        // Every value is derived from the sample position. At 48000 Hz and 120 bpm, frame 96000 is
        // 2 seconds and 4 quarters, and the last bar started at quarter floor(4 / 4) * 4 = 4.
        juce::Optional<PositionInfo> getPosition() const override
        {
            const auto seconds = (double) position / sampleRate;
            const auto quarters = seconds * bpm / 60.0;

            PositionInfo info;
            info.setTimeInSamples (position);
            info.setTimeInSeconds (seconds);
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition (quarters);
            info.setPpqPositionOfLastBarStart (std::floor (quarters / 4.0) * 4.0);
            info.setIsPlaying (true);
            return info;
        }

    private:
        const double sampleRate, bpm;
        juce::int64 position = 0;
    };

    /** Block lengths: fixed, or drawn from a seeded generator. */
    class BlockSizes
    {
    public:
        // Keeps a reference to the settings, so they must outlive this object. The seed makes the
        // random sizes repeat from run to run.
        explicit BlockSizes (const RenderSettings& s) : settings (s), random (s.seed) {}

        int next()
        {
            // The end of the range is exclusive, so the + 1 lets blockSize itself be drawn. With
            // minBlock 1 and blockSize 512, each block is 1..512 frames, never more than the
            // prepared maximum.
            return settings.randomBlocks ? random.nextInt (juce::Range<int> (settings.minBlock, settings.blockSize + 1))
                                         : settings.blockSize;
        }

    private:
        const RenderSettings& settings;
        juce::Random random;
    };

    void renderBlocks (juce::AudioPluginInstance& plugin, const RenderSettings& settings,
                       const std::vector<TimedMessage>& events,
                       const std::vector<AutomationPoint>& automation, RenderResult& result)
    {
        SteadyPlayHead playHead (settings.sampleRate, settings.bpm);
        // The play head lives on this stack frame, which is why it is detached again before the
        // function returns.
        plugin.setPlayHead (&playHead);

        const auto outputs = result.audio.getNumChannels();
        // The buffer holds the larger of the input and output channel counts, at least 1, and
        // blockSize frames, which is the longest block next can return.
        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(),
                                                     plugin.getTotalNumOutputChannels(), 1),
                                         settings.blockSize);
        juce::MidiBuffer midi;
        BlockSizes sizes (settings);

        size_t nextEvent = 0, nextPoint = 0;
        // smallestBlock starts at the largest possible value so that the std::min below can only
        // lower it.
        result.smallestBlock = settings.blockSize;

        for (juce::int64 start = 0; start < settings.numFrames;)
        {
            // Applies every point at or before this block's start. Because blocks are cut at the
            // next point, each later point is applied exactly at its own frame.
            for (; nextPoint < automation.size() && automation[nextPoint].frame <= start; ++nextPoint)
                automation[nextPoint].value.parameter->setValue (automation[nextPoint].value.normalised);

            auto length = (juce::int64) sizes.next();
            length = std::min (length, settings.numFrames - start);

            // For example, with start 0, a size of 512 and a point at frame 300, the block is 300
            // frames long, and the point is applied when the next block starts at 300.
            if (nextPoint < automation.size())
                length = std::min (length, automation[nextPoint].frame - start);

            const auto numSamples = (int) length;
            midi.clear();

            for (; nextEvent < events.size(); ++nextEvent)
            {
                // Each event's time is rounded to the nearest frame; at 48000 Hz, 0.25 s becomes
                // frame 12000. The events are sorted, so the first one at or past the block's end
                // stops the loop, and it waits for a later block.
                const auto frame = (juce::int64) std::llround (events[nextEvent].seconds * settings.sampleRate);

                if (frame >= start + length)
                    break;

                midi.addEvent (events[nextEvent].message, (int) (frame - start));
                ++result.eventsPlayed;
            }

            // Clearing every channel means input channels carry silence and any output the plug-in
            // leaves alone reads as zero.
            buffer.clear();
            // Views the scratch channels at this block's length without copying them, so the
            // plug-in sees exactly numSamples frames.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
            playHead.moveTo (start);
            plugin.processBlock (block, midi);

            // Only as many channels as the result has are copied, which is the main output bus;
            // any other channels are dropped.
            for (int channel = 0; channel < outputs; ++channel)
                result.audio.copyFrom (channel, (int) start, block, channel, 0, numSamples);

            ++result.numBlocks;
            result.smallestBlock = std::min (result.smallestBlock, numSamples);
            result.largestBlock = std::max (result.largestBlock, numSamples);
            start += length;
        }

        // Events that no block reached lie at or after numFrames and are counted as dropped.
        result.eventsDropped = (int) (events.size() - nextEvent);
        plugin.setPlayHead (nullptr);
    }
}

RenderResult renderOffline (juce::AudioPluginInstance& plugin, const RenderSettings& settings,
                            const MidiSource& source, std::vector<AutomationPoint> automation)
{
    // exchange reads and sets the flag in one step, so even concurrent calls let only one render
    // through.
    static std::atomic<bool> rendered { false };

    if (rendered.exchange (true))
        throw HostFailure { ExitCode::usage, "a process renders only once" };

    // The sort is stable, so points on the same frame keep their given order, and the last of them
    // sets the parameter.
    std::stable_sort (automation.begin(), automation.end(),
                      [] (const auto& a, const auto& b) { return a.frame < b.frame; });

    RenderResult result;
    result.audio.setSize (plugin.getMainBusNumOutputChannels(), (int) settings.numFrames);
    result.audio.clear();

    // As a DAW's export does: the plug-in hears (VST3 kOffline) that nothing waits for the
    // blocks in real time, and may take the time it needs for each.
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (settings.sampleRate, settings.blockSize);

    auto* messageManager = juce::MessageManager::getInstance();
    // The lambda captures by reference. This works because the calling thread stays blocked in the
    // dispatch loop and then in join until the worker has finished.
    std::thread audioThread ([&]
    {
        renderBlocks (plugin, settings, source.getEvents(), automation, result);
        // Stopping the loop from the worker lets runDispatchLoop return once the last block is
        // done.
        messageManager->stopDispatchLoop();
    });

    messageManager->runDispatchLoop();
    // join ensures the worker has finished writing result before releaseResources and the return.
    audioThread.join();

    plugin.releaseResources();
    return result;
}

//==============================================================================
bool reportLevels (const juce::AudioBuffer<float>& audio, double sampleRate, float threshold)
{
    // A first or last value of -1 means no sample rose above the threshold.
    struct Levels
    {
        double peak = 0.0, sumOfSquares = 0.0;
        juce::int64 samples = 0, nonFinite = 0, first = -1, last = -1;
    };

    const auto numFrames = audio.getNumSamples();
    Levels all;

    const auto print = [&] (const juce::String& channel, const Levels& levels)
    {
        // RMS divides the sum of squares by the frame count, and an empty buffer reports 0 instead
        // of dividing by zero.
        const auto rms = levels.samples > 0 ? std::sqrt (levels.sumOfSquares / (double) levels.samples) : 0.0;

        FactLine ("LEVEL").word ("channel", channel)
                          .number ("peak", levels.peak)
                          .number ("peak_db", toDecibels (levels.peak), 2)
                          .number ("rms", rms)
                          .number ("rms_db", toDecibels (rms), 2)
                          .integer ("nonfinite", levels.nonFinite)
                          .integer ("first_sound", levels.first)
                          .integer ("last_sound", levels.last)
                          .number ("first_sound_seconds", levels.first < 0 ? -1.0 : (double) levels.first / sampleRate);
    };

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        Levels levels;
        const auto* samples = audio.getReadPointer (channel);

        for (int i = 0; i < numFrames; ++i)
        {
            const auto x = (double) samples[i];

            // Non-finite samples are counted and skipped, so a single NaN or infinity cannot spoil
            // the peak or the sum.
            if (! std::isfinite (x))
            {
                ++levels.nonFinite;
                continue;
            }

            levels.peak = std::max (levels.peak, std::abs (x));
            levels.sumOfSquares += x * x;

            if (std::abs (x) > threshold)
            {
                levels.first = levels.first < 0 ? i : levels.first;
                levels.last = i;
            }
        }

        levels.samples = numFrames;
        print (juce::String (channel), levels);

        all.peak = std::max (all.peak, levels.peak);
        all.sumOfSquares += levels.sumOfSquares;
        all.samples += levels.samples;
        all.nonFinite += levels.nonFinite;
        // The earliest first index among the channels that have one; for example, -1 and 200 give
        // 200. all.first stays -1 only if no channel has a sound.
        all.first = levels.first < 0 ? all.first : (all.first < 0 ? levels.first : std::min (all.first, levels.first));
        // std::max works here because -1 is lower than any real index.
        all.last = std::max (all.last, levels.last);
    }

    print ("all", all);
    return all.nonFinite == 0;
}

void writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    const auto failure = [&] (const juce::String& why)
    {
        return HostFailure { ExitCode::usage, "cannot write " + FactLine::quote (file.getFullPathName()) + ": " + why };
    };

    if (! file.getParentDirectory().isDirectory())
        throw failure ("the folder does not exist");

    // The temporary file sits beside the target, so the target stays untouched unless the final
    // overwrite succeeds.
    juce::TemporaryFile temporary (file);

    {
        auto stream = temporary.getFile().createOutputStream();

        if (stream == nullptr)
            throw failure ("cannot create a file there");

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));

        if (writer == nullptr)
            throw failure ("the WAV writer refused the format");

        // The stream is released only after the writer exists, so when the writer is refused, the
        // unique_ptr still deletes the stream.
        stream.release();   // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
            throw failure ("writing failed");
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        throw failure ("cannot replace the file");
}

} // namespace tessavine::host
