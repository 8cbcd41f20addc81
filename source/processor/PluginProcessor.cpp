#include "processor/PluginProcessor.h"

#include "synth/WavetableBanks.h"
#include "synth/WavetableVoice.h"

#include <system_error>

using P = tessavine::Parameter;
using tessavine::parameterId;

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int filterSubBlock = 32;
constexpr double smoothingSeconds = 0.02;

// Room for the events of one piece of a long host block (about 3500 short messages).
constexpr int pieceMidiBytes = 32768;

// Keeps the filter's cutoff where its coefficients stay finite: 0.49 of the rate is above
// 20 kHz from 44.1 kHz on, and below Nyquist at 22.05 and 32 kHz.
constexpr float maxCutoffRatio = 0.49f;

const std::vector<int> degreeZero { 0 };

auto bankGenerationLambda = []
{
    WavetableBanks::prewarmAllBanks();
};

int truncated (float value) noexcept
{
    return (int) value;
}

} // namespace

//==============================================================================
TessavineAudioProcessor::TessavineAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      presetManager (*this),
      apvts (*this, nullptr, "Parameters", createParameterLayout())
{
    synth.addSound (new WavetableSound());

    for (auto& voice : voices)
    {
        voice = new WavetableVoice();
        synth.addVoice (voice);
    }

    fetchParameterPointers();

    for (auto parameter : tessavine::tuningParameters)
        apvts.addParameterListener (parameterId (parameter), this);

    tuningEngine.setTemperament (defaultTemperamentIndex);
    enabledDegreeTables.rebuild (tuningEngine.getDegreeCount());
}

TessavineAudioProcessor::~TessavineAudioProcessor()
{
    for (auto parameter : tessavine::tuningParameters)
        apvts.removeParameterListener (parameterId (parameter), this);

    if (bankGenerationTask.valid())
        bankGenerationTask.wait();

    bankGenerationTask = {};
}

void TessavineAudioProcessor::fetchParameterPointers()
{
    for (size_t i = 0; i < parameterCells.size(); ++i)
    {
        parameterCells[i] = apvts.getRawParameterValue (tessavine::parameterTable[i].id);
        jassert (parameterCells[i] != nullptr);
    }
}

float TessavineAudioProcessor::liveValue (P parameter) const noexcept
{
    return parameterCells[(size_t) parameter]->load (std::memory_order_relaxed);
}

//==============================================================================
const juce::String TessavineAudioProcessor::getName() const    { return "Tessavine"; }

void TessavineAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (! bankGenerationTask.valid())
    {
        try
        {
            bankGenerationTask = std::async (std::launch::async, bankGenerationLambda);
        }
        catch (const std::system_error&)
        {
            // No thread to spare: build the banks here rather than let the exception reach the
            // host; the voices never build a bank themselves.
            bankGenerationLambda();
        }
    }

    const auto numChannels = getTotalNumOutputChannels();

    if (sampleRate <= 0.0 || samplesPerBlock <= 0 || numChannels <= 0)
        return;

    synth.setCurrentPlaybackSampleRate (sampleRate);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels };

    filter.prepare (spec);
    filter.reset();
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setResonance (0.707f);
    lastFilterCutoff = filter.getCutoffFrequency();

    masterGainSmoother.reset (sampleRate, smoothingSeconds);
    masterGainSmoother.setCurrentAndTargetValue (liveValue (P::masterVolume));
    cutoffSmoother.reset (sampleRate, smoothingSeconds);
    cutoffSmoother.setCurrentAndTargetValue (liveValue (P::filterCutoff));

    lfoPhaseA = lfoPhaseB = 0.0;

    const auto attack = liveValue (P::attackTime);
    const auto release = liveValue (P::releaseTime);
    const auto decay = liveValue (P::decayTime);
    const auto sustain = liveValue (P::sustainLevel);

    for (auto* voice : voices)
    {
        voice->prepareVoice (samplesPerBlock);
        voice->setEnvelope (attack, decay, sustain, release);
    }

    chorus.prepare (spec);
    chorus.reset();
    chorus.setCentreDelay (7.0f);
    chorus.setFeedback (0.0f);

    delay.prepare (spec);
    delay.reset();
    eq.prepare (spec);
    eq.reset();
    reverb.prepare (spec);
    reverb.reset();

    pieceMidi.ensureSize (pieceMidiBytes);

    preparedBlockSize = samplesPerBlock;
    preparedChannels = numChannels;
    preparedSampleRate = sampleRate;
}

void TessavineAudioProcessor::releaseResources() {}

bool TessavineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    return layouts.getMainInputChannelSet().isDisabled()
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

//==============================================================================
void TessavineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    buffer.clear();
    tuningAutomation.installPending();

    const auto numSamples = buffer.getNumSamples();

    if (preparedBlockSize <= 0 || numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    if (numSamples <= preparedBlockSize)
    {
        renderPiece (buffer, midi);
        return;
    }

    // The voices and the chorus hold only the prepared size, so a longer host block is played
    // as consecutive blocks of at most that size, each with its own share of the MIDI.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        const auto isLast = start + length >= numSamples;

        pieceMidi.clear();

        for (const auto metadata : midi)
        {
            const auto position = metadata.samplePosition;

            // Events at or past the end of the host block belong to the last piece, where the
            // synthesiser handles them after rendering, as it would for a single block.
            if (position >= start && (position < start + length || isLast))
                pieceMidi.addEvent (metadata.data, metadata.numBytes, position - start);
        }

        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        renderPiece (piece, pieceMidi);
    }
}

void TessavineAudioProcessor::renderPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    BlockParameters p;
    p.read (parameterCells);

    float startA = 0.0f, startB = 0.0f;
    advanceLfos (p, numSamples, startA, startB);
    noteLatestVelocity (midi);
    setUpVoices (p, startA, startB);

    synth.renderNextBlock (buffer, midi, 0, numSamples);

    // The voices fill the first two channels; a buffer with more than were prepared keeps the
    // rest as the synthesiser left it.
    auto block = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, (size_t) juce::jmin (buffer.getNumChannels(), preparedChannels));

    runFilter (block, p[P::filterCutoff], startA);
    runEffects (p, block);

    masterGainSmoother.setTargetValue (p[P::masterVolume]);
    masterGainSmoother.applyGain (buffer, numSamples);
}

void TessavineAudioProcessor::advanceLfos (const BlockParameters& p, int numSamples, float& startA, float& startB) noexcept
{
    const auto sampleRate = getSampleRate();

    // Without a rate the LFOs stand still rather than turning their phases into NaN.
    lfoIncrementA = sampleRate > 0.0 ? p[P::lfoRate] * twoPi / sampleRate : 0.0;
    lfoIncrementB = sampleRate > 0.0 ? p[P::lfoRate2] * twoPi / sampleRate : 0.0;

    startA = (float) lfoPhaseA;
    startB = (float) lfoPhaseB;

    lfoPhaseA = std::fmod (lfoPhaseA + lfoIncrementA * numSamples, twoPi);
    lfoPhaseB = std::fmod (lfoPhaseB + lfoIncrementB * numSamples, twoPi);

    wavetablePositionA.store (juce::jlimit (0.0f, 1.0f, std::sin (startA) * p[P::lfoDepth] + p[P::wavetablePos]), std::memory_order_relaxed);
    wavetablePositionB.store (juce::jlimit (0.0f, 1.0f, std::sin (startB) * p[P::lfoDepth2] + p[P::wavetablePos2]), std::memory_order_relaxed);
}

void TessavineAudioProcessor::noteLatestVelocity (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();

        if (message.isNoteOn())
            lastNoteVelocity = message.getFloatVelocity();
    }
}

void TessavineAudioProcessor::setUpVoices (const BlockParameters& p, float startA, float startB) noexcept
{
    const auto reader = enabledDegreeTables.read();

    // A table without indices or degrees still gives the chord builder something to work with.
    const auto& degrees = reader->enabledIndices.empty() ? degreeZero : reader->enabledIndices;
    const auto degreeCount = reader->degreeCount < 1 ? 12 : reader->degreeCount;

    WavetableVoice::ChordSettings chord;
    chord.voiceCount = p.index (P::voiceCount);
    chord.complexity = p[P::complexity];
    chord.keyRoot = p.index (P::keyRoot);
    chord.voicingMode = p.index (P::voicingMode);
    chord.enabledDegrees = &degrees;
    chord.degreeCount = degreeCount;
    chord.upperLayerChance = p[P::spacing];
    chord.lowerLayerChance = p[P::inversion];
    chord.detuneCents = p[P::detuneRandom];
    chord.strumMs = p[P::timingRandom];
    chord.tuningEngine = &tuningEngine;
    chord.random = &random;

    for (auto* voice : voices)
    {
        voice->setWavetableA (p.index (P::wavetableBank));
        voice->applyPositionLfoA (p[P::wavetablePos], startA, p[P::lfoDepth]);
        voice->setWavetableB (p.index (P::wavetableBank2));
        voice->applyPositionLfoB (p[P::wavetablePos2], startB, p[P::lfoDepth2]);
        voice->setGainA (p[P::gainA]);
        voice->setGainB (p[P::gainB]);
        voice->setStereoSpread (p[P::stereoSpread]);
        voice->setEnvelope (p[P::attackTime], p[P::decayTime], p[P::sustainLevel], p[P::releaseTime]);
        voice->setChordSettings (chord);
    }
}

void TessavineAudioProcessor::runFilter (juce::dsp::AudioBlock<float> block, float filterCutoff, float startA) noexcept
{
    // The cutoff comes from the block's snapshot; only the velocity amount and the LFO depth
    // are read here, after the render.
    auto cutoff = filterCutoff;
    const auto velocityToFilter = liveValue (P::velocityToFilter);
    const auto depth = liveValue (P::filterLfoDepth);

    if (velocityToFilter > 0.0f)
        cutoff *= 1.0f - velocityToFilter * (1.0f - lastNoteVelocity);

    cutoffSmoother.setTargetValue (cutoff);

    const auto maxCutoff = maxCutoffRatio * (float) preparedSampleRate;
    const auto numSamples = (int) block.getNumSamples();
    double angle = startA;

    for (int start = 0; start < numSamples; start += filterSubBlock)
    {
        const auto length = juce::jmin (filterSubBlock, numSamples - start);
        const auto smoothed = cutoffSmoother.skip (length);
        auto frequency = smoothed;

        if (depth > 0.0f)
            frequency = juce::jlimit (20.0f, 20000.0f, smoothed * std::exp2 (2.0f * depth * std::sin ((float) angle)));

        lastFilterCutoff = juce::jmin (frequency, maxCutoff);
        filter.setCutoffFrequency (lastFilterCutoff);

        auto sub = block.getSubBlock ((size_t) start, (size_t) length);
        filter.process (juce::dsp::ProcessContextReplacing<float> (sub));

        angle += length * lfoIncrementA;
    }
}

void TessavineAudioProcessor::runEffects (const BlockParameters& p, juce::dsp::AudioBlock<float> block) noexcept
{
    if (! p.isOn (P::chorusBypass))
    {
        chorus.setRate (p[P::chorusRate]);
        chorus.setDepth (p[P::chorusDepth]);
        chorus.setMix (p[P::chorusMix]);

        if (isMixAudible (p[P::chorusMix]))
            chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    if (! p.isOn (P::delayBypass))
    {
        delay.setTime (p[P::delayTime]);
        delay.setFeedback (p[P::delayFeedback]);
        delay.setMode (p.index (P::delayMode));
        delay.setMix (p[P::delayMix]);

        if (isMixAudible (p[P::delayMix]))
            delay.process (block);
    }

    if (! p.isOn (P::eqBypass))
    {
        eq.setLowGain (p[P::eqLowGain]);
        eq.setMidGain (p[P::eqMidGain]);
        eq.setMidFreq (p[P::eqMidFreq]);
        eq.setHighGain (p[P::eqHighGain]);

        if (isEqAudible (p[P::eqLowGain], p[P::eqMidGain], p[P::eqHighGain]))
            eq.process (block);
    }

    if (! p.isOn (P::reverbBypass))
    {
        reverb.setRoomSize (p[P::reverbSize]);
        reverb.setDamping (p[P::reverbDamp]);
        reverb.setPredelay (p[P::reverbPredelay]);
        reverb.setMix (p[P::reverbMix]);

        if (isMixAudible (p[P::reverbMix]))
            reverb.process (block);
    }
}

//==============================================================================
double TessavineAudioProcessor::getTailLengthSeconds() const   { return 2.5; }
bool TessavineAudioProcessor::acceptsMidi() const              { return true; }
bool TessavineAudioProcessor::producesMidi() const             { return false; }
bool TessavineAudioProcessor::isMidiEffect() const             { return false; }

namespace
{
std::atomic<TessavineAudioProcessor::EditorFactory> editorFactory { nullptr };
} // namespace

void TessavineAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

juce::AudioProcessorEditor* TessavineAudioProcessor::createEditor()
{
    if (auto factory = editorFactory.load())
        return factory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}

bool TessavineAudioProcessor::hasEditor() const                { return true; }

int TessavineAudioProcessor::getNumPrograms()                  { return 1; }
int TessavineAudioProcessor::getCurrentProgram()               { return 0; }
void TessavineAudioProcessor::setCurrentProgram (int)          {}
const juce::String TessavineAudioProcessor::getProgramName (int) { return {}; }
void TessavineAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void TessavineAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == parameterId (P::masterTune))
        tuningAutomation.setMasterTune ((double) newValue);
    else if (parameterID == parameterId (P::octaveStretch))
        tuningAutomation.setOctaveStretch (newValue);
    else if (parameterID == parameterId (P::pitchBendRange))
        tuningAutomation.setPitchBendRange (newValue);
    else if (parameterID == parameterId (P::temperamentPreset))
        tuningAutomation.setTemperament (truncated (newValue));
}

//==============================================================================
std::vector<ActiveNote> TessavineAudioProcessor::collectActiveVoiceLevels() const
{
    std::vector<ActiveNote> notes;

    for (const auto* voice : voices)
        appendActiveNotes (*voice, notes);

    return notes;
}

WavetableVoice* TessavineAudioProcessor::getVoice (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numVoices) ? voices[(size_t) index] : nullptr;
}

TessavineAudioProcessor::RoadState TessavineAudioProcessor::getRoadState() const noexcept
{
    RoadState state;
    state.lfoPhaseA = lfoPhaseA;
    state.lfoPhaseB = lfoPhaseB;
    state.lfoIncrementA = lfoIncrementA;
    state.lfoIncrementB = lfoIncrementB;
    state.lastNoteVelocity = lastNoteVelocity;
    state.masterGain = masterGainSmoother.getCurrentValue();
    state.masterGainTarget = masterGainSmoother.getTargetValue();
    state.cutoff = cutoffSmoother.getCurrentValue();
    state.cutoffTarget = cutoffSmoother.getTargetValue();
    state.filterCutoff = lastFilterCutoff;
    state.preparedBlockSize = preparedBlockSize;
    return state;
}
