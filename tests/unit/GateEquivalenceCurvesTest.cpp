// The fast gate compares window means with boundary means instead of levels with the threshold,
// and takes the gain as exactly 1 over a range of dB values without raising 10 to a power. Both
// are exact only if this platform's maths library makes the level a non-decreasing function of
// the mean and the gain exactly 1 over that range; these tests check it, the boundaries for every
// threshold on the parameter's grid near each boundary, and the curves over every float.

#include "processor/GateMath.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
using namespace quillmar::gatemath;
using quillmar::Gate;

// The level and gain exactly as the plain per-sample gate writes them.
float plainLevel (float mean) { return juce::Decibels::gainToDecibels (std::sqrt (mean) + Gate::kDetectorEpsilon); }
float plainGain (float db) { return juce::Decibels::decibelsToGain (db); }

float gridThreshold (int step)
{
    const juce::NormalisableRange<float> range (-80.0f, -10.0f, 0.1f);
    return range.snapToLegalValue (range.convertFrom0to1 (range.convertTo0to1 (-80.0f + 0.1f * (float) step)));
}

struct BoundaryKind
{
    const char* name;
    float (*boundaryOf) (float threshold);
    bool (*decides) (float level, float threshold); // the plain gate's comparison
};

const BoundaryKind kBoundaries[]{
    { "opening",
      [] (float T) { return lowestMeanWithLevelAbove (T); },
      [] (float level, float T) { return level > T; } },
    { "closing",
      [] (float T) { return lowestMeanWithLevelAtLeast (T - Gate::kHysteresisDb); },
      [] (float level, float T) { return !(level < T - Gate::kHysteresisDb); } },
    { "knee",
      [] (float T) { return lowestMeanWithLevelAtLeast ((T - Gate::kHysteresisDb) - Gate::kKneeWidthDb); },
      [] (float level, float T) { return !(level < (T - Gate::kHysteresisDb) - Gate::kKneeWidthDb); } },
};

using GateCurves = ::testing::Test;

// Every threshold the parameter can take, and some off its grid: around each boundary the
// comparison of the mean gives what the comparison of the level gives.
TEST_F (GateCurves, BoundaryMeansDecideLikeTheLevelsForEveryThreshold)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr std::uint32_t kSweep = 4096;

    std::vector<float> thresholds;
    for (int step = 0; step <= 700; ++step)
        thresholds.push_back (gridThreshold (step));
    for (float T : { -80.0f, -79.95f, -45.123f, -10.01f, -10.0f })
        thresholds.push_back (T);

    for (const auto& kind : kBoundaries)
        for (float T : thresholds)
        {
            const float boundary = kind.boundaryOf (T);
            ASSERT_GT (boundary, 0.0f) << kind.name << " at " << T;
            const auto centre = bitsOf (boundary);
            for (auto bits = centre - kSweep; bits <= centre + kSweep; ++bits)
            {
                const float mean = floatOfBits (bits);
                if (kind.decides (plainLevel (mean), T) != (mean >= boundary))
                    FAIL() << kind.name << " boundary at threshold " << T << ": mean " << mean << " ("
                           << (long) bits - (long) centre << " floats from it) decides otherwise";
            }
        }
}

// Negative, zero and tiny means read the floor; every boundary lies above them.
TEST_F (GateCurves, MeansBelowEveryBoundaryReadTheFloor)
{
    juce::ScopedNoDenormals noDenormals;
    for (float mean : { -1.0e-3f, -1.0e-30f, -0.0f, 0.0f, 1.0e-30f })
        EXPECT_EQ (levelOfMean (mean), -100.0f) << mean;
    EXPECT_GT (lowestMeanWithLevelAtLeast (-87.0f), 1.0e-30f);
}

TEST_F (GateCurves, UnityGainFloorIsWhereTheGainLeavesOne)
{
    juce::ScopedNoDenormals noDenormals;
    const float floorDb = unityGainFloorDb();
    ASSERT_LT (floorDb, 0.0f);
    ASSERT_GT (floorDb, -1.0e-3f);

    const auto centre = bitsOf (floorDb);
    for (auto bits = centre - 65536; bits <= centre + 65536; ++bits)
    {
        const float db = floatOfBits (bits);
        ASSERT_EQ (sameBits (plainGain (db), 1.0f), db >= floorDb) << db;
    }
    EXPECT_TRUE (sameBits (plainGain (0.0f), 1.0f));
    EXPECT_TRUE (sameBits (plainGain (-0.0f), 1.0f));
}

// Runs check (first, last) over [begin, end) in slices on all cores; false if any slice fails.
template <typename Check>
bool inParallel (std::uint32_t begin, std::uint32_t end, Check check)
{
    const auto workers = std::max (1u, std::min (16u, std::thread::hardware_concurrency()));
    const auto slice = (end - begin) / workers + 1;
    std::atomic<bool> ok{ true };
    std::vector<std::thread> threads;
    for (std::uint32_t w = 0; w < workers; ++w)
    {
        const auto first = begin + w * slice;
        const auto last = std::min (end, first + slice);
        if (first >= last)
            break;
        threads.emplace_back (
            [&ok, &check, first, last]
            {
                juce::ScopedNoDenormals noDenormals;
                if (!check (first, last))
                    ok = false;
            });
    }
    for (auto& t : threads)
        t.join();
    return ok;
}

// Every non-negative float mean up to infinity: the level never falls as the mean grows.
// This is what makes comparing means exact everywhere, not only near the boundaries.
TEST_F (GateCurves, LevelNeverFallsAsTheMeanGrowsOverEveryFloat)
{
    constexpr std::uint32_t kInfinity = 0x7f800000u;
    const bool monotone = inParallel (0,
                                      kInfinity + 1,
                                      [] (std::uint32_t first, std::uint32_t last)
                                      {
                                          float previous = plainLevel (floatOfBits (first == 0 ? 0 : first - 1));
                                          for (auto bits = first; bits < last; ++bits)
                                          {
                                              const float level = plainLevel (floatOfBits (bits));
                                              if (level < previous)
                                                  return false;
                                              previous = level;
                                          }
                                          return true;
                                      });
    EXPECT_TRUE (monotone);
}

// Every float dB value from the unity floor up to -0: the gain is exactly 1.
TEST_F (GateCurves, GainIsExactlyOneOverTheWholeUnityRange)
{
    float floorDb;
    {
        juce::ScopedNoDenormals noDenormals;
        floorDb = unityGainFloorDb();
    }
    const auto negativeZero = bitsOf (-0.0f);
    const bool unity = inParallel (negativeZero,
                                   bitsOf (floorDb) + 1,
                                   [] (std::uint32_t first, std::uint32_t last)
                                   {
                                       for (auto bits = first; bits < last; ++bits)
                                           if (!sameBits (plainGain (floatOfBits (bits)), 1.0f))
                                               return false;
                                       return true;
                                   });
    EXPECT_TRUE (unity);
}
} // namespace
