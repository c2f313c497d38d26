#pragma once

#include "processor/Gate.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class QUILLMARAudioProcessor : public juce::AudioProcessor
{
public:
    // The saved state's root tag.
    static constexpr const char* kStateType = "QuillmarParameters";

    QUILLMARAudioProcessor();
    ~QUILLMARAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::String thresholdStringFromValue (float value, int maximumStringLength);
    static juce::String attackStringFromValue (float value, int maximumStringLength);
    static juce::String releaseStringFromValue (float value, int maximumStringLength);

    const quillmar::Gate& getGate() const noexcept { return gate; }

private:
    // Declared first: the published values below refer into it.
    quillmar::Gate gate;

public:
    // What the gate publishes, read by the editor's timer on the message thread without a lock
    // (relaxed atomics: each read sees a whole value and the audio thread never waits).
    std::atomic<bool>& signalPresent = gate.signalPresent;

    juce::AudioProcessorValueTreeState apvts;

    // Whether the host's transport played or recorded during the latest block. The play head may
    // only be asked inside processBlock, so the editor reads this flag instead.
    std::atomic<bool> hostTransportRunning{ false };
    // Bumped once per block by processBlock, its only writer, so that the editor can tell when
    // the host has stopped calling it and hostTransportRunning is stale.
    std::atomic<juce::uint32> processedBlocks{ 0 };

    std::atomic<float> (&gainReductionDb)[quillmar::Gate::kMaxPublishedChannels] = gate.gainReductionDb;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The plain values of the three parameters, looked up once.
    std::atomic<float>* const threshold;
    std::atomic<float>* const attack;
    std::atomic<float>* const release;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QUILLMARAudioProcessor)
};
