#include "processor/PluginProcessor.h"

#include <cmath>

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

void QUILLMARAudioProcessor::resetGate()
{
    std::fill (std::begin (detectorRing), std::end (detectorRing), 0.0f);
    ringIndex = 0;
    ringSum = 0.0;
    currentGainDb = 0.0f;
    gateOpen = true;
    holdCounter = 0;
    attackCoeff = 0.0f;
    releaseCoeff = 0.0f;

    for (auto& value : gainReductionDb)
        value.store (0.0f, std::memory_order_relaxed);
}

void QUILLMARAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // A host thread may call this while a block runs elsewhere; the callback lock keeps the
    // reset from overlapping it (and is already held when the wrapper calls from processBlock).
    const juce::ScopedLock lock (getCallbackLock());
    currentSampleRate = sampleRate;
    resetGate();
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

    // A buffer with fewer channels than the buses would be a host fault; never index past it.
    const int bufferChannels = buffer.getNumChannels();
    const int inputs = juce::jmin (getTotalNumInputChannels(), bufferChannels);
    const int outputs = juce::jmin (getTotalNumOutputChannels(), bufferChannels);

    if (inputs <= 0)
        return;

    const int n = buffer.getNumSamples();

    for (int ch = inputs; ch < outputs; ++ch)
        buffer.clear (ch, 0, n);

    const float threshold = apvts.getRawParameterValue ("threshold")->load();
    const float attackMs = apvts.getRawParameterValue ("attack")->load();
    const float releaseMs = apvts.getRawParameterValue ("release")->load();

    const auto rate = (float) currentSampleRate;
    attackCoeff = smoothingCoefficient (rate, attackMs);
    releaseCoeff = smoothingCoefficient (rate, releaseMs);

    const auto holdSamples = (int) ((currentSampleRate * kHoldTimeMs) / 1000.0);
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

        // One NaN or infinity must not poison the running sum for good.
        if (! std::isfinite (x))
            x = 0.0f;

        ringSum = ringSum - (double) detectorRing[ringIndex];
        detectorRing[ringIndex] = x;
        ringSum = ringSum + (double) x;
        ringIndex = (ringIndex + 1) % kDetectorRingSize;

        const auto mean = (float) (ringSum / (double) kDetectorRingSize);
        const float rms = std::sqrt (mean) + kDetectorEpsilon;
        const float level = juce::Decibels::gainToDecibels (rms);

        if (holdCounter > 0)
        {
            --holdCounter;
            gateOpen = true;
        }
        else if (gateOpen)
        {
            if (level < closeLevel)
                gateOpen = false;
        }
        else if (level > threshold)
        {
            holdCounter = holdSamples;
            gateOpen = true;
        }

        float target = 0.0f;
        if (! gateOpen)
        {
            if (level < kneeBottom)
                target = kRangeDb;
            else
                target = juce::jmin ((1.0f - (level - kneeBottom) / kKneeWidthDb) * kRangeDb, 0.0f);
        }

        const float c = target > currentGainDb ? attackCoeff : releaseCoeff;
        currentGainDb = (1.0f - c) * target + c * currentGainDb;

        const float g = juce::Decibels::decibelsToGain (currentGainDb);

        for (int ch = 0; ch < inputs; ++ch)
        {
            float* samples = buffer.getWritePointer (ch);
            samples[i] = g * samples[i];
            if (ch < kMaxPublishedChannels)
                gainReductionDb[ch].store (-currentGainDb, std::memory_order_relaxed);
        }
    }

    float s = 0.0f;
    const float* out = buffer.getReadPointer (0);
    for (int i = 0; i < n; ++i)
        s = s + out[i] * out[i];

    signalPresent.store (std::sqrt (s / (float) n) > kSignalThreshold, std::memory_order_relaxed);
}
