#include "processor/PluginProcessor.h"

TessavineAudioProcessor::TessavineAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

TessavineAudioProcessor::~TessavineAudioProcessor() = default;

void TessavineAudioProcessor::prepareToPlay (double, int) {}
void TessavineAudioProcessor::releaseResources() {}

bool TessavineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainInputChannelSet().isDisabled();
}

void TessavineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    midi.clear();
    buffer.clear();
}

juce::AudioProcessorEditor* TessavineAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool TessavineAudioProcessor::hasEditor() const { return true; }

const juce::String TessavineAudioProcessor::getName() const { return "Tessavine"; }
bool TessavineAudioProcessor::acceptsMidi() const { return true; }
bool TessavineAudioProcessor::producesMidi() const { return false; }
bool TessavineAudioProcessor::isMidiEffect() const { return false; }
double TessavineAudioProcessor::getTailLengthSeconds() const { return 0.0; }

int TessavineAudioProcessor::getNumPrograms() { return 1; }
int TessavineAudioProcessor::getCurrentProgram() { return 0; }
void TessavineAudioProcessor::setCurrentProgram (int) {}
const juce::String TessavineAudioProcessor::getProgramName (int) { return {}; }
void TessavineAudioProcessor::changeProgramName (int, const juce::String&) {}
