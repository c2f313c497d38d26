#include "support/ReferenceGate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr float kDetectorEpsilon = 1.0e-10f;
constexpr float kHysteresisDb = 2.0f;
constexpr float kKneeWidthDb = 5.0f;
constexpr float kRangeDb = -48.0f;
constexpr double kHoldTimeMs = 100.0;
constexpr float kSignalThreshold = 0.001f;

float smoothingCoefficient (float rate, float milliseconds)
{
    return std::exp (-1.0f / ((rate * milliseconds) / 1000.0f));
}
} // namespace

void referenceGatePrepare (ReferenceGateState& state, double sampleRate)
{
    state.currentSampleRate = sampleRate;
    std::fill (std::begin (state.detectorRing), std::end (state.detectorRing), 0.0f);
    state.ringIndex = 0;
    state.ringSum = 0.0;
    state.currentGainDb = 0.0f;
    state.gateOpen = true;
    state.holdCounter = 0;
    state.attackCoeff = 0.0f;
    state.releaseCoeff = 0.0f;
    std::fill (std::begin (state.gainReductionDb), std::end (state.gainReductionDb), 0.0f);
}

void referenceGateProcess (ReferenceGateState& state,
                           juce::AudioBuffer<float>& buffer,
                           int totalInputChannels,
                           int totalOutputChannels,
                           const ReferenceGateParameters& parameters)
{
    juce::ScopedNoDenormals noDenormals;

    const int bufferChannels = buffer.getNumChannels();
    const int inputs = juce::jmin (totalInputChannels, bufferChannels);
    const int outputs = juce::jmin (totalOutputChannels, bufferChannels);

    if (inputs <= 0)
        return;

    const int n = buffer.getNumSamples();

    for (int ch = inputs; ch < outputs; ++ch)
        buffer.clear (ch, 0, n);

    const float threshold = parameters.threshold;
    const float attackMs = parameters.attackMs;
    const float releaseMs = parameters.releaseMs;

    const auto rate = (float) state.currentSampleRate;
    state.attackCoeff = smoothingCoefficient (rate, attackMs);
    state.releaseCoeff = smoothingCoefficient (rate, releaseMs);

    const auto holdSamples = (int) ((state.currentSampleRate * kHoldTimeMs) / 1000.0);
    const float closeLevel = threshold - kHysteresisDb;
    const float kneeBottom = closeLevel - kKneeWidthDb;

    for (int i = 0; i < n; ++i)
    {
        float x = 0.0f;
        for (int ch = 0; ch < inputs; ++ch)
        {
            const float s = buffer.getReadPointer (ch)[i];
            x = x + s * s;
        }
        if (inputs > 1)
            x = x / (float) inputs;

        if (!std::isfinite (x))
            x = 0.0f;

        state.ringSum = state.ringSum - (double) state.detectorRing[state.ringIndex];
        state.detectorRing[state.ringIndex] = x;
        state.ringSum = state.ringSum + (double) x;
        state.ringIndex = (state.ringIndex + 1) % ReferenceGateState::kDetectorRingSize;

        const auto mean = (float) (state.ringSum / (double) ReferenceGateState::kDetectorRingSize);
        const float rms = std::sqrt (mean) + kDetectorEpsilon;
        const float level = juce::Decibels::gainToDecibels (rms);

        if (state.holdCounter > 0)
        {
            --state.holdCounter;
            state.gateOpen = true;
        }
        else if (state.gateOpen)
        {
            if (level < closeLevel)
                state.gateOpen = false;
        }
        else if (level > threshold)
        {
            state.holdCounter = holdSamples;
            state.gateOpen = true;
        }

        float target = 0.0f;
        if (!state.gateOpen)
        {
            if (level < kneeBottom)
                target = kRangeDb;
            else
                target = juce::jmin ((1.0f - (level - kneeBottom) / kKneeWidthDb) * kRangeDb, 0.0f);
        }

        const float c = target > state.currentGainDb ? state.attackCoeff : state.releaseCoeff;
        state.currentGainDb = (1.0f - c) * target + c * state.currentGainDb;

        const float g = juce::Decibels::decibelsToGain (state.currentGainDb);

        for (int ch = 0; ch < inputs; ++ch)
        {
            float* samples = buffer.getWritePointer (ch);
            samples[i] = g * samples[i];
            if (ch < ReferenceGateState::kMaxPublishedChannels)
                state.gainReductionDb[ch] = -state.currentGainDb;
        }
    }

    float s = 0.0f;
    const float* out = buffer.getReadPointer (0);
    for (int i = 0; i < n; ++i)
        s = s + out[i] * out[i];

    state.signalPresent = std::sqrt (s / (float) n) > kSignalThreshold;
}
