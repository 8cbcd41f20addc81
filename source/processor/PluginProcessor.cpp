#include "processor/PluginProcessor.h"

#include "synth/WavetableBanks.h"
#include "synth/WavetableVoice.h"

#include <system_error>

namespace tessavine
{
using P = Parameter;

namespace
{
// Where the voices' random choices start in every offline render.
constexpr juce::int64 offlineRandomSeed = 0x54657373;

// Room for the events of one piece of a long host block (about 3500 short messages).
constexpr int pieceMidiBytes = 32768;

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

    for (auto parameter : tuningParameters)
        apvts.addParameterListener (parameterId (parameter), this);
}

TessavineAudioProcessor::~TessavineAudioProcessor()
{
    for (auto parameter : tuningParameters)
        apvts.removeParameterListener (parameterId (parameter), this);

    if (bankGenerationTask.valid())
        bankGenerationTask.wait();

    bankGenerationTask = {};
}

void TessavineAudioProcessor::fetchParameterPointers()
{
    for (size_t i = 0; i < parameterCells.size(); ++i)
    {
        parameterCells[i] = apvts.getRawParameterValue (parameterTable[i].id);
        jassert (parameterCells[i] != nullptr);
    }
}

//==============================================================================
const juce::String TessavineAudioProcessor::getName() const    { return "Tessavine"; }

void TessavineAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    BlockParameters p;
    p.read (parameterCells);

    // The banks the sound uses now are built first; a bank chosen later moves ahead in turn.
    requestedBankB = p.index (P::wavetableBank2);
    requestedBankA = p.index (P::wavetableBank);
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

    signalChain.prepare (spec, p);

    for (auto* voice : voices)
    {
        voice->prepareVoice (samplesPerBlock);
        voice->setEnvelope (p[P::attackTime], p[P::decayTime], p[P::sustainLevel], p[P::releaseTime]);
    }

    pieceMidi.ensureSize (pieceMidiBytes);

    preparedBlockSize = samplesPerBlock;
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
            signalChain.resetLfos();
        }
    }

    buffer.clear();
    tuning.getAutomation().installPending();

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

    prepareSelectedBanks (p);

    const auto lfos = signalChain.startBlock (p, getSampleRate(), numSamples, midi);
    wavetablePositionA.store (lfos.positionA, std::memory_order_relaxed);
    wavetablePositionB.store (lfos.positionB, std::memory_order_relaxed);
    setUpVoices (p, lfos);

    synth.renderNextBlock (buffer, midi, 0, numSamples);
    signalChain.process (p, buffer);
}

void TessavineAudioProcessor::prepareSelectedBanks (const BlockParameters& p) noexcept
{
    if (isNonRealtime())
    {
        // Nothing waits for this block in real time, so the voices get the banks they are set
        // to from the first sample on: the render is the same however far the build has got.
        try
        {
            WavetableBanks::getBank (p.index (P::wavetableBank));
            WavetableBanks::getBank (p.index (P::wavetableBank2));
        }
        catch (...)
        {
            // No memory for a bank: the voices keep the bank they have, as in real time.
        }

        return;
    }

    // In real time the voices keep their bank until the new one is ready; a newly chosen bank
    // goes to the front of the background build.
    if (const auto bankB = p.index (P::wavetableBank2); bankB != requestedBankB)
    {
        requestedBankB = bankB;
        WavetableBanks::requestBank (bankB);
    }

    if (const auto bankA = p.index (P::wavetableBank); bankA != requestedBankA)
    {
        requestedBankA = bankA;
        WavetableBanks::requestBank (bankA);
    }
}

void TessavineAudioProcessor::setUpVoices (const BlockParameters& p, const SignalChain::LfoStart& lfos) noexcept
{
    const auto reader = tuning.getEnabledDegrees().read();

    // A table without indices or degrees still gives the chord builder something to work with.
    const auto& degrees = reader->enabledIndices.empty() ? degreeZero : reader->enabledIndices;
    const auto degreeCount = reader->degreeCount < 1 ? twelveToneDegreeCount : reader->degreeCount;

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
    chord.tuningEngine = &tuning.getEngine();
    chord.random = &random;

    for (auto* voice : voices)
    {
        voice->setWavetableA (p.index (P::wavetableBank));
        voice->applyPositionLfoA (p[P::wavetablePos], lfos.phaseA, p[P::lfoDepth]);
        voice->setWavetableB (p.index (P::wavetableBank2));
        voice->applyPositionLfoB (p[P::wavetablePos2], lfos.phaseB, p[P::lfoDepth2]);
        voice->setGainA (p[P::gainA]);
        voice->setGainB (p[P::gainB]);
        voice->setStereoSpread (p[P::stereoSpread]);
        voice->setEnvelope (p[P::attackTime], p[P::decayTime], p[P::sustainLevel], p[P::releaseTime]);
        voice->setChordSettings (chord);
    }
}

//==============================================================================
double TessavineAudioProcessor::getTailLengthSeconds() const   { return 2.5; }
bool TessavineAudioProcessor::acceptsMidi() const              { return true; }
bool TessavineAudioProcessor::producesMidi() const             { return false; }
bool TessavineAudioProcessor::isMidiEffect() const             { return false; }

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
        tuning.getAutomation().setMasterTune ((double) newValue);
    else if (parameterID == parameterId (P::octaveStretch))
        tuning.getAutomation().setOctaveStretch (newValue);
    else if (parameterID == parameterId (P::pitchBendRange))
        tuning.getAutomation().setPitchBendRange (newValue);
    else if (parameterID == parameterId (P::temperamentPreset))
        tuning.getAutomation().setTemperament (truncated (newValue));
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
} // namespace tessavine
