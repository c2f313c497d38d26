#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>

class QUILLMARAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int kDetectorRingSize = 512;
    static constexpr int kMaxPublishedChannels = 8;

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

    // Read by the editor's timer on the message thread; written by processBlock. Relaxed
    // atomics: each read sees a whole value and the audio thread never waits.
    std::atomic<bool> signalPresent { false };

    juce::AudioProcessorValueTreeState apvts;

    // Whether the host's transport played or recorded during the latest block. The play head may
    // only be asked inside processBlock, so the editor reads this flag instead.
    std::atomic<bool> hostTransportRunning { false };
    // Bumped once per block by processBlock, its only writer, so that the editor can tell when
    // the host has stopped calling it and hostTransportRunning is stale.
    std::atomic<juce::uint32> processedBlocks { 0 };

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void resetGate();

    // The gate works through a block in chunks of at most this many samples (and never across the
    // end of the detector ring): detector inputs, window means, gains, then the channels.
    static constexpr int kGateChunk = 64;
    struct GateBlock;
    // Both give the chunk's gains, and whether they are all one value.
    bool gateChunk (const float* means, int length, float* gains, const GateBlock& block) noexcept;
    bool smoothTowards (float target, int length, float* gains) noexcept;
    float cachedGainOf (float gainDb) noexcept;

    float detectorRing[kDetectorRingSize] {};
    int ringIndex = 0;
    // Double precision: a float running sum keeps a rounding residue that can hold the
    // gate open (or shut) for good after loud material.
    double ringSum = 0.0;
    float currentGainDb = 0.0f;
    bool gateOpen = true;
    int holdCounter = 0;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;

    // Window means where the detector's level crosses the threshold, the closing level and the
    // knee bottom, worked out again only when the threshold changes (NaN: not yet worked out).
    float boundaryThreshold = std::numeric_limits<float>::quiet_NaN();
    float openMean = 0.0f;
    float closeMean = 0.0f;
    float kneeMean = 0.0f;
    // The latest gain raised from dB, and the dB range below 0 in which the gain is exactly 1.
    float lastGainDb = 0.0f;
    float lastGain = 1.0f;
    float unityGainFloorDb = 0.0f;

public:
    std::atomic<float> gainReductionDb[kMaxPublishedChannels] {};

private:
    double currentSampleRate = 44100.0;

    // Tests read the gate state through this.
    friend struct QuillmarTestAccess;

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                   "the published values must be lock-free");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QUILLMARAudioProcessor)
};
