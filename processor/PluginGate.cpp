#include "processor/GateMath.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>

// The gate gives exactly the results of working through the block sample by sample, with one
// square root, logarithm and power per sample, but does most of the work a chunk at a time:
// - the detector inputs of all channels, the window means and the final scaling of the channels
//   are plain loops over arrays that the compiler vectorises;
// - the gate decisions compare window means with means found once from the threshold, which is
//   exact because the level is a non-decreasing function of the mean;
// - the logarithm is taken only in the knee of the closed gate, the power only where the
//   smoothed gain moves and is not within the range that comes out exactly 1;
// - a chunk whose state and target cannot change and whose smoothed gain has settled is filled
//   with one gain.

namespace
{
using namespace quillmar::gatemath;

constexpr float kHysteresisDb = 2.0f;
constexpr float kKneeWidthDb = 5.0f;
constexpr float kRangeDb = -48.0f;
constexpr double kHoldTimeMs = 100.0;
constexpr float kSignalThreshold = 0.001f;

constexpr std::uint32_t kPositiveInfinityBits = 0x7f800000u;

float smoothingCoefficient (float rate, float milliseconds)
{
    return std::exp (-1.0f / ((rate * milliseconds) / 1000.0f));
}

float kneeTarget (float level, float kneeBottom)
{
    return juce::jmin ((1.0f - (level - kneeBottom) / kKneeWidthDb) * kRangeDb, 0.0f);
}

// The first non-negative float at which a non-decreasing predicate of the mean holds.
// A guess from the ideal curve brackets it within a few hundred floats; the full range of
// floats is the fallback when it does not.
template <typename Predicate>
float firstMeanWhere (Predicate holds, double guess)
{
    constexpr std::uint32_t kBracket = 512;
    std::uint32_t low = 0, high = kPositiveInfinityBits;

    if (guess > 0.0 && guess < (double) std::numeric_limits<float>::max())
    {
        const auto centre = bitsOf ((float) guess);
        const auto tryLow = centre > kBracket ? centre - kBracket : 0u;
        const auto tryHigh = centre + kBracket;
        if (!holds (floatOfBits (tryLow)) && holds (floatOfBits (tryHigh)))
        {
            low = tryLow;
            high = tryHigh;
        }
    }

    if (holds (floatOfBits (low)))
        return floatOfBits (low);

    // holds (low) is false and holds (high) is true from here on.
    while (high - low > 1)
    {
        const auto mid = low + (high - low) / 2;
        if (holds (floatOfBits (mid)))
            high = mid;
        else
            low = mid;
    }
    return floatOfBits (high);
}

// The mean at which an ideal detector reads levelDb.
double idealMeanOfLevel (float levelDb)
{
    const double rms = std::pow (10.0, (double) levelDb / 20.0) - (double) kDetectorEpsilon;
    return rms * rms;
}
} // namespace

float quillmar::gatemath::lowestMeanWithLevelAtLeast (float levelDb) noexcept
{
    return firstMeanWhere ([levelDb] (float mean) { return !(levelOfMean (mean) < levelDb); },
                           idealMeanOfLevel (levelDb));
}

float quillmar::gatemath::lowestMeanWithLevelAbove (float levelDb) noexcept
{
    return firstMeanWhere ([levelDb] (float mean) { return levelOfMean (mean) > levelDb; }, idealMeanOfLevel (levelDb));
}

float quillmar::gatemath::unityGainFloorDb() noexcept
{
    // Searched over the magnitudes of negative gains: exactly 1 at -0 dB, well below 1 at the range.
    const auto gainBelowOne = [] (std::uint32_t magnitude)
    { return !sameBits (gainOfDb (-floatOfBits (magnitude)), 1.0f); };
    std::uint32_t low = 0, high = bitsOf (-kRangeDb);
    while (high - low > 1)
    {
        const auto mid = low + (high - low) / 2;
        if (gainBelowOne (mid))
            high = mid;
        else
            low = mid;
    }
    return -floatOfBits (low);
}

// The values of one block, fixed at its start.
struct QUILLMARAudioProcessor::GateBlock
{
    int holdSamples;
    float kneeBottom;
};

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

    // Found with denormals flushed, as processBlock runs.
    juce::ScopedNoDenormals noDenormals;
    unityGainFloorDb = quillmar::gatemath::unityGainFloorDb();
    lastGainDb = 0.0f;
    lastGain = gainOfDb (0.0f);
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

float QUILLMARAudioProcessor::cachedGainOf (float gainDb) noexcept
{
    if (gainDb >= unityGainFloorDb)
        return 1.0f;
    if (!sameBits (gainDb, lastGainDb))
    {
        lastGainDb = gainDb;
        lastGain = gainOfDb (gainDb);
    }
    return lastGain;
}

void QUILLMARAudioProcessor::gainsOf (const float* gainsDb, int length, float* gains) noexcept
{
    for (int i = 0; i < length; ++i)
        gains[i] = gainsDb[i] >= unityGainFloorDb ? 1.0f : gainOfDb (gainsDb[i]);

    if (length > 0 && gainsDb[length - 1] < unityGainFloorDb)
    {
        lastGainDb = gainsDb[length - 1];
        lastGain = gains[length - 1];
    }
}

// Smoothing toward a target that holds for the whole chunk. Once a step leaves the gain as it
// was, every later step does too, and the rest of the chunk takes one gain.
void QUILLMARAudioProcessor::smoothTowards (float target, int length, float* gains) noexcept
{
    float gainsDb[kGateChunk];
    float gainDb = currentGainDb;
    const float attack = attackCoeff, release = releaseCoeff;

    int i = 0;
    for (; i < length; ++i)
    {
        const float c = target > gainDb ? attack : release;
        const float next = (1.0f - c) * target + c * gainDb;
        if (sameBits (next, gainDb))
            break;
        gainDb = next;
        gainsDb[i] = gainDb;
    }
    currentGainDb = gainDb;

    gainsOf (gainsDb, i, gains);
    if (i < length)
        std::fill (gains + i, gains + length, cachedGainOf (gainDb));
}

void QUILLMARAudioProcessor::gateChunk (const float* means, int length, float* gains, const GateBlock& block) noexcept
{
    // The chunks where neither the gate's state nor the target can change.
    if (holdCounter >= length)
    {
        holdCounter -= length;
        gateOpen = true;
        smoothTowards (0.0f, length, gains);
        return;
    }

    if (holdCounter == 0)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (means, length);
        if (gateOpen && range.getStart() >= closeMean)
        {
            smoothTowards (0.0f, length, gains);
            return;
        }
        if (!gateOpen && range.getEnd() < openMean && range.getEnd() < kneeMean)
        {
            smoothTowards (kRangeDb, length, gains);
            return;
        }
    }

    // Sample by sample.
    float gainsDb[kGateChunk];
    bool open = gateOpen;
    int hold = holdCounter;
    float gainDb = currentGainDb;
    const float attack = attackCoeff, release = releaseCoeff;

    for (int i = 0; i < length; ++i)
    {
        const float mean = means[i];
        if (hold > 0)
        {
            --hold;
            open = true;
        }
        else if (open)
        {
            if (mean < closeMean)
                open = false;
        }
        else if (mean >= openMean)
        {
            hold = block.holdSamples;
            open = true;
        }

        float target = 0.0f;
        if (!open)
            target = mean < kneeMean ? kRangeDb : kneeTarget (levelOfMean (mean), block.kneeBottom);

        const float c = target > gainDb ? attack : release;
        gainDb = (1.0f - c) * target + c * gainDb;
        gainsDb[i] = gainDb;
    }

    gateOpen = open;
    holdCounter = hold;
    currentGainDb = gainDb;
    gainsOf (gainsDb, length, gains);
}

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
    const GateBlock block{ holdSamples, kneeBottom };

    if (!sameBits (threshold, boundaryThreshold))
    {
        openMean = lowestMeanWithLevelAbove (threshold);
        closeMean = lowestMeanWithLevelAtLeast (closeLevel);
        kneeMean = lowestMeanWithLevelAtLeast (kneeBottom);
        boundaryThreshold = threshold;
    }

    float* const* channels = buffer.getArrayOfWritePointers();
    const int published = juce::jmin (inputs, kMaxPublishedChannels);
    // Mean over the channels; a division by a power of two is the same as this multiplication.
    const bool powerOfTwoInputs = juce::isPowerOfTwo (inputs);
    const float inverseInputs = 1.0f / (float) inputs;
    const auto channelCount = (float) inputs;

    float signalSum = 0.0f;

    for (int start = 0; start < n;)
    {
        const int length = juce::jmin (kGateChunk, n - start, kDetectorRingSize - ringIndex);

        // Detector inputs: the mean square over the channels, 0 where it is not finite (one NaN
        // or infinity must not poison the running sum for good). x is never negative.
        float x[kGateChunk];
        {
            const float* in = channels[0] + start;
            for (int i = 0; i < length; ++i)
                x[i] = in[i] * in[i];
        }
        for (int ch = 1; ch < inputs; ++ch)
        {
            const float* in = channels[ch] + start;
            for (int i = 0; i < length; ++i)
                x[i] = x[i] + in[i] * in[i];
        }
        if (inputs > 1)
        {
            if (powerOfTwoInputs)
                for (int i = 0; i < length; ++i)
                    x[i] = x[i] * inverseInputs;
            else
                for (int i = 0; i < length; ++i)
                    x[i] = x[i] / channelCount;
        }
        for (int i = 0; i < length; ++i)
            x[i] = x[i] <= std::numeric_limits<float>::max() ? x[i] : 0.0f;

        // The window: a running sum in double precision, never recomputed.
        float means[kGateChunk];
        {
            float* ring = detectorRing + ringIndex;
            double sum = ringSum;
            for (int i = 0; i < length; ++i)
            {
                const float leaving = ring[i];
                ring[i] = x[i];
                sum = sum - (double) leaving;
                sum = sum + (double) x[i];
                means[i] = (float) (sum / (double) kDetectorRingSize);
            }
            ringSum = sum;
            ringIndex = (ringIndex + length) % kDetectorRingSize;
        }

        float gains[kGateChunk];
        gateChunk (means, length, gains, block);

        for (int ch = 0; ch < inputs; ++ch)
        {
            float* samples = channels[ch] + start;
            for (int i = 0; i < length; ++i)
                samples[i] = gains[i] * samples[i];
        }

        {
            const float* out = channels[0] + start;
            for (int i = 0; i < length; ++i)
                signalSum = signalSum + out[i] * out[i];
        }

        // The reader sees some recent value in any case; the last one of each chunk will do.
        for (int ch = 0; ch < published; ++ch)
            gainReductionDb[ch].store (-currentGainDb, std::memory_order_relaxed);

        start += length;
    }

    signalPresent.store (std::sqrt (signalSum / (float) n) > kSignalThreshold, std::memory_order_relaxed);
}
