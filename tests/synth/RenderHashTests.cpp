// The voices' output, bit for bit, at every host block size from 32 to 2048 samples.
//
// Eight keys of the default sound and of the heaviest sound (twelve slots, both octave layers,
// both oscillators, both position LFOs sweeping) are rendered the way the processor drives the
// voices, and each render is reduced to a hash of the bits of every sample. The stored hashes
// come from the plain one-oscillator-at-a-time render; a faster render must reproduce them
// exactly. A change that is meant to alter the sound has to renew them (the failure message
// gives the new value).

#include "support/VoiceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <ostream>
#include <sstream>

using namespace tessavine;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr int renderLength = 48000;

/** What the processor hands the voices every block. */
struct Sound
{
    int bankA = 0, bankB = 1;
    float positionA = 0.5f, positionB = 0.5f;
    float lfoRateA = 0.5f, lfoRateB = 0.5f, lfoDepthA = 0.25f, lfoDepthB = 0.0f;
    float gainA = 1.0f, gainB = 0.0f;
    float stereoSpread = 0.5f;
    float attack = 0.5f, decay = 0.1f, sustain = 1.0f, release = 2.0f;
    int voiceCount = 5;
    float complexity = 0.5f;
    float upperLayerChance = 0.0f, lowerLayerChance = 0.3f;
    float detuneCents = 5.0f, strumMs = 10.0f;
    int layerChancesFrom = 0; // before this sample both layer chances are 0
};

// The instrument as it starts.
Sound defaultSound()
{
    return {};
}

// Every slot and layer of every voice at work, the frames moving every block. The octave layers
// come in after a quarter second, so that the first keys glide through all three layers sounding
// at once and the later ones start with both. The banks are the ones the default sound builds
// anyway; which frames are read does not change how they are read.
Sound heaviestSound()
{
    Sound s;
    s.voiceCount = 12;
    s.complexity = 1.0f;
    s.upperLayerChance = 1.0f;
    s.lowerLayerChance = 1.0f;
    s.gainB = 1.0f;
    s.lfoDepthA = 0.5f;
    s.lfoDepthB = 0.5f;
    s.lfoRateA = 5.0f;
    s.lfoRateB = 3.0f;
    s.release = 10.0f;
    s.layerChancesFrom = 12000;
    return s;
}

struct Event
{
    int sample;
    int key;
    bool on;
};

// Keys that start inside blocks (so the synthesiser splits its render calls), a release, and a
// key struck again while it still sounds.
constexpr Event events[] = {
    { 0, 48, true },     { 37, 51, true },    { 300, 54, true },   { 1111, 57, true },
    { 2500, 60, true },  { 4000, 63, true },  { 7000, 66, true },  { 9001, 69, true },
    { 20000, 54, false }, { 33333, 54, true },
};

/** FNV-1a over the bits of every sample, left channel first. */
std::uint64_t hashOf (const juce::AudioBuffer<float>& buffer)
{
    std::uint64_t h = 14695981039346656037ull;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, buffer.getReadPointer (channel) + i, sizeof bits);

            for (int byte = 0; byte < 4; ++byte)
            {
                h ^= (bits >> (8 * byte)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    }

    return h;
}

/** Renders the events with eight voices in blocks of `blockSize`, set up before every block as
    the processor sets them up, the position LFOs advancing block by block. */
juce::AudioBuffer<float> render (const Sound& sound, int blockSize)
{
    tessavine::test::Rig rig (sampleRate, blockSize, 8, 1234);
    WavetableBanks::getBank (sound.bankA);
    WavetableBanks::getBank (sound.bankB);

    auto& s = rig.settings;
    s.bankA = sound.bankA;
    s.bankB = sound.bankB;
    s.positionA = sound.positionA;
    s.positionB = sound.positionB;
    s.lfoDepthA = sound.lfoDepthA;
    s.lfoDepthB = sound.lfoDepthB;
    s.gainA = sound.gainA;
    s.gainB = sound.gainB;
    s.stereoSpread = sound.stereoSpread;
    s.attack = sound.attack;
    s.decay = sound.decay;
    s.sustain = sound.sustain;
    s.release = sound.release;
    s.voiceCount = sound.voiceCount;
    s.complexity = sound.complexity;
    s.voicingMode = WavetableVoice::ChordSettings().voicingMode;
    s.detuneCents = sound.detuneCents;
    s.strumMs = sound.strumMs;

    juce::AudioBuffer<float> out (2, renderLength);
    out.clear();

    double lfoPhaseA = 0.0, lfoPhaseB = 0.0;
    const auto incrementA = sound.lfoRateA * twoPi / sampleRate;
    const auto incrementB = sound.lfoRateB * twoPi / sampleRate;

    for (int start = 0; start < renderLength; start += blockSize)
    {
        const auto n = std::min (blockSize, renderLength - start);
        s.lfoPhaseA = (float) lfoPhaseA;
        s.lfoPhaseB = (float) lfoPhaseB;
        lfoPhaseA = std::fmod (lfoPhaseA + incrementA * n, twoPi);
        lfoPhaseB = std::fmod (lfoPhaseB + incrementB * n, twoPi);

        const auto layers = start >= sound.layerChancesFrom;
        s.upperLayerChance = layers ? sound.upperLayerChance : 0.0f;
        s.lowerLayerChance = layers ? sound.lowerLayerChance : 0.0f;

        // The synthesiser reads event times as positions in the buffer it renders into.
        juce::MidiBuffer midi;

        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
                midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.key, (juce::uint8) 100)
                                    : juce::MidiMessage::noteOff (1, e.key), e.sample);

        rig.renderBlock (out, midi, start, n);
    }

    return out;
}

std::string hex (std::uint64_t value)
{
    std::ostringstream s;
    s << "0x" << std::hex << value;
    return s.str();
}

struct HashCase
{
    int blockSize;
    std::uint64_t defaultSound, heaviestSound;
};

void PrintTo (const HashCase& c, std::ostream* os)
{
    *os << "blocks of " << c.blockSize;
}

class RenderHash : public ::testing::TestWithParam<HashCase> {};
} // namespace

TEST_P (RenderHash, EveryBlockSizeRendersTheSameBitsAsTheReferenceRender)
{
    const auto& c = GetParam();

    for (auto [name, sound, expected] : { std::make_tuple ("default sound", defaultSound(), c.defaultSound),
                                          std::make_tuple ("heaviest sound", heaviestSound(), c.heaviestSound) })
    {
        SCOPED_TRACE (name);
        const auto out = render (sound, c.blockSize);

        // A silent render would hash alike whatever the oscillators did.
        ASSERT_GT (tessavine::test::maxAbs (out.getReadPointer (0), renderLength), 0.01f);
        ASSERT_GT (tessavine::test::maxAbs (out.getReadPointer (1), renderLength), 0.01f);

        EXPECT_EQ (hex (hashOf (out)), hex (expected));
    }
}

INSTANTIATE_TEST_SUITE_P (Voice, RenderHash,
                          ::testing::Values (HashCase { 32, 0xfe6a536091dccebb, 0x2c6174d4e139791e },
                                             HashCase { 64, 0x958f2a0cc7ab3584, 0xf1f7a971dfccd079 },
                                             HashCase { 128, 0x1d013199aa645b8d, 0x290e0619328705e3 },
                                             HashCase { 256, 0x93d283755153e56c, 0xf0087f94f84c36ed },
                                             HashCase { 512, 0x10bdf162c7ab799d, 0x742f9941c3563a4b },
                                             HashCase { 1024, 0xb274656267229bf2, 0x1ad517f19a77bc34 },
                                             HashCase { 2048, 0x6b73b1fef5344c, 0xfa0e572a67dbe296 }),
                          [] (const auto& info) { return "Block" + std::to_string (info.param.blockSize); });
