#pragma once

#include <atomic>
#include <limits>

namespace quillmar
{
// The noise gate on its own: a level detector over all channels together, an open or closed
// state with hysteresis and hold, a soft knee below the closing level, and one smoothed gain
// applied alike to every channel. It knows nothing of plug-ins or hosts: prepare it with the
// sample rate, then hand it blocks of channel pointers and the block's parameter values.
class Gate
{
public:
    static constexpr int kDetectorRingSize = 512; // the detector's window, in samples
    static constexpr int kMaxPublishedChannels = 8;
    static constexpr float kDetectorEpsilon = 1.0e-10f; // added to the window's RMS before the dB conversion
    static constexpr float kHysteresisDb = 2.0f;        // the gate closes this far below the threshold
    static constexpr float kKneeWidthDb = 5.0f;         // below the closing level, over which the target falls
    static constexpr float kRangeDb = -48.0f;           // the closed gate's target below the knee
    static constexpr double kHoldTimeMs = 100.0;        // the gate stays open this long once it opens
    static constexpr float kSignalThreshold = 0.001f;   // block RMS of channel 0 above which signalPresent is set
    static constexpr double kDefaultSampleRate = 44100.0;

    // Read once at the start of a block and held for the whole of it.
    struct Parameters
    {
        float threshold; // dB
        float attackMs;
        float releaseMs;
    };

    // Everything the gate carries from one sample to the next.
    struct State
    {
        float detectorRing[kDetectorRingSize]{}; // the detector inputs of the last window; ringIndex is the oldest
        int ringIndex = 0;
        // Double precision: a float running sum keeps a rounding residue that can hold the
        // gate open (or shut) for good after loud material.
        double ringSum = 0.0;
        float currentGainDb = 0.0f; // 0 is unity, kRangeDb fully closed
        bool gateOpen = true;
        int holdCounter = 0;
        float attackCoeff = 0.0f; // the block's smoothing coefficients
        float releaseCoeff = 0.0f;
        double sampleRate = kDefaultSampleRate;
    };

    // In the state that prepare (kDefaultSampleRate) leaves.
    Gate() noexcept;

    // Takes the sample rate and resets.
    void prepare (double sampleRate) noexcept;

    // Open, no hold, an empty window, unity gain, no reduction published; the signal flag and the
    // sample rate stay.
    void reset() noexcept;

    // Gates numSamples samples of numChannels channels in place and publishes the values below.
    // Works with flush-to-zero on, as it sets it for its own duration. With no channel it does nothing.
    void process (float* const* channels, int numChannels, int numSamples, Parameters parameters) noexcept;

    const State& getState() const noexcept { return state; }

    // Written by process, read by anyone on any thread without a lock: relaxed atomics, so each
    // read sees a whole value and the audio thread never waits.
    // The reduction in dB of channels 0 to 7 (entries above the channel count keep their values),
    std::atomic<float> gainReductionDb[kMaxPublishedChannels]{};
    // and whether channel 0 of the latest block carried signal after gating.
    std::atomic<bool> signalPresent{ false };

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                   "the published values must be lock-free");

private:
    // A block goes through in chunks of at most this many samples (and never across the end of
    // the detector ring): detector inputs, window means, gains, then the channels.
    static constexpr int kChunk = 64;
    struct BlockValues;
    // Both give the chunk's gains, and whether they are all one value.
    bool gateChunk (const float* means, int length, float* gains, const BlockValues& block) noexcept;
    bool smoothTowards (float target, int length, float* gains) noexcept;
    float cachedGainOf (float gainDb) noexcept;

    State state;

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
};
} // namespace quillmar
