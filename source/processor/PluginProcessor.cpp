#include "processor/PluginProcessor.h"

#include "processor/ParameterIds.h"
#include "synth/WavetableBanks.h"
#include "synth/WavetableVoice.h"

#include <system_error>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int filterSubBlock = 32;
constexpr double smoothingSeconds = 0.02;

// Where the voices' random choices start in every offline render.
constexpr juce::int64 offlineRandomSeed = 0x54657373;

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

float load (const std::atomic<float>* cell) noexcept
{
    return cell->load (std::memory_order_relaxed);
}
} // namespace

//==============================================================================
// One snapshot of the audio parameters, read once per block through the cached cells.
struct TessavineAudioProcessor::BlockParameters
{
    int bankA, bankB;
    float positionA, positionB, gainA, gainB;
    float attack, decay, sustain, release;
    int voiceCount;
    float complexity;
    int keyRoot, voicingMode;
    float lfoRateA, lfoRateB, lfoDepthA, lfoDepthB;
    float filterCutoff, masterVolume;
    float stereoSpread, spacing, inversion, detuneRandom, timingRandom;
    bool chorusBypassed, delayBypassed, eqBypassed, reverbBypassed;
    float chorusRate, chorusDepth, chorusMix;
    float delayTime, delayFeedback, delayMix;
    int delayMode;
    float eqLowGain, eqMidGain, eqMidFreq, eqHighGain;
    float reverbSize, reverbDamp, reverbPredelay, reverbMix;
};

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

    for (auto* identifier : { ParameterIds::masterTune, ParameterIds::octaveStretch,
                              ParameterIds::pitchBendRange, ParameterIds::temperamentPreset })
        apvts.addParameterListener (identifier, this);

    tuningEngine.setTemperament (8);
    rebuildEnabledIntervalTable();
}

TessavineAudioProcessor::~TessavineAudioProcessor()
{
    for (auto* identifier : { ParameterIds::masterTune, ParameterIds::octaveStretch,
                              ParameterIds::pitchBendRange, ParameterIds::temperamentPreset })
        apvts.removeParameterListener (identifier, this);

    if (bankGenerationTask.valid())
        bankGenerationTask.wait();

    bankGenerationTask = {};
}

void TessavineAudioProcessor::fetchParameterPointers()
{
    namespace Id = ParameterIds;

    const std::pair<std::atomic<float>**, const char*> cells[] {
        { &voiceCountParam, Id::voiceCount },           { &complexityParam, Id::complexity },
        { &keyRootParam, Id::keyRoot },                 { &voicingModeParam, Id::voicingMode },
        { &stereoSpreadParam, Id::stereoSpread },       { &spacingParam, Id::spacing },
        { &inversionParam, Id::inversion },             { &timingRandomParam, Id::timingRandom },
        { &detuneRandomParam, Id::detuneRandom },       { &wavetableBankParam, Id::wavetableBank },
        { &wavetablePosParam, Id::wavetablePos },       { &wavetableBank2Param, Id::wavetableBank2 },
        { &wavetablePos2Param, Id::wavetablePos2 },     { &gainAParam, Id::gainA },
        { &gainBParam, Id::gainB },                     { &attackTimeParam, Id::attackTime },
        { &releaseTimeParam, Id::releaseTime },         { &decayTimeParam, Id::decayTime },
        { &sustainLevelParam, Id::sustainLevel },       { &lfoRateParam, Id::lfoRate },
        { &lfoRate2Param, Id::lfoRate2 },               { &lfoDepthParam, Id::lfoDepth },
        { &lfoDepth2Param, Id::lfoDepth2 },             { &filterCutoffParam, Id::filterCutoff },
        { &filterLfoDepthParam, Id::filterLfoDepth },   { &velocityToFilterParam, Id::velocityToFilter },
        { &masterVolumeParam, Id::masterVolume },

        { &chorusBypassParam, Id::chorusBypass },       { &chorusRateParam, Id::chorusRate },
        { &chorusDepthParam, Id::chorusDepth },         { &chorusMixParam, Id::chorusMix },
        { &delayBypassParam, Id::delayBypass },         { &delayTimeParam, Id::delayTime },
        { &delayFeedbackParam, Id::delayFeedback },     { &delayModeParam, Id::delayMode },
        { &delayMixParam, Id::delayMix },               { &eqBypassParam, Id::eqBypass },
        { &eqLowGainParam, Id::eqLowGain },             { &eqMidGainParam, Id::eqMidGain },
        { &eqMidFreqParam, Id::eqMidFreq },             { &eqHighGainParam, Id::eqHighGain },
        { &reverbBypassParam, Id::reverbBypass },       { &reverbSizeParam, Id::reverbSize },
        { &reverbDampParam, Id::reverbDamp },           { &reverbPredelayParam, Id::reverbPredelay },
        { &reverbMixParam, Id::reverbMix },
    };

    for (auto& [cell, identifier] : cells)
    {
        *cell = apvts.getRawParameterValue (identifier);
        jassert (*cell != nullptr);
    }
}

//==============================================================================
const juce::String TessavineAudioProcessor::getName() const    { return "Tessavine"; }

void TessavineAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The banks the sound uses now are built first; a bank chosen later moves ahead in turn.
    requestedBankB = truncated (load (wavetableBank2Param));
    requestedBankA = truncated (load (wavetableBankParam));
    WavetableBanks::requestBank (requestedBankB);
    WavetableBanks::requestBank (requestedBankA);

    // Offline renders are repeatable: the voices' random choices start from the same seed.
    renderingOffline = isNonRealtime();

    if (renderingOffline)
        random.setSeed (offlineRandomSeed);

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
    masterGainSmoother.setCurrentAndTargetValue (load (masterVolumeParam));
    cutoffSmoother.reset (sampleRate, smoothingSeconds);
    cutoffSmoother.setCurrentAndTargetValue (load (filterCutoffParam));

    lfoPhaseA = lfoPhaseB = 0.0;

    const auto attack = load (attackTimeParam);
    const auto release = load (releaseTimeParam);
    const auto decay = load (decayTimeParam);
    const auto sustain = load (sustainLevelParam);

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
    eq.setLowGain (load (eqLowGainParam));
    eq.setMidGain (load (eqMidGainParam));
    eq.setMidFreq (load (eqMidFreqParam));
    eq.setHighGain (load (eqHighGainParam));
    eq.prepare (spec);
    eq.reset();
    reverb.prepare (spec);
    reverb.reset();

    pieceMidi.ensureSize (pieceMidiBytes);

    firstBlockSincePrepare = true;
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

    // A host may switch to offline for an export without preparing again (Ardour does): the
    // export then starts as a prepared offline render does, so that every export repeats.
    if (isNonRealtime() != renderingOffline)
    {
        renderingOffline = ! renderingOffline;

        if (renderingOffline)
        {
            random.setSeed (offlineRandomSeed);
            lfoPhaseA = lfoPhaseB = 0.0;
        }
    }

    buffer.clear();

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

TessavineAudioProcessor::BlockParameters TessavineAudioProcessor::readParameters() const noexcept
{
    BlockParameters p;

    p.bankA = truncated (load (wavetableBankParam));
    p.bankB = truncated (load (wavetableBank2Param));
    p.positionA = load (wavetablePosParam);
    p.positionB = load (wavetablePos2Param);
    p.gainA = load (gainAParam);
    p.gainB = load (gainBParam);
    p.attack = load (attackTimeParam);
    p.decay = load (decayTimeParam);
    p.sustain = load (sustainLevelParam);
    p.release = load (releaseTimeParam);
    p.voiceCount = truncated (load (voiceCountParam));
    p.complexity = load (complexityParam);
    p.keyRoot = truncated (load (keyRootParam));
    p.voicingMode = truncated (load (voicingModeParam));
    p.lfoRateA = load (lfoRateParam);
    p.lfoRateB = load (lfoRate2Param);
    p.lfoDepthA = load (lfoDepthParam);
    p.lfoDepthB = load (lfoDepth2Param);
    p.filterCutoff = load (filterCutoffParam);
    p.masterVolume = load (masterVolumeParam);
    p.stereoSpread = load (stereoSpreadParam);
    p.spacing = load (spacingParam);
    p.inversion = load (inversionParam);
    p.detuneRandom = load (detuneRandomParam);
    p.timingRandom = load (timingRandomParam);
    p.chorusBypassed = isBypassed (load (chorusBypassParam));
    p.delayBypassed = isBypassed (load (delayBypassParam));
    p.eqBypassed = isBypassed (load (eqBypassParam));
    p.reverbBypassed = isBypassed (load (reverbBypassParam));
    p.chorusRate = load (chorusRateParam);
    p.chorusDepth = load (chorusDepthParam);
    p.chorusMix = load (chorusMixParam);
    p.delayTime = load (delayTimeParam);
    p.delayFeedback = load (delayFeedbackParam);
    p.delayMode = truncated (load (delayModeParam));
    p.delayMix = load (delayMixParam);
    p.eqLowGain = load (eqLowGainParam);
    p.eqMidGain = load (eqMidGainParam);
    p.eqMidFreq = load (eqMidFreqParam);
    p.eqHighGain = load (eqHighGainParam);
    p.reverbSize = load (reverbSizeParam);
    p.reverbDamp = load (reverbDampParam);
    p.reverbPredelay = load (reverbPredelayParam);
    p.reverbMix = load (reverbMixParam);

    return p;
}

void TessavineAudioProcessor::renderPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto p = readParameters();

    prepareSelectedBanks (p);

    float startA = 0.0f, startB = 0.0f;
    advanceLfos (p, numSamples, startA, startB);
    noteLatestVelocity (midi);
    setUpVoices (p, startA, startB);

    synth.renderNextBlock (buffer, midi, 0, numSamples);

    // The voices fill the first two channels; a buffer with more than were prepared keeps the
    // rest as the synthesiser left it.
    auto block = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, (size_t) juce::jmin (buffer.getNumChannels(), preparedChannels));

    runFilter (block, p.filterCutoff, startA);
    runEffects (p, block);

    masterGainSmoother.setTargetValue (p.masterVolume);
    masterGainSmoother.applyGain (buffer, numSamples);
    firstBlockSincePrepare = false;
}

void TessavineAudioProcessor::prepareSelectedBanks (const BlockParameters& p) noexcept
{
    if (isNonRealtime())
    {
        // Nothing waits for this block in real time, so the voices get the banks they are set
        // to from the first sample on: the render is the same however far the build has got.
        try
        {
            WavetableBanks::getBank (p.bankA);
            WavetableBanks::getBank (p.bankB);
        }
        catch (...)
        {
            // No memory for a bank: the voices keep the bank they have, as in real time.
        }

        return;
    }

    // In real time the voices keep their bank until the new one is ready; a newly chosen bank
    // goes to the front of the background build.
    if (p.bankB != requestedBankB)
    {
        requestedBankB = p.bankB;
        WavetableBanks::requestBank (p.bankB);
    }

    if (p.bankA != requestedBankA)
    {
        requestedBankA = p.bankA;
        WavetableBanks::requestBank (p.bankA);
    }
}

void TessavineAudioProcessor::advanceLfos (const BlockParameters& p, int numSamples, float& startA, float& startB) noexcept
{
    const auto sampleRate = getSampleRate();

    // Without a rate the LFOs stand still rather than turning their phases into NaN.
    lfoIncrementA = sampleRate > 0.0 ? p.lfoRateA * twoPi / sampleRate : 0.0;
    lfoIncrementB = sampleRate > 0.0 ? p.lfoRateB * twoPi / sampleRate : 0.0;

    startA = (float) lfoPhaseA;
    startB = (float) lfoPhaseB;

    lfoPhaseA = std::fmod (lfoPhaseA + lfoIncrementA * numSamples, twoPi);
    lfoPhaseB = std::fmod (lfoPhaseB + lfoIncrementB * numSamples, twoPi);

    wavetablePositionA.store (juce::jlimit (0.0f, 1.0f, std::sin (startA) * p.lfoDepthA + p.positionA), std::memory_order_relaxed);
    wavetablePositionB.store (juce::jlimit (0.0f, 1.0f, std::sin (startB) * p.lfoDepthB + p.positionB), std::memory_order_relaxed);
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
    const auto reader = enabledIntervalTables.read();

    // A table without indices or degrees still gives the chord builder something to work with.
    const auto& degrees = reader->enabledIndices.empty() ? degreeZero : reader->enabledIndices;
    const auto degreeCount = reader->degreeCount < 1 ? 12 : reader->degreeCount;

    for (auto* voice : voices)
    {
        voice->setWavetableA (p.bankA);
        voice->applyPositionLfoA (p.positionA, startA, p.lfoDepthA);
        voice->setWavetableB (p.bankB);
        voice->applyPositionLfoB (p.positionB, startB, p.lfoDepthB);
        voice->setGainA (p.gainA);
        voice->setGainB (p.gainB);
        voice->setStereoSpread (p.stereoSpread);
        voice->setEnvelope (p.attack, p.decay, p.sustain, p.release);
        voice->setVoicingParameters (p.voiceCount, p.complexity, p.keyRoot, degrees, degreeCount,
                                     p.spacing, p.inversion, p.detuneRandom, p.timingRandom, p.voicingMode,
                                     &voiceContext, &tuningEngine, &random);
    }
}

void TessavineAudioProcessor::runFilter (juce::dsp::AudioBlock<float> block, float filterCutoff, float startA) noexcept
{
    // The cutoff comes from the block's snapshot; only the velocity amount and the LFO depth
    // are read here, after the render.
    auto cutoff = filterCutoff;
    const auto velocityToFilter = load (velocityToFilterParam);
    const auto depth = load (filterLfoDepthParam);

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
    if (! p.chorusBypassed)
    {
        chorus.setRate (p.chorusRate);
        chorus.setDepth (p.chorusDepth);
        chorus.setMix (p.chorusMix);

        if (isMixAudible (p.chorusMix))
            chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    if (! p.delayBypassed)
    {
        delay.setTime (p.delayTime);
        delay.setFeedback (p.delayFeedback);
        delay.setMode (p.delayMode);
        delay.setMix (p.delayMix);

        if (isMixAudible (p.delayMix))
            delay.process (block);
    }

    if (! p.eqBypassed)
    {
        eq.setLowGain (p.eqLowGain);
        eq.setMidGain (p.eqMidGain);
        eq.setMidFreq (p.eqMidFreq);
        eq.setHighGain (p.eqHighGain);

        // A glide away from audible gains runs to its end, so that turning the gains back to
        // 0 dB fades the bands out rather than dropping them.
        if (isEqAudible (p.eqLowGain, p.eqMidGain, p.eqHighGain) || eq.isGlidingAudibly())
        {
            if (firstBlockSincePrepare)
                eq.updateCoefficients();

            eq.process (block);
        }
    }

    if (! p.reverbBypassed)
    {
        reverb.setRoomSize (p.reverbSize);
        reverb.setDamping (p.reverbDamp);
        reverb.setPredelay (p.reverbPredelay);
        reverb.setMix (p.reverbMix);

        if (isMixAudible (p.reverbMix))
            reverb.process (block);
    }
}

//==============================================================================
double TessavineAudioProcessor::getTailLengthSeconds() const   { return 2.5; }
bool TessavineAudioProcessor::acceptsMidi() const              { return true; }
bool TessavineAudioProcessor::producesMidi() const             { return false; }
bool TessavineAudioProcessor::isMidiEffect() const             { return false; }

juce::AudioProcessorEditor* TessavineAudioProcessor::createEditor()
{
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
    if (parameterID == ParameterIds::masterTune)
    {
        tuningEngine.setMasterTune ((double) newValue);
    }
    else if (parameterID == ParameterIds::octaveStretch)
    {
        tuningEngine.setOctaveStretch (newValue);
    }
    else if (parameterID == ParameterIds::pitchBendRange)
    {
        tuningEngine.setPitchBendRange (newValue);
    }
    else if (parameterID == ParameterIds::temperamentPreset)
    {
        tuningEngine.setTemperament (truncated (newValue));
        syncEnabledIntervalTable();
    }
}

//==============================================================================
void TessavineAudioProcessor::rebuildEnabledIntervalTable()
{
    enabledIntervalTables.rebuild (tuningEngine.getScaleSize());
}

void TessavineAudioProcessor::syncEnabledIntervalTable()
{
    enabledIntervalTables.sync (tuningEngine.getScaleSize());
}

void TessavineAudioProcessor::writeEnabledInterval (int degree, bool enabled)
{
    enabledIntervalTables.write (degree, enabled);
}

std::vector<bool> TessavineAudioProcessor::copyEnabledIntervalFlags()
{
    return enabledIntervalTables.copyFlags();
}

void TessavineAudioProcessor::restoreEnabledIntervalFlags (const juce::StringArray& tokens)
{
    std::vector<bool> flags;
    flags.reserve ((size_t) tokens.size());

    for (const auto& token : tokens)
        flags.push_back (token == "1");

    enabledIntervalTables.restore (flags, tuningEngine.getScaleSize());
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
