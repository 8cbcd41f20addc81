// Offline renders (a DAW's export, the headless host) wait for the wavetable banks they use, so
// that they sound as set from the first sample and repeat exactly. Each test runs in a process of
// its own under CTest, where no bank but 0 exists when it starts, as after loading a project.

#include "ProcessorTestRig.h"

#include <complex>

using namespace tessavine;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Tells the rig's processor that it renders offline and prepares it again, as a host does
// before an export: the bank build has been running since the first preparation.
void renderOffline (ProcessorRig& rig, const Settings& settings)
{
    for (auto [id, value] : settings)
        rig.set (id, value);

    rig.processor->setNonRealtime (true);
    rig.prepare (rate, blockSize);
}

// Magnitude of the Hann-windowed spectrum of left + right over [start, end) at hz.
double levelAt (const juce::AudioBuffer<float>& audio, int start, int end, double hz)
{
    std::complex<double> sum;
    const auto length = end - start;

    for (int i = 0; i < length; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
        const auto x = (double) audio.getSample (0, start + i) + (double) audio.getSample (1, start + i);
        sum += x * window * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * i / rate);
    }

    return std::abs (sum);
}

// The largest level within 1 % of hz.
double levelNear (const juce::AudioBuffer<float>& audio, int start, int end, double hz)
{
    double level = 0.0;

    for (int k = -10; k <= 10; ++k)
        level = std::max (level, levelAt (audio, start, end, hz * (1.0 + 0.001 * k)));

    return level;
}

// One plain tone: key 69 on slot 0 only, "Sine" on oscillator A, nothing random.
const Settings sineTone {
    { parameterId (P::wavetableBank), 9.0f }, { parameterId (P::gainB), 0.0f }, { parameterId (P::voiceCount), 2.0f }, { parameterId (P::complexity), 0.0f },
    { parameterId (P::spacing), 0.0f }, { parameterId (P::inversion), 0.0f }, { parameterId (P::detuneRandom), 0.0f }, { parameterId (P::timingRandom), 0.0f },
    { parameterId (P::lfoDepth), 0.0f }, { parameterId (P::attackTime), 0.005f },
};

TEST (OfflineRender, RightAfterLoadTheFirstMillisecondsHaveNoneOfBankZerosPartials)
{
    ASSERT_FALSE (WavetableBanks::isBankReady (9)) << "run this test in a process of its own";

    ProcessorRig rig (rate, blockSize);
    renderOffline (rig, sineTone);
    const auto audio = rig.render (4800, blockSize, ProcessorRig::noteOn (69));

    // Key 69 is the 5/3 degree above the equal-tempered C of the just scale.
    const auto f = 261.6255653 * 5.0 / 3.0;
    const auto fundamental = levelNear (audio, 0, 4800, f);
    ASSERT_GT (fundamental, 1.0);

    // "JI Harmonic" at position 0.5 has these partials within a few dB of its fundamental.
    for (auto ratio : { 1.25, 1.5, 2.0, 2.5, 3.0 })
        EXPECT_LT (levelNear (audio, 0, 4800, f * ratio), 0.001 * fundamental) << "partial " << ratio;
}

TEST (OfflineRender, RepeatsExactlyWhateverTheBankBuildAndTheGeneratorDid)
{
    const Settings sound { { parameterId (P::wavetableBank), 12.0f }, { parameterId (P::wavetableBank2), 15.0f }, { parameterId (P::gainB), 0.5f } };
    juce::MidiBuffer chord;

    for (auto [key, position] : { std::pair { 60, 0 }, { 64, 700 }, { 67, 20000 } })
        chord.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), position);

    chord.addEvent (juce::MidiMessage::noteOff (1, 64), 30000);

    ProcessorRig first (rate, blockSize);
    renderOffline (first, sound);
    const auto a = first.render (48000, blockSize, chord);

    // The second render finds every bank built and its generator somewhere else entirely.
    buildAllBanks();
    ProcessorRig second (rate, blockSize);
    second.processor->getRandom().setSeed (999);
    renderOffline (second, sound);
    const auto b = second.render (48000, blockSize, chord);

    ASSERT_GT (a.getMagnitude (0, a.getNumSamples()), 0.01f);
    EXPECT_TRUE (identical (a, b));
}

// Ardour switches to offline for an export in the process calls alone, after real-time blocks
// that moved the LFOs on, with the generator wherever it was: the export still repeats.
TEST (OfflineRender, SwitchingToOfflineWithoutPreparingStartsARepeatableRender)
{
    buildAllBanks();
    juce::MidiBuffer chord;
    chord.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    chord.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 3000);

    juce::AudioBuffer<float> exports[2];

    for (int i = 0; i < 2; ++i)
    {
        ProcessorRig rig (rate, blockSize);
        rig.set (parameterId (P::filterLfoDepth), 0.5f);
        rig.processor->getRandom().setSeed (100 + i);
        rig.render (blockSize * (3 + 50 * i), blockSize);

        rig.processor->setNonRealtime (true);
        exports[i] = rig.render (48000, blockSize, chord);
    }

    ASSERT_GT (exports[0].getMagnitude (0, exports[0].getNumSamples()), 0.01f);
    EXPECT_TRUE (identical (exports[0], exports[1]));
}

// In real time the voices' choices keep coming from the generator as it stands.
TEST (OfflineRender, RealTimeRendersKeepTheirOwnRandomChoices)
{
    buildAllBanks();
    ProcessorRig first (rate, blockSize), second (rate, blockSize);
    second.processor->getRandom().setSeed (999);
    second.prepare (rate, blockSize);

    const auto a = first.render (24000, blockSize, ProcessorRig::noteOn (60));
    const auto b = second.render (24000, blockSize, ProcessorRig::noteOn (60));
    EXPECT_FALSE (identical (a, b));
}
} // namespace
