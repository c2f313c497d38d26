/*
 * Averages the channels' power over a ring, turns it into one level, and applies one smoothed gain
 * to all channels in place. prepare stores the sample rate and clears the history; process carries
 * ring, flag, hold counter and gain from block to block. The order of operations and the float or
 * double types matter, since results are compared bit for bit.
 */
#include "support/ReferenceGate.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
using G = quillmar::Gate;

float smoothingCoefficient (float rate, float milliseconds)
{
    // 1000 Hz and 10 ms give 10 samples, so exp(-0.1), about 0.905; 0 ms gives 0, an immediate
    // jump.
    return std::exp (-1.0f / ((rate * milliseconds) / 1000.0f));
}
} // namespace

void ReferenceGate::prepare (double sampleRate)
{
    state.sampleRate = sampleRate;
    std::fill (std::begin (state.detectorRing), std::end (state.detectorRing), 0.0f);
    state.ringIndex = 0;
    state.ringSum = 0.0;
    state.currentGainDb = 0.0f;
    state.gateOpen = true;
    state.holdCounter = 0;
    state.attackCoeff = 0.0f;
    state.releaseCoeff = 0.0f;
    std::fill (std::begin (gainReductionDb), std::end (gainReductionDb), 0.0f);
}

void ReferenceGate::process (float* const* channels,
                             int numChannels,
                             int numSamples,
                             quillmar::Gate::Parameters parameters)
{
    juce::ScopedNoDenormals noDenormals;

    const int inputs = numChannels;
    if (inputs <= 0)
        return;

    const int n = numSamples;

    const float threshold = parameters.threshold;
    const auto rate = (float) state.sampleRate;
    state.attackCoeff = smoothingCoefficient (rate, parameters.attackMs);
    state.releaseCoeff = smoothingCoefficient (rate, parameters.releaseMs);

    const auto holdSamples = (int) ((state.sampleRate * G::kHoldTimeMs) / 1000.0);
    const float closeLevel = threshold - G::kHysteresisDb;
    const float kneeBottom = closeLevel - G::kKneeWidthDb;

    for (int i = 0; i < n; ++i)
    {
        float x = 0.0f;
        for (int ch = 0; ch < inputs; ++ch)
        {
            const float s = channels[ch][i];
            x = x + s * s;
        }
        if (inputs > 1)
            x = x / (float) inputs;

        // A NaN or infinity would never leave ringSum, as subtracting it later can't restore a
        // finite sum.
        if (!std::isfinite (x))
            x = 0.0f;

        state.ringSum = state.ringSum - (double) state.detectorRing[state.ringIndex];
        state.detectorRing[state.ringIndex] = x;
        state.ringSum = state.ringSum + (double) x;
        state.ringIndex = (state.ringIndex + 1) % G::kDetectorRingSize;

        const auto mean = (float) (state.ringSum / (double) G::kDetectorRingSize);
        const float rms = std::sqrt (mean) + G::kDetectorEpsilon;
        const float level = juce::Decibels::gainToDecibels (rms);

        // The counter is loaded only when a closed gate opens, and the level can't close the gate
        // until it has run out.
        if (state.holdCounter > 0)
        {
            --state.holdCounter;
            state.gateOpen = true;
        }
        else if (state.gateOpen)
        {
            // Levels from closeLevel up to threshold keep the gate as it is, which prevents
            // chatter.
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
            // Halfway up the knee the target is half of kRangeDb; at closeLevel it reaches 0 dB,
            // and jmin holds it there above that.
            if (level < kneeBottom)
                target = G::kRangeDb;
            else
                target = juce::jmin ((1.0f - (level - kneeBottom) / G::kKneeWidthDb) * G::kRangeDb, 0.0f);
        }

        // A rising gain uses the attack, a falling one the release. With c = 0.9, going from 0
        // towards -10 dB gives -1 dB.
        const float c = target > state.currentGainDb ? state.attackCoeff : state.releaseCoeff;
        state.currentGainDb = (1.0f - c) * target + c * state.currentGainDb;

        const float g = juce::Decibels::decibelsToGain (state.currentGainDb);

        for (int ch = 0; ch < inputs; ++ch)
        {
            channels[ch][i] = g * channels[ch][i];
            if (ch < G::kMaxPublishedChannels)
                gainReductionDb[ch] = -state.currentGainDb;
        }
    }

    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s = s + channels[0][i] * channels[0][i];

    // Measured on the first channel after gating; an empty block gives 0/0, a NaN, which compares
    // false.
    signalPresent = std::sqrt (s / (float) n) > G::kSignalThreshold;
}
