#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/JuceCompat.h"
#include "processor/Lv2ParameterAnnouncer.h"

QUILLMARAudioProcessor::QUILLMARAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier (kStateType), createParameterLayout()),
      threshold (apvts.getRawParameterValue ("threshold")), attack (apvts.getRawParameterValue ("attack")),
      release (apvts.getRawParameterValue ("release"))
{
    quillmar::compat::useNormalisedDefaults (apvts);
    jassert (threshold != nullptr && attack != nullptr && release != nullptr);
}

QUILLMARAudioProcessor::~QUILLMARAudioProcessor() = default;

const juce::String QUILLMARAudioProcessor::getName() const { return "QUILLMAR"; }

double QUILLMARAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QUILLMARAudioProcessor::acceptsMidi() const { return false; }
bool QUILLMARAudioProcessor::producesMidi() const { return false; }
bool QUILLMARAudioProcessor::isMidiEffect() const { return false; }

int QUILLMARAudioProcessor::getNumPrograms() { return 1; }
int QUILLMARAudioProcessor::getCurrentProgram() { return 0; }
void QUILLMARAudioProcessor::setCurrentProgram (int) {}
const juce::String QUILLMARAudioProcessor::getProgramName (int) { return {}; }
void QUILLMARAudioProcessor::changeProgramName (int, const juce::String&) {}

void QUILLMARAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // A host thread may call this while a block runs elsewhere; the callback lock keeps the
    // reset from overlapping it (and is already held when the wrapper calls from processBlock).
    {
        const juce::ScopedLock lock (getCallbackLock());
        gate.prepare (sampleRate);
    }
    // Outside the lock: the wrapper's listeners only mark the parameters to send.
    quillmar::announceParametersToLv2Host (*this); // the LV2 wrapper prepares once, on instantiation
}

void QUILLMARAudioProcessor::releaseResources() {}

void QUILLMARAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    bool transportRunning = false;
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            transportRunning = position->getIsPlaying() || position->getIsRecording();
    hostTransportRunning.store (transportRunning, std::memory_order_relaxed);
    processedBlocks.store (processedBlocks.load (std::memory_order_relaxed) + 1u, std::memory_order_relaxed);

    // A buffer with fewer channels than the buses would be a host fault; never index past it.
    const int bufferChannels = buffer.getNumChannels();
    const int inputs = juce::jmin (getTotalNumInputChannels(), bufferChannels);
    const int outputs = juce::jmin (getTotalNumOutputChannels(), bufferChannels);

    if (inputs <= 0)
        return;

    const int n = buffer.getNumSamples();
    for (int ch = inputs; ch < outputs; ++ch)
        buffer.clear (ch, 0, n);

    gate.process (buffer.getArrayOfWritePointers(), inputs, n, { threshold->load(), attack->load(), release->load() });
}

bool QUILLMARAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // getChannelSet gives the empty set for a bus that the layout lacks.
    const auto output = layouts.getChannelSet (false, 0);
    const auto input = layouts.getChannelSet (true, 0);

    if (input != output)
        return false;

    return output.size() > 0;
}

bool QUILLMARAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* QUILLMARAudioProcessor::createEditor() { return new QUILLMARAudioProcessorEditor (*this); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new QUILLMARAudioProcessor(); }
