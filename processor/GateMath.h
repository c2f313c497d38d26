#pragma once

#include "processor/Gate.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// The gate's detector and gain curves as single functions, and the values derived from them that
// let the gate compare window means instead of levels and skip the power where it cannot
// change the result. The derived values are only exact where the curves are monotone on the
// platform's maths library; the gate tests check that on every build.
namespace quillmar::gatemath
{
// Level in dB of a window mean (the mean square of the last window of detector inputs).
inline float levelOfMean (float mean) noexcept
{
    return juce::Decibels::gainToDecibels (std::sqrt (mean) + Gate::kDetectorEpsilon);
}

// Linear gain of a gain in dB.
inline float gainOfDb (float db) noexcept { return juce::Decibels::decibelsToGain (db); }

inline std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline float floatOfBits (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

inline bool sameBits (float a, float b) noexcept { return bitsOf (a) == bitsOf (b); }

// The smallest non-negative mean whose level is at least levelDb: for every mean m,
// levelOfMean (m) >= levelDb exactly when m >= the result.
float lowestMeanWithLevelAtLeast (float levelDb) noexcept;

// The smallest non-negative mean whose level is above levelDb: for every mean m,
// levelOfMean (m) > levelDb exactly when m >= the result.
float lowestMeanWithLevelAbove (float levelDb) noexcept;

// The lowest gain in dB from which every gain up to 0 dB comes out exactly 1.
float unityGainFloorDb() noexcept;
} // namespace quillmar::gatemath
