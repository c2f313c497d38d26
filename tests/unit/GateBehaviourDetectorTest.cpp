#include "support/TestSupport.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
using quillmar::Gate;

// What the detector reads once its whole window holds the same mean square `meanSquare`.
float steadyReading (float meanSquare)
{
    return juce::Decibels::gainToDecibels (std::sqrt (meanSquare) + Gate::kDetectorEpsilon);
}

// The closed gate's target for a level, straight from the knee's formula.
float closedTarget (float level, float threshold)
{
    const float kneeBottom = (threshold - Gate::kHysteresisDb) - Gate::kKneeWidthDb;
    if (level < kneeBottom)
        return Gate::kRangeDb;
    return std::min ((1.0f - (level - kneeBottom) / Gate::kKneeWidthDb) * Gate::kRangeDb, 0.0f);
}

float amplitudeForLevel (float levelDb) { return std::pow (10.0f, levelDb / 20.0f); }

// A DC amplitude whose steady reading is exactly `levelDb`; and its nearest neighbour on the
// other side of that level (below it when `beyondBelow`, else above it).
struct EdgeAmplitudes
{
    float exact = 0.0f, beyond = 0.0f;
    bool found = false;
};

EdgeAmplitudes amplitudesAtLevel (float levelDb, bool beyondBelow)
{
    EdgeAmplitudes edge;
    float v = amplitudeForLevel (levelDb) * (1.0f - 2.0e-5f);
    for (int step = 0; step < 2000 && !edge.found; ++step, v = std::nextafter (v, 1.0f))
        if (exactlySame (steadyReading (v * v), levelDb))
        {
            edge.exact = v;
            edge.found = true;
        }
    if (!edge.found)
        return edge;

    const float direction = beyondBelow ? 0.0f : 1.0f;
    edge.beyond = edge.exact;
    do
        edge.beyond = std::nextafter (edge.beyond, direction);
    while (exactlySame (steadyReading (edge.beyond * edge.beyond), levelDb));
    return edge;
}

// One gate and the parameter values that every block gets.
class GateDetector : public ::testing::Test
{
protected:
    Gate gate;
    Gate::Parameters parameters = kDefaultGateParameters;

    void prepare (double rate) { gate.prepare (rate); }
    void run (juce::AudioBuffer<float>& block) { runGate (gate, block, parameters); }
    void run (juce::AudioBuffer<float>& whole, int start, int length)
    {
        runGate (gate, whole, start, length, parameters);
    }
    void runInBlocks (juce::AudioBuffer<float>& whole, int blockSize)
    {
        runGateInBlocks (gate, whole, blockSize, parameters);
    }

    const Gate::State& state() const { return gate.getState(); }
    float gain() const { return state().currentGainDb; }
    bool open() const { return state().gateOpen; }
    int hold() const { return state().holdCounter; }
};
} // namespace

// After a reset the window holds zeros: the first sample's reading is its own mean square over the
// channels, a 512th of it, in dB (its level less about 27.09 dB). The gate closes at once when that
// is below the closing level, and the first gain step shows the knee's target for that reading.
TEST_F (GateDetector, FirstSampleReadsItsOwnLevelLessTheWindowLength)
{
    struct Row
    {
        float left, right, threshold;
        bool staysOpen;
    };
    const Row rows[] = {
        { 0.01f, 0.01f, -68.0f, true },      // -40 dBFS reads -67.1
        { 0.0072f, 0.0072f, -68.0f, true },  // -42.85 dBFS reads -69.94
        { 0.0071f, 0.0071f, -68.0f, false }, // -42.97 dBFS reads -70.06: in the knee
        { 0.005f, 0.005f, -68.0f, false },   // reads -73.1: in the knee
        { 0.001f, 0.001f, -68.0f, false },   // reads -87.1: below the knee
        { 0.02f, 0.0f, -68.0f, true },       // one channel only: its square over two channels
        { -0.3f, 0.3f, -68.0f, true },       // the sign does not matter
        { 0.0f, 0.0f, -68.0f, false },       // silence reads the floor
        { 0.05f, 0.05f, -40.0f, false },     // -26 dBFS reads -53.1 at threshold -40
        { 0.12f, 0.12f, -40.0f, false },     // reads -45.5: in the knee of -40
        { 0.2f, 0.2f, -40.0f, true },        // reads -41.1
        { 0.9f, 0.9f, -10.0f, false },       // nothing at -0.9 dBFS passes -12 on the first sample
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.left) + ", " + juce::String (row.right) + " at " +
                      juce::String (row.threshold));
        prepare (48000.0);
        const float threshold = row.threshold;
        parameters.threshold = threshold;

        juce::AudioBuffer<float> first (2, 1);
        first.setSample (0, 0, row.left);
        first.setSample (1, 0, row.right);
        run (first);

        const float meanSquare = (row.left * row.left + row.right * row.right) / 2.0f;
        const float reading = steadyReading (meanSquare / (float) Gate::kDetectorRingSize);
        if (meanSquare > 0.0f)
        {
            EXPECT_NEAR (reading, 10.0f * std::log10 (meanSquare) - 27.0927f, 1.0e-3f);
        }

        EXPECT_EQ (open(), row.staysOpen);
        EXPECT_EQ (hold(), 0) << "no hold without a closed-to-open step";
        const float expectedTarget = row.staysOpen ? 0.0f : closedTarget (reading, threshold);
        const float c = state().releaseCoeff;
        EXPECT_EQ (gain(), (1.0f - c) * expectedTarget + c * 0.0f);
        EXPECT_EQ (gate.gainReductionDb[0].load(), -gain());
        EXPECT_EQ (gate.gainReductionDb[1].load(), -gain());
        EXPECT_EQ (state().ringIndex, 1);
    }
}

// A steady level held long enough: the gain settles on the closed gate's target, which rises from
// -48 dB at the knee's bottom along 5 dB to 0 dB at the closing level; between the closing level and
// the threshold the gate stays closed (no hold) with a 0 dB target.
TEST_F (GateDetector, SteadyLevelSettlesOnTheKneeTarget)
{
    struct Row
    {
        float threshold, level, target;
    };
    const Row rows[] = {
        { -68.0f, -80.0f, -48.0f }, { -68.0f, -75.0f, -48.0f }, { -68.0f, -74.0f, -38.4f }, { -68.0f, -72.5f, -24.0f },
        { -68.0f, -71.0f, -9.6f },  { -68.0f, -70.0f, 0.0f },   { -68.0f, -69.0f, 0.0f },   { -40.0f, -52.0f, -48.0f },
        { -40.0f, -46.0f, -38.4f }, { -40.0f, -44.5f, -24.0f }, { -40.0f, -41.0f, 0.0f },   { -10.0f, -14.5f, -24.0f },
        { -80.0f, -84.5f, -24.0f }, { -80.0f, -95.0f, -48.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.level) + " dB at threshold " + juce::String (row.threshold));
        prepare (48000.0);
        parameters.threshold = row.threshold;
        parameters.attackMs = 0.1f;
        parameters.releaseMs = 5.0f;

        auto signal = constantBuffer (2, 48000, amplitudeForLevel (row.level));
        runInBlocks (signal, 480);

        EXPECT_FALSE (open());
        EXPECT_EQ (hold(), 0);
        EXPECT_NEAR (gain(), row.target, 0.01f);
        EXPECT_NEAR (gate.gainReductionDb[0].load(), -row.target, 0.01f);
        const float expectedGain = juce::Decibels::decibelsToGain (gain());
        EXPECT_EQ (signal.getSample (0, 47999), expectedGain * amplitudeForLevel (row.level));
    }
}

// Fully closed, the gain settles just short of -48 dB (single precision stalls the one-pole step
// the nearer, the smaller its coefficient's complement: about -47.98 dB at 48 kHz with the default
// release), a factor of about 0.00398, and never goes past it.
TEST_F (GateDetector, ClosedGateSettlesJustShortOfTheRange)
{
    struct Row
    {
        double rate;
        float release, lowest, highest;
    };
    const Row rows[] = { { 48000.0, 200.0f, -47.99f, -47.97f },
                         { 44100.0, 200.0f, -48.0f, -47.9f },
                         { 96000.0, 200.0f, -48.0f, -47.9f },
                         { 48000.0, 5.0f, -48.0f, -47.999f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, release " + juce::String (row.release));
        prepare (row.rate);
        parameters.releaseMs = row.release;
        const float input = 1.0e-5f;
        auto signal = constantBuffer (2, (int) row.rate * 4, input);
        runInBlocks (signal, 1024);

        EXPECT_FALSE (open());
        EXPECT_GE (gain(), row.lowest);
        EXPECT_LE (gain(), row.highest);
        EXPECT_EQ (gate.gainReductionDb[0].load(), -gain());
        const float factor = signal.getSample (1, signal.getNumSamples() - 1) / input;
        EXPECT_NEAR (factor, 0.00398f, 0.0001f);
    }
}

// Hysteresis at its two edges, with levels that read exactly the closing level or the threshold:
// an open gate at exactly the closing level stays open, one step below closes; a closed gate at
// exactly the threshold stays closed, one step above opens with the full hold.
TEST_F (GateDetector, HysteresisEdgesAreStrict)
{
    struct Row
    {
        float threshold;
        bool fromOpen; // test the closing edge of an open gate, else the opening edge of a closed one
        bool beyondEdge;
    };
    const Row rows[] = {
        { -68.0f, true, false },  { -68.0f, true, true },  { -68.0f, false, false }, { -68.0f, false, true },
        { -40.0f, true, false },  { -40.0f, true, true },  { -40.0f, false, false }, { -40.0f, false, true },
        { -80.0f, false, false }, { -80.0f, false, true }, { -30.0f, true, false },  { -30.0f, true, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.threshold) + (row.fromOpen ? " closing edge" : " opening edge") +
                      (row.beyondEdge ? ", one step beyond" : ", exactly on it"));
        prepare (48000.0);
        const float threshold = row.threshold;
        parameters.threshold = threshold;
        const float edgeLevel = row.fromOpen ? threshold - Gate::kHysteresisDb : threshold;
        const auto edge = amplitudesAtLevel (edgeLevel, row.fromOpen);
        ASSERT_TRUE (edge.found) << "no amplitude reads exactly " << edgeLevel;
        const float v = row.beyondEdge ? edge.beyond : edge.exact;

        if (row.fromOpen)
        {
            // Loud long enough for any hold to be over; then the window fills with v.
            auto loud = constantBuffer (2, 6000, 0.125f);
            runInBlocks (loud, 1000);
            ASSERT_TRUE (open());
            ASSERT_EQ (hold(), 0);

            auto steady = constantBuffer (2, 511, v);
            run (steady);
            EXPECT_TRUE (open()) << "still louder than the edge while the loud samples are in the window";
            juce::AudioBuffer<float> last = constantBuffer (2, 1, v);
            run (last);
            ASSERT_EQ (state().ringSum, Gate::kDetectorRingSize * (double) (v * v));
            EXPECT_EQ (open(), !row.beyondEdge);
            auto more = constantBuffer (2, 4800, v);
            runInBlocks (more, 333);
            EXPECT_EQ (open(), !row.beyondEdge);
        }
        else
        {
            // Filling the window from empty: closed on the first sample, then the level climbs to v's.
            auto filling = constantBuffer (2, 511, v);
            run (filling);
            EXPECT_FALSE (open());
            juce::AudioBuffer<float> full = constantBuffer (2, 1, v);
            run (full);
            ASSERT_EQ (state().ringSum, Gate::kDetectorRingSize * (double) (v * v));
            EXPECT_EQ (open(), row.beyondEdge);
            EXPECT_EQ (hold(), row.beyondEdge ? 4800 : 0);
            if (!row.beyondEdge)
            {
                auto more = constantBuffer (2, 20000, v);
                runInBlocks (more, 1000);
                EXPECT_FALSE (open());
                EXPECT_NEAR (gain(), 0.0f, 1.0e-3f) << "the target between the two edges is 0 dB";
            }
        }
    }
}

// A closed gate with an empty window: a steady level L opens it once enough of the window has
// filled, after about 512 x 10^((T - L) / 10) samples (on the first sample when L is more than
// about 27.09 dB above T); a steady level below T never opens it.
TEST_F (GateDetector, ClosedGateOpensOnceTheWindowHasFilledEnough)
{
    struct Row
    {
        float level;
        int opensAfter; // samples; 0: never
    };
    const Row rows[] = { { -30.0f, 1 },  { -40.5f, 1 },   { -44.0f, 3 }, { -50.0f, 9 },
                         { -60.0f, 82 }, { -67.0f, 407 }, { -69.0f, 0 }, { -75.0f, 0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.level) + " dB");
        prepare (48000.0);
        auto silence = constantBuffer (2, 600, 0.0f);
        run (silence);
        ASSERT_FALSE (open());

        const float v = amplitudeForLevel (row.level);
        int samples = 0;
        while (!open() && samples < 2000)
        {
            auto one = constantBuffer (2, 1, v);
            run (one);
            ++samples;
        }
        if (row.opensAfter == 0)
        {
            EXPECT_FALSE (open());
        }
        else
        {
            EXPECT_NEAR (samples, row.opensAfter, 1);
            EXPECT_EQ (hold(), 4800);
        }
    }
}

// The hold is armed only when a closed gate opens: it keeps the gate open for H + 1 samples in
// all whatever the level and however the samples are cut into blocks, and a loud sample while it
// runs does not restart it.
TEST_F (GateDetector, HoldLastsItsLengthAcrossBlockBoundaries)
{
    struct Row
    {
        double rate;
        int holdLength;
    };
    const Row rates[] = { { 44100.0, 4410 },
                          { 48000.0, 4800 },
                          { 96000.0, 9600 },
                          { 22050.0, 2205 },
                          { 44100.5, 4410 } };
    const int blockSizes[] = { 1, 7, 480, 4411, 30000 };

    for (const auto& row : rates)
        for (const int blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (row.rate) + " Hz in blocks of " + juce::String (blockSize));
            prepare (row.rate);
            const int opensAt = 100, secondImpulse = opensAt + 1000;
            const int total = opensAt + row.holdLength + 600;
            juce::AudioBuffer<float> signal (2, total);
            signal.clear();
            for (const int at : { opensAt, secondImpulse })
                for (int ch = 0; ch < 2; ++ch)
                    signal.setSample (ch, at, 1.0f);

            int failures = 0;
            for (int start = 0; start < total && failures < 3; start += blockSize)
            {
                const int length = std::min (blockSize, total - start);
                run (signal, start, length);
                const int last = start + length - 1;
                const bool expectedOpen = last >= opensAt && last <= opensAt + row.holdLength;
                const int expectedHold = last >= opensAt ? std::max (0, row.holdLength - (last - opensAt)) : 0;
                if (open() != expectedOpen || hold() != expectedHold)
                {
                    ++failures;
                    ADD_FAILURE() << "after sample " << last << ": open " << open() << " hold " << hold()
                                  << ", expected open " << expectedOpen << " hold " << expectedHold;
                }
            }
        }
}

// The one-pole step uses the attack coefficient only while the target is strictly above the gain,
// and the release coefficient otherwise; checked sample by sample against the step's formula.
TEST_F (GateDetector, AttackOnlyForAStrictlyHigherTarget)
{
    struct Row
    {
        double rate;
        float attack, release;
    };
    const Row rows[] = { { 44100.0, 0.1f, 500.0f }, { 48000.0, 50.0f, 5.0f }, { 96000.0, 26.0f, 200.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, attack " + juce::String (row.attack) + ", release " +
                      juce::String (row.release));
        prepare (row.rate);
        parameters.attackMs = row.attack;
        parameters.releaseMs = row.release;

        int sample = 0;
        auto step = [&] (float value)
        {
            juce::AudioBuffer<float> one = constantBuffer (2, 1, value);
            run (one);
            ++sample;
            return one.getSample (0, 0);
        };

        // Open at unity: the target equals the gain, which stays exactly 0 dB and leaves the audio as it is.
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (step (0.5f), 0.5f);
        EXPECT_EQ (gain(), 0.0f);

        // Silence: open until the last loud sample leaves the window (the level includes the current
        // sample), then closed with the release coefficient toward -48 dB.
        int silent = 0;
        while (open() && silent < 600)
        {
            step (0.0f);
            ++silent;
            if (open())
            {
                ASSERT_EQ (gain(), 0.0f);
            }
        }
        EXPECT_EQ (silent, Gate::kDetectorRingSize);
        const float release = state().releaseCoeff;
        float expected = (1.0f - release) * Gate::kRangeDb + release * 0.0f;
        ASSERT_EQ (gain(), expected);
        for (int i = 0; i < 300; ++i)
        {
            step (0.0f);
            expected = (1.0f - release) * Gate::kRangeDb + release * expected;
            ASSERT_EQ (gain(), expected) << "closed sample " << i;
        }

        // One full-scale sample opens the gate: the target 0 dB is above the gain, the attack applies,
        // through the hold that follows in silence.
        const float attack = state().attackCoeff;
        ASSERT_NE (attack, release);
        step (1.0f);
        ASSERT_TRUE (open());
        expected = (1.0f - attack) * 0.0f + attack * expected;
        ASSERT_EQ (gain(), expected);
        for (int i = 0; i < 300; ++i)
        {
            step (0.0f);
            ASSERT_TRUE (open());
            expected = (1.0f - attack) * 0.0f + attack * expected;
            ASSERT_EQ (gain(), expected) << "holding sample " << i;
        }
        EXPECT_EQ (gate.gainReductionDb[0].load(), -gain());
    }
}

// Loud material for a long time, then silence: the window sum must come back to the floor, so the
// gate closes; and a later signal above the threshold opens it again. (A single-precision running
// sum keeps a rounding residue that holds the gate open, or a negative one that shuts it for good.)
TEST_F (GateDetector, LongLoudPassageThenSilenceReadsTheFloor)
{
    struct Row
    {
        unsigned seed;
        double rate;
        int seconds;
        float threshold;
    };
    const Row rows[] = { { 1u, 48000.0, 6, -80.0f }, { 7u, 44100.0, 6, -68.0f }, { 42u, 96000.0, 3, -80.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("seed " + juce::String (row.seed));
        prepare (row.rate);
        const float threshold = row.threshold;
        parameters.threshold = threshold;

        std::mt19937 random (row.seed);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        std::uniform_real_distribution<float> envelope (0.05f, 1.0f);
        juce::AudioBuffer<float> block (2, 512);
        const int blocks = (int) (row.rate * row.seconds) / 512;
        for (int b = 0; b < blocks; ++b)
        {
            const float scale = envelope (random);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, scale * sample (random));
            run (block);
        }
        ASSERT_TRUE (open());

        auto silence = constantBuffer (2, 2048, 0.0f);
        runInBlocks (silence, 512);
        EXPECT_FALSE (open()) << "the level after the loud passage must read the floor";
        EXPECT_LE (std::abs (state().ringSum), 1.0e-9);

        // 10 dB above the threshold: the gate opens again once the window has filled.
        auto quiet = constantBuffer (2, 1024, amplitudeForLevel (threshold + 10.0f));
        runInBlocks (quiet, 512);
        EXPECT_TRUE (open());
        EXPECT_GT (hold(), 0);
    }
}

// A non-finite detector input (a NaN or infinite sample, or a square or sum of squares that
// overflows) counts as 0 in the detector; the sample itself is still multiplied by the gain. So a
// stream with such a sample behaves exactly as one with 0 there, apart from that output sample.
TEST_F (GateDetector, NonFiniteSampleLeavesNoTraceInTheDetector)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* what;
        float left, right;
    };
    const Row rows[] = {
        { "NaN on the left", nan, 0.3f },
        { "+Inf on the right", 0.3f, inf },
        { "-Inf on both", -inf, -inf },
        { "a square that overflows", 1.0e30f, 0.2f },
        { "a sum of squares that overflows", 1.5e19f, 1.5e19f },
        { "NaN on both", nan, nan },
    };

    const int at = 3000, total = 16000;
    juce::AudioBuffer<float> clean (2, total);
    for (int i = 0; i < total; ++i)
        for (int ch = 0; ch < 2; ++ch)
            clean.setSample (ch,
                             i,
                             i < 6000 ? 0.02f * std::sin (0.05f * (float) i + (float) ch) : 0.0f); // then silence

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Gate twin;
        prepare (48000.0);
        twin.prepare (48000.0);
        parameters.threshold = -50.0f;

        juce::AudioBuffer<float> withBad (clean), withZero (clean);
        withBad.setSample (0, at, row.left);
        withBad.setSample (1, at, row.right);
        withZero.setSample (0, at, 0.0f);
        withZero.setSample (1, at, 0.0f);

        run (withBad, 0, at);
        runGate (twin, withZero, 0, at, parameters);
        run (withBad, at, 1);
        runGate (twin, withZero, at, 1, parameters);

        ASSERT_TRUE (GateSnapshot::of (gate) == GateSnapshot::of (twin));
        const float g = juce::Decibels::decibelsToGain (gain());
        for (int ch = 0; ch < 2; ++ch)
        {
            const float in = ch == 0 ? row.left : row.right;
            const float expected = g * in;
            const float out = withBad.getSample (ch, at);
            if (std::isnan (expected))
            {
                EXPECT_TRUE (std::isnan (out)) << "channel " << ch;
            }
            else
            {
                EXPECT_EQ (out, expected) << "channel " << ch;
            }
        }

        for (int start = at + 1; start < total; start += 256)
        {
            const int length = std::min (256, total - start);
            run (withBad, start, length);
            runGate (twin, withZero, start, length, parameters);
        }
        EXPECT_TRUE (GateSnapshot::of (gate) == GateSnapshot::of (twin));
        EXPECT_TRUE (std::isfinite (state().ringSum));
        EXPECT_FALSE (open()) << "the silence after the signal still closes the gate";

        int differences = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                if (i != at && std::memcmp (withBad.getReadPointer (ch) + i, withZero.getReadPointer (ch) + i, 4) != 0)
                    ++differences;
        EXPECT_EQ (differences, 0);
    }
}

// Random material, parameters, block lengths and the odd reset: the gate's invariants hold after
// every block and the gain never exceeds unity on any sample.
TEST_F (GateDetector, InvariantsHoldOnRandomMaterial)
{
    for (const unsigned seed : { 3u, 11u, 2027u })
    {
        SCOPED_TRACE ("seed " + juce::String (seed));
        std::mt19937 random (seed);
        auto uniform = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); };
        auto integer = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        double rate = rates[integer (0, 2)];
        prepare (rate);
        long samplesSinceReset = 0;
        juce::AudioBuffer<float> block (2, 2048), input (2, 2048);
        int failures = 0;

        for (int b = 0; b < 400 && failures < 5; ++b)
        {
            if (integer (0, 60) == 0)
            {
                rate = rates[integer (0, 2)];
                prepare (rate);
                samplesSinceReset = 0;
            }
            parameters.threshold = uniform (-80.0f, -10.0f);
            parameters.attackMs = uniform (0.1f, 50.0f);
            parameters.releaseMs = uniform (5.0f, 500.0f);

            const int n = integer (0, 2048);
            const float level = integer (0, 3) == 0 ? 0.0f : std::pow (10.0f, uniform (-5.0f, 0.0f));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    input.setSample (ch, i, level * uniform (-1.0f, 1.0f));
            block.makeCopyOf (input, true);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, n);
            run (view);
            samplesSinceReset += n;

            const auto& s = state();
            const int holdLength = (int) (rate * Gate::kHoldTimeMs / 1000.0);
            bool good = s.currentGainDb <= 0.0f && s.currentGainDb >= Gate::kRangeDb && s.holdCounter >= 0 &&
                        s.holdCounter <= holdLength && (s.holdCounter == 0 || s.gateOpen) &&
                        s.ringIndex == (int) (samplesSinceReset % Gate::kDetectorRingSize) &&
                        exactlySame (gate.gainReductionDb[0].load(), -s.currentGainDb) &&
                        exactlySame (gate.gainReductionDb[1].load(), gate.gainReductionDb[0].load());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    good = good && std::abs (block.getSample (ch, i)) <= std::abs (input.getSample (ch, i));
            if (!good)
            {
                ++failures;
                ADD_FAILURE() << "block " << b << ": gain " << s.currentGainDb << " hold " << s.holdCounter << " open "
                              << s.gateOpen << " index " << s.ringIndex;
            }
        }
    }
}
