/*
 * Describes the plugin's three float parameters and how their values read as text. The processor's
 * constructor calls the layout function while initialising its parameter state, then looks up each
 * raw value by the same ID strings. Each text function is static, so its address fits the plain
 * function pointer that the parameter builder takes.
 */
#include "processor/NumberText.h"
#include "processor/PluginProcessor.h"

namespace
{
// Exactly one decimal, always with a point; the host's length limit is ignored, no text is
// longer than 8 characters.
juce::String oneDecimalWithSuffix (float value, const char* suffix)
{
    return quillmar::numberText::oneDecimal (value) + suffix;
}

std::unique_ptr<juce::AudioParameterFloat> makeParameter (const char* id,
                                                         const char* name,
                                                         float start,
                                                         float end,
                                                         float defaultValue,
                                                         juce::String (*toText) (float, int))
{
    // The range snaps values to steps of 0.1 counted from its start, so -55.46 becomes -55.5,
    // matching the one decimal shown. The label stays empty because the text already carries the
    // unit.
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 0 },
        name,
        juce::NormalisableRange<float> (start, end, 0.1f),
        defaultValue,
        juce::AudioParameterFloatAttributes()
            .withLabel ({})
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withStringFromValueFunction (toText));
}
} // namespace

juce::String QUILLMARAudioProcessor::thresholdStringFromValue (float value, int)
{
    return oneDecimalWithSuffix (value, " dB");
}

juce::String QUILLMARAudioProcessor::attackStringFromValue (float value, int)
{
    return oneDecimalWithSuffix (value, " ms");
}

juce::String QUILLMARAudioProcessor::releaseStringFromValue (float value, int)
{
    return oneDecimalWithSuffix (value, " ms");
}

juce::AudioProcessorValueTreeState::ParameterLayout QUILLMARAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Saved states find parameters by these IDs: after a renaming, an older block's value would no
    // longer be applied. Restored numbers are limited to these ranges.
    layout.add (makeParameter ("threshold", "Threshold", -80.0f, -10.0f, -68.0f, &thresholdStringFromValue));
    layout.add (makeParameter ("attack", "Attack", 0.1f, 50.0f, 26.0f, &attackStringFromValue));
    layout.add (makeParameter ("release", "Release", 5.0f, 500.0f, 200.0f, &releaseStringFromValue));
    return layout;
}
