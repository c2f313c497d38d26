#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/JuceCompat.h"

QUILLMARAudioProcessor::QUILLMARAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier ("QuillmarParameters"), createParameterLayout())
{
    quillmar::compat::useNormalisedDefaults (apvts);
    resetGate();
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

juce::AudioProcessorEditor* QUILLMARAudioProcessor::createEditor()
{
    return new QUILLMARAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QUILLMARAudioProcessor();
}
