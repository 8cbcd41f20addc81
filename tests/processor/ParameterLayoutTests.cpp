/*
 * Pins down the processor's 50 parameters as a host sees them. A table of Row literals gives, in
 * host order, each parameter's identifier, name, kind, range, default and label. The fixture holds
 * a fresh processor, and its at() fetches the parameter at a host index as a RangedAudioParameter.
 * Each test walks the table or its own case list and checks identity and order, parameter classes,
 * ranges and defaults, choice texts, the normalised values and texts of a new instance, and how
 * out-of-range requests are clamped or snapped.
 */
#include "ProcessorTestRig.h"

using namespace tessavine;

namespace
{
// Chooses which JUCE parameter class a row must be in KindsRangesAndDefaults.
enum class Kind { floating, integer, choice, boolean };

struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // Only floating rows have their interval and skew compared; for other kinds only start and end
    // are read.
    float start, end, interval, skew;   // floats; integer: start..end
    // Compared after convertFrom0to1, so the value is in real units; for example, Temperament 8
    // lands on "Just Intonation" in the choice list.
    float defaultValue;                 // real value (choice: index, bool: 0/1)
    const char* label;
};

// Short aliases keep each row on one line; integer has none because voiceCount is its only row.
constexpr auto F = Kind::floating;
constexpr auto C = Kind::choice;
constexpr auto B = Kind::boolean;

// The host's view of every parameter, in host order.
const std::vector<Row> rows {
    { "voiceCount", "Voice Count", Kind::integer, 2, 12, 1, 1, 5, "" },
    { "complexity", "Complexity", F, 0, 1, 0.01f, 1, 0.5f, "" },
    { "keyRoot", "Key Root", C, 0, 11, 1, 1, 0, "" },
    { "voicingMode", "Voicing Mode", C, 0, 6, 1, 1, 0, "" },
    { "tuning_masterTune", "Master Tune", F, 400, 480, 0.1f, 1, 440, "Hz" },
    { "tuning_octaveStretch", "Octave Stretch", F, 0.95f, 1.25f, 0.001f, 1, 1, "" },
    { "tuning_pitchBendRange", "Pitch Bend Range", F, 1, 48, 1, 1, 2, "st" },
    { "tuning_temperamentPreset", "Temperament", C, 0, 10, 1, 1, 8, "" },
    { "stereoSpread", "Stereo Spread", F, 0, 1, 0.01f, 1, 0.5f, "" },
    { "spacing", "Spacing", F, 0, 1, 0.01f, 1, 0, "" },
    { "inversion", "Inversion", F, 0, 1, 0.01f, 1, 0.3f, "" },
    { "timingRandom", "Timing Random", F, 0, 100, 0.1f, 1, 10, "ms" },
    { "detuneRandom", "Detune Random", F, 0, 50, 0.1f, 1, 5, "cents" },
    { "wavetableBank", "Wavetable A", C, 0, 19, 1, 1, 0, "" },
    { "wavetablePos", "Position A", F, 0, 1, 0.01f, 1, 0.5f, "" },
    { "wavetableBank2", "Wavetable B", C, 0, 19, 1, 1, 1, "" },
    { "wavetablePos2", "Position B", F, 0, 1, 0.01f, 1, 0.5f, "" },
    { "gainA", "Gain A", F, 0, 1, 0.01f, 1, 1, "" },
    { "gainB", "Gain B", F, 0, 1, 0.01f, 1, 0, "" },
    { "lfoRate", "LFO Rate A", F, 0.01f, 20, 0.01f, 0.3f, 0.5f, "Hz" },
    { "lfoRate2", "LFO Rate B", F, 0.01f, 20, 0.01f, 0.3f, 0.5f, "Hz" },
    { "lfoDepth", "LFO Depth A", F, 0, 1, 0.01f, 1, 0.25f, "" },
    { "lfoDepth2", "LFO Depth B", F, 0, 1, 0.01f, 1, 0, "" },
    { "attackTime", "Attack", F, 0.001f, 5, 0.001f, 0.3f, 0.5f, "s" },
    { "releaseTime", "Release", F, 0.01f, 10, 0.01f, 0.4f, 2, "s" },
    { "decayTime", "Decay", F, 0.01f, 5, 0.001f, 0.3f, 0.1f, "s" },
    { "sustainLevel", "Sustain", F, 0, 1, 0.01f, 1, 1, "" },
    { "filterCutoff", "Filter Cutoff", F, 20, 20000, 1, 0.25f, 8000, "Hz" },
    { "filterLfoDepth", "Filter LFO Depth", F, 0, 1, 0.01f, 1, 0, "" },
    { "velocityToFilter", "Velocity to Filter", F, 0, 1, 0.01f, 1, 0, "" },
    { "masterVolume", "Master Volume", F, 0, 1.26f, 0.01f, 1, 1, "" },
    { "chorusBypass", "Chorus Bypass", B, 0, 1, 1, 1, 0, "" },
    { "chorusRate", "Chorus Rate", F, 0.1f, 10, 0.01f, 0.4f, 1, "" },
    { "chorusDepth", "Chorus Depth", F, 0, 1, 0.001f, 1, 0.5f, "" },
    { "chorusMix", "Chorus Mix", F, 0, 1, 0.001f, 1, 0, "" },
    { "delayBypass", "Delay Bypass", B, 0, 1, 1, 1, 0, "" },
    { "delayTime", "Delay Time", F, 0.001f, 2, 0.001f, 0.35f, 0.375f, "" },
    { "delayFeedback", "Delay Feedback", F, 0, 0.95f, 0.001f, 1, 0.3f, "" },
    { "delayMode", "Delay Mode", C, 0, 1, 1, 1, 0, "" },
    { "delayMix", "Delay Mix", F, 0, 1, 0.001f, 1, 0, "" },
    { "eqBypass", "EQ Bypass", B, 0, 1, 1, 1, 0, "" },
    { "eqLowGain", "EQ Low Gain", F, -12, 12, 0.1f, 1, 0, "" },
    { "eqMidGain", "EQ Mid Gain", F, -12, 12, 0.1f, 1, 0, "" },
    { "eqMidFreq", "EQ Mid Freq", F, 200, 8000, 0.1f, 0.35f, 1000, "" },
    { "eqHighGain", "EQ High Gain", F, -12, 12, 0.1f, 1, 0, "" },
    { "reverbBypass", "Reverb Bypass", B, 0, 1, 1, 1, 0, "" },
    { "reverbSize", "Reverb Size", F, 0, 1, 0.001f, 1, 0.5f, "" },
    { "reverbDamp", "Reverb Damping", F, 0, 1, 0.001f, 1, 0.5f, "" },
    { "reverbPredelay", "Reverb Pre-delay", F, 0, 200, 0.1f, 0.5f, 20, "" },
    { "reverbMix", "Reverb Mix", F, 0, 1, 0.001f, 1, 0, "" },
};

// Each TEST_F builds its own processor, so every value read is that of a new instance.
struct ParameterLayoutTest : public ::testing::Test
{
    TessavineAudioProcessor processor;

    juce::RangedAudioParameter* at (int index) const
    {
        // dynamic_cast yields null for a parameter that is not ranged; FiftyParametersInHostOrder
        // asserts on that before using it.
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }
};

TEST_F (ParameterLayoutTest, FiftyParametersInHostOrder)
{
    // Both sizes are checked first, so the index loop cannot read past either the table or the
    // processor's list.
    ASSERT_EQ (rows.size(), 50u);
    ASSERT_EQ (processor.getParameters().size(), 50);

    for (int i = 0; i < 50; ++i)
    {
        const auto& row = rows[(size_t) i];
        SCOPED_TRACE (row.id);
        auto* p = at (i);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getParameterIndex(), i);
        // A limit of 100 characters is larger than any name in the table, so the full name is
        // compared.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // parameterIds must list the identifiers in the same host order as the processor.
        EXPECT_EQ (juce::String (tessavine::parameterIds[(size_t) i]), row.id);
    }
}

TEST_F (ParameterLayoutTest, KindsRangesAndDefaults)
{
    for (int i = 0; i < 50; ++i)
    {
        const auto& row = rows[(size_t) i];
        SCOPED_TRACE (row.id);
        auto* p = at (i);
        const auto& range = p->getNormalisableRange();

        // Each kind must be exactly its JUCE class; a cast to the wrong class gives null and
        // fails.
        switch (row.kind)
        {
            case Kind::floating:   EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case Kind::integer:    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr); break;
            case Kind::choice:     EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr); break;
            case Kind::boolean:    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
        }

        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);

        // Interval and skew are compared only for floats; symmetricSkew false means the skew bends
        // the whole range from its start instead of being mirrored about a centre.
        if (row.kind == Kind::floating)
        {
            EXPECT_FLOAT_EQ (range.interval, row.interval);
            EXPECT_FLOAT_EQ (range.skew, row.skew);
            EXPECT_FALSE (range.symmetricSkew);
        }

        // The default is checked twice, through the normalised default and through the raw value
        // the tree holds; for example, filterCutoff must come back as 8000 Hz from both.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST_F (ParameterLayoutTest, ChoiceTexts)
{
    const std::vector<std::pair<const char*, juce::StringArray>> expected {
        { "keyRoot", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
        { "voicingMode", { "Free", "Close", "Open", "Drop-2", "Thirds", "Quartal", "Quintal" } },
        { "tuning_temperamentPreset", { "Equal 12-TET", "Pythagorean", "Zarlino", "Meantone (1/4)", "Werckmeister III",
                                        "Kirnberger III", "Vallotti", "Well Tempered", "Just Intonation", "Bohlen-Pierce", "Custom" } },
        { "wavetableBank", { "JI Harmonic", "Warm Analog", "Choir", "Strings", "Glass", "Evolving", "Organ", "Ethereal",
                             "Dark Matter", "Sine", "Square", "Triangle", "Spectral Cloud", "Metallic Resonance",
                             "Formant Vowel", "Warm Sub", "Soft Flute", "Velvet Pad", "Whisper", "Deep Haze" } },
        { "delayMode", { "Normal", "PingPong" } },
    };

    // Each list is compared whole, so the order of the texts, and with it the index of each
    // choice, is pinned as well as the texts.
    for (const auto& [id, texts] : expected)
    {
        SCOPED_TRACE (id);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterTree().getParameter (id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices, texts);
    }

    auto* bankB = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterTree().getParameter ("wavetableBank2"));
    auto* bankA = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterTree().getParameter ("wavetableBank"));
    // Oscillator B must offer the same banks, in the same order, as A.
    EXPECT_EQ (bankB->choices, bankA->choices);

    // Ties choice index i to WavetableBanks bank i, so the bank the parameter names is the bank
    // that gets loaded.
    for (int i = 0; i < WavetableBanks::numBanks; ++i)
        EXPECT_EQ (bankA->choices[i], juce::String (WavetableBanks::getBankName (i))) << "bank " << i;
}

// What a host displays for a fresh instance.
TEST_F (ParameterLayoutTest, HostViewOfDefaults)
{
    struct Case { const char* id; const char* text; float normalised; float tolerance; };
    // Worked values: Temperament 8 of 0..10 gives 0.8, and bank B's default 1 of 0..19 gives 1/19.
    // voiceCount 5 of 2..12 gives (5-2)/10 = 0.3. filterCutoff 8000 with skew 0.25 gives
    // ((8000-20)/19980)^0.25 ≈ 0.795, and lfoRate 0.5 with skew 0.3 gives (0.49/19.99)^0.3 ≈
    // 0.329, hence the looser tolerance on those two.
    const std::vector<Case> cases {
        { "tuning_temperamentPreset", "Just Intonation", 0.8f, 1.0e-6f },
        { "wavetableBank", "JI Harmonic", 0.0f, 1.0e-6f },
        { "wavetableBank2", "Warm Analog", 1.0f / 19.0f, 1.0e-6f },
        { "voiceCount", "5", 0.3f, 1.0e-6f },
        { "filterCutoff", nullptr, 0.795f, 0.001f },
        { "lfoRate", nullptr, 0.329f, 0.001f },
        { "delayMode", "Normal", 0.0f, 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = processor.getParameterTree().getParameter (c.id);
        EXPECT_NEAR (p->getValue(), c.normalised, c.tolerance);

        // Rows with a null text check only the normalised value.
        if (c.text != nullptr)
        {
            EXPECT_EQ (p->getCurrentValueAsText(), c.text);
        }
    }
}

TEST_F (ParameterLayoutTest, EdgesOfTheValueSpaces)
{
    // request is in real units; stored is what the tree must hold after the host-style round trip.
    struct Case { const char* id; float request; float stored; };
    // Requests outside the range land on its ends, for example masterVolume 2.0 on 1.26;
    // voiceCount 7.4 lands on the integer 7.
    const std::vector<Case> cases {
        { "masterVolume", 2.0f, 1.26f },
        { "delayFeedback", 1.0f, 0.95f },
        { "tuning_octaveStretch", 0.5f, 0.95f },
        { "tuning_octaveStretch", 2.0f, 1.25f },
        { "attackTime", 0.0f, 0.001f },
        { "decayTime", 0.0f, 0.01f },
        { "releaseTime", 20.0f, 10.0f },
        { "voiceCount", 13.0f, 12.0f },
        { "voiceCount", 7.4f, 7.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.request));
        auto* p = processor.getParameterTree().getParameter (c.id);
        // Goes through the normalised value as a host would, so clamping comes from convertTo0to1
        // and snapping from the parameter itself.
        p->setValueNotifyingHost (p->convertTo0to1 (c.request));
        EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue (c.id)->load(), c.stored);
    }
}

} // namespace
