#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The gate in its plainest per-sample form, kept as the oracle that the shipping
// QUILLMARAudioProcessor::processBlock must match bit for bit. It owns its state and knows
// nothing of the processor, so a test can run both side by side on the same input.
struct ReferenceGateState
{
    static constexpr int kDetectorRingSize = 512;
    static constexpr int kMaxPublishedChannels = 8;

    float detectorRing[kDetectorRingSize]{};
    int ringIndex = 0;
    double ringSum = 0.0;
    float currentGainDb = 0.0f;
    bool gateOpen = true;
    int holdCounter = 0;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float gainReductionDb[kMaxPublishedChannels]{};
    bool signalPresent = false;
    double currentSampleRate = 44100.0;
};

struct ReferenceGateParameters
{
    float threshold = -68.0f; // dB
    float attackMs = 26.0f;
    float releaseMs = 200.0f;
};

// What prepareToPlay does to the gate.
void referenceGatePrepare (ReferenceGateState& state, double sampleRate);

// What processBlock does to the buffer and the gate, with the bus channel counts given.
void referenceGateProcess (ReferenceGateState& state,
                           juce::AudioBuffer<float>& buffer,
                           int totalInputChannels,
                           int totalOutputChannels,
                           const ReferenceGateParameters& parameters);
