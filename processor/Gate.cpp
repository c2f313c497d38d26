#include "processor/Gate.h"

#include "processor/GateMath.h"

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
using quillmar::Gate;

constexpr std::uint32_t kPositiveInfinityBits = 0x7f800000u;

// The window loop is one long chain of dependent additions; unrolled, its bookkeeping fits in
// between.
#if defined(__GNUC__)
#define QUILLMAR_UNROLL_4 _Pragma ("GCC unroll 4")
#else
#define QUILLMAR_UNROLL_4
#endif

float smoothingCoefficient (float rate, float milliseconds)
{
    return std::exp (-1.0f / ((rate * milliseconds) / 1000.0f));
}

float kneeTarget (float level, float kneeBottom)
{
    return juce::jmin ((1.0f - (level - kneeBottom) / Gate::kKneeWidthDb) * Gate::kRangeDb, 0.0f);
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
    const double rms = std::pow (10.0, (double) levelDb / 20.0) - (double) Gate::kDetectorEpsilon;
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
    std::uint32_t low = 0, high = bitsOf (-Gate::kRangeDb);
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

namespace quillmar
{
// The values of one block, fixed at its start.
struct Gate::BlockValues
{
    int holdSamples;
    float kneeBottom;
};

Gate::Gate() noexcept
{
    // Found with denormals flushed, as process runs.
    juce::ScopedNoDenormals noDenormals;
    unityGainFloorDb = gatemath::unityGainFloorDb();
    reset();
}

void Gate::prepare (double sampleRate) noexcept
{
    state.sampleRate = sampleRate;
    reset();
}

void Gate::reset() noexcept
{
    const double sampleRate = state.sampleRate;
    state = State{};
    state.sampleRate = sampleRate;

    for (auto& value : gainReductionDb)
        value.store (0.0f, std::memory_order_relaxed);

    lastGainDb = 0.0f;
    lastGain = gainOfDb (0.0f);
}

float Gate::cachedGainOf (float gainDb) noexcept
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

// Smoothing toward a target that holds for the whole chunk. Once a step leaves the gain as it
// was, every later step does too, and the rest of the chunk takes one gain. The gain moves in
// one direction for long stretches, so each stretch is a loop of its own: the choice of
// coefficient stays off the chain of dependent steps.
bool Gate::smoothTowards (float target, int length, float* gains) noexcept
{
    float gainDb = state.currentGainDb;
    const float attack = state.attackCoeff, release = state.releaseCoeff, unityFloor = unityGainFloorDb;
    // (1 - c) * target, as each step would work it out.
    const float attackPart = (1.0f - attack) * target;
    const float releasePart = (1.0f - release) * target;

    // Settled already, as a steady signal leaves it chunk after chunk.
    {
        const bool rising = target > gainDb;
        const float next = (rising ? attackPart : releasePart) + (rising ? attack : release) * gainDb;
        if (sameBits (next, gainDb))
        {
            std::fill (gains, gains + length, cachedGainOf (gainDb));
            return true;
        }
    }

    // The powers of one step and the next do not depend on each other, so the chain of steps
    // runs ahead while they are worked out.
    int i = 0;
    bool settled = false;
    while (i < length && !settled)
    {
        if (target > gainDb)
        {
            do
            {
                const float next = attackPart + attack * gainDb;
                settled = sameBits (next, gainDb);
                gainDb = next;
                gains[i] = gainDb >= unityFloor ? 1.0f : gainOfDb (gainDb);
            } while (!settled && ++i < length && target > gainDb);
        }
        else
        {
            do
            {
                const float next = releasePart + release * gainDb;
                settled = sameBits (next, gainDb);
                gainDb = next;
                gains[i] = gainDb >= unityFloor ? 1.0f : gainOfDb (gainDb);
            } while (!settled && ++i < length && !(target > gainDb));
        }
    }
    state.currentGainDb = gainDb;

    if (i < length)
    {
        lastGainDb = gainDb;
        lastGain = gains[i];
        std::fill (gains + i + 1, gains + length, lastGain);
    }
    return false;
}

bool Gate::gateChunk (const float* means, int length, float* gains, const BlockValues& block) noexcept
{
    // The chunks where neither the gate's state nor the target can change.
    if (state.holdCounter >= length)
    {
        state.holdCounter -= length;
        state.gateOpen = true;
        return smoothTowards (0.0f, length, gains);
    }

    if (state.holdCounter == 0)
    {
        if (state.gateOpen && juce::FloatVectorOperations::findMinimum (means, length) >= closeMean)
            return smoothTowards (0.0f, length, gains);

        if (!state.gateOpen)
        {
            const float highest = juce::FloatVectorOperations::findMaximum (means, length);
            if (highest < openMean && highest < kneeMean)
                return smoothTowards (kRangeDb, length, gains);
        }
    }

    // Sample by sample.
    bool open = state.gateOpen;
    int hold = state.holdCounter;
    float gainDb = state.currentGainDb;
    const float attack = state.attackCoeff, release = state.releaseCoeff, unityFloor = unityGainFloorDb;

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
        gains[i] = gainDb >= unityFloor ? 1.0f : gainOfDb (gainDb);
    }

    state.gateOpen = open;
    state.holdCounter = hold;
    state.currentGainDb = gainDb;
    return false;
}

void Gate::process (float* const* channels, int numChannels, int numSamples, Parameters parameters) noexcept
{
    const int inputs = numChannels, n = numSamples;
    if (inputs <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const float threshold = parameters.threshold;
    const auto rate = (float) state.sampleRate;
    state.attackCoeff = smoothingCoefficient (rate, parameters.attackMs);
    state.releaseCoeff = smoothingCoefficient (rate, parameters.releaseMs);

    const auto holdSamples = (int) ((state.sampleRate * kHoldTimeMs) / 1000.0);
    const float closeLevel = threshold - kHysteresisDb;
    const float kneeBottom = closeLevel - kKneeWidthDb;
    const BlockValues block{ holdSamples, kneeBottom };

    if (!sameBits (threshold, boundaryThreshold))
    {
        openMean = lowestMeanWithLevelAbove (threshold);
        closeMean = lowestMeanWithLevelAtLeast (closeLevel);
        kneeMean = lowestMeanWithLevelAtLeast (kneeBottom);
        boundaryThreshold = threshold;
    }

    const int published = juce::jmin (inputs, kMaxPublishedChannels);
    // Mean over the channels; a division by a power of two is the same as this multiplication.
    const bool powerOfTwoInputs = juce::isPowerOfTwo (inputs);
    const float inverseInputs = 1.0f / (float) inputs;
    const auto channelCount = (float) inputs;

    // The signal sum runs over channel 0 in sample order once a chunk is gated; it is folded
    // into the next chunk's window loop, so that the two chains of additions overlap.
    float signalSum = 0.0f;
    const float* pendingOutput = nullptr;
    int pendingLength = 0;

    for (int start = 0; start < n;)
    {
        const int length = juce::jmin (kChunk, n - start, kDetectorRingSize - state.ringIndex);

        // Detector inputs: the mean square over the channels, 0 where it is not finite (one NaN
        // or infinity must not poison the running sum for good). x is never negative. The first
        // square stands for 0 + square, and halving or a power-of-two channel count multiplies
        // by the exact inverse: the same values as adding from 0 and dividing.
        float x[kChunk];
        if (inputs == 1)
        {
            const float* in = channels[0] + start;
            for (int i = 0; i < length; ++i)
            {
                const float square = in[i] * in[i];
                x[i] = square <= std::numeric_limits<float>::max() ? square : 0.0f;
            }
        }
        else if (inputs == 2)
        {
            const float* left = channels[0] + start;
            const float* right = channels[1] + start;
            for (int i = 0; i < length; ++i)
            {
                const float mean = (left[i] * left[i] + right[i] * right[i]) * 0.5f;
                x[i] = mean <= std::numeric_limits<float>::max() ? mean : 0.0f;
            }
        }
        else
        {
            const float* first = channels[0] + start;
            for (int i = 0; i < length; ++i)
                x[i] = first[i] * first[i];
            for (int ch = 1; ch < inputs; ++ch)
            {
                const float* in = channels[ch] + start;
                for (int i = 0; i < length; ++i)
                    x[i] = x[i] + in[i] * in[i];
            }
            if (powerOfTwoInputs)
                for (int i = 0; i < length; ++i)
                    x[i] = x[i] * inverseInputs;
            else
                for (int i = 0; i < length; ++i)
                    x[i] = x[i] / channelCount;
            for (int i = 0; i < length; ++i)
                x[i] = x[i] <= std::numeric_limits<float>::max() ? x[i] : 0.0f;
        }

        // The window: a running sum in double precision, never recomputed.
        float means[kChunk];
        {
            float* ring = state.detectorRing + state.ringIndex;
            double sum = state.ringSum;
            const int together = juce::jmin (length, pendingLength);
            int i = 0;
            QUILLMAR_UNROLL_4
            for (; i < together; ++i)
            {
                const float leaving = ring[i];
                ring[i] = x[i];
                sum = sum - (double) leaving;
                sum = sum + (double) x[i];
                means[i] = (float) (sum / (double) kDetectorRingSize);
                signalSum = signalSum + pendingOutput[i] * pendingOutput[i];
            }
            for (; i < length; ++i)
            {
                const float leaving = ring[i];
                ring[i] = x[i];
                sum = sum - (double) leaving;
                sum = sum + (double) x[i];
                means[i] = (float) (sum / (double) kDetectorRingSize);
            }
            for (int j = together; j < pendingLength; ++j)
                signalSum = signalSum + pendingOutput[j] * pendingOutput[j];
            state.ringSum = sum;
            state.ringIndex = (state.ringIndex + length) % kDetectorRingSize;
        }

        float gains[kChunk];
        if (gateChunk (means, length, gains, block))
        {
            const float gain = gains[0];
            for (int ch = 0; ch < inputs; ++ch)
            {
                float* samples = channels[ch] + start;
                for (int i = 0; i < length; ++i)
                    samples[i] = gain * samples[i];
            }
        }
        else
        {
            for (int ch = 0; ch < inputs; ++ch)
            {
                float* samples = channels[ch] + start;
                for (int i = 0; i < length; ++i)
                    samples[i] = gains[i] * samples[i];
            }
        }

        pendingOutput = channels[0] + start;
        pendingLength = length;

        // The reader sees some recent value in any case; the last one of each chunk will do.
        for (int ch = 0; ch < published; ++ch)
            gainReductionDb[ch].store (-state.currentGainDb, std::memory_order_relaxed);

        start += length;
    }

    for (int i = 0; i < pendingLength; ++i)
        signalSum = signalSum + pendingOutput[i] * pendingOutput[i];

    signalPresent.store (std::sqrt (signalSum / (float) n) > kSignalThreshold, std::memory_order_relaxed);
}
} // namespace quillmar
