// The shipping gate against the plain per-sample reference gate: every output sample, every
// published value and the gate state must match bit for bit, block after block.

#include "processor/GateMath.h"
#include "support/ReferenceGate.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using quillmar::Gate;
using Settings = Gate::Parameters;

constexpr Settings kDefaults = kDefaultGateParameters;

// Parameter changes between blocks: fast and slow times (fast ones reach the settled gains and
// the unity range within the run), thresholds across the whole range, off the 0.1 grid too.
const std::vector<Settings> kChangingSettings{
    { -40.0f, 0.1f, 5.0f },  { -60.0f, 50.0f, 500.0f }, { -30.5f, 3.3f, 41.2f },   { -80.0f, 0.1f, 500.0f },
    { -10.0f, 50.0f, 5.0f }, { -52.3f, 0.7f, 9.9f },    { -68.0f, 26.0f, 200.0f },
};

// A sample of channel ch at index i; T is the first threshold of the run.
using SignalFunction = std::function<float (int ch, long i, double rate, float T)>;

struct Signal
{
    const char* name;
    SignalFunction sample;
    bool gates; // the reference gate must both open and close on it
};

float amplitudeOfRmsDb (float db) { return (float) (std::sqrt (2.0) * std::pow (10.0, db / 20.0)); }

float tone (int ch, long i, double rate, float amplitude)
{
    return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * (double) i / rate + 0.7 * ch);
}

// Deterministic white noise in [-1, 1] for each channel and sample.
float noise (int ch, long i)
{
    auto h = (std::uint32_t) i * 2654435761u ^ ((std::uint32_t) ch * 40503u + 12345u);
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return (float) h / 2147483648.0f - 1.0f;
}

float quietNaN() { return std::numeric_limits<float>::quiet_NaN(); }
float signallingNaN() { return std::numeric_limits<float>::signaling_NaN(); }
float infinity() { return std::numeric_limits<float>::infinity(); }

const std::vector<Signal>& signals()
{
    static const std::vector<Signal> table{
        { "Silence", [] (int, long, double, float) { return 0.0f; }, false },
        { "ToneAtThreshold",
          [] (int ch, long i, double rate, float T) { return tone (ch, i, rate, amplitudeOfRmsDb (T)); },
          false },
        { "ToneAtClosingLevel",
          [] (int ch, long i, double rate, float T) { return tone (ch, i, rate, amplitudeOfRmsDb (T - 2.0f)); },
          false },
        { "ToneJustAboveThreshold",
          [] (int ch, long i, double rate, float T) { return tone (ch, i, rate, amplitudeOfRmsDb (T + 0.01f)); },
          false },
        { "ToneJustBelowClosingLevel",
          [] (int ch, long i, double rate, float T) { return tone (ch, i, rate, amplitudeOfRmsDb (T - 2.01f)); },
          false },
        { "LevelSwingingThroughKnee",
          [] (int ch, long i, double rate, float T)
          {
              // Between 10 dB below the knee and 1 dB above the threshold, twice a second.
              const double t = (double) i / rate;
              const auto db = (float) (T - 8.5 + 9.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * t));
              return tone (ch, i, rate, amplitudeOfRmsDb (db));
          },
          true },
        { "Bursts",
          [] (int ch, long i, double rate, float)
          {
              // 30 ms at -20 dBFS every 200 ms, silence between.
              const auto period = (long) (0.2 * rate);
              return i % period < (long) (0.03 * rate) ? tone (ch, i, rate, 0.1f) : 0.0f;
          },
          true },
        { "FadeOutAndInThroughKnee",
          [] (int ch, long i, double rate, float T)
          {
              // From 6 dB above the threshold to 10 dB below the knee and back, over 1.6 s.
              const double t = std::fmod ((double) i / rate, 1.6);
              const double db = t < 0.8 ? (T + 6.0) - 23.0 * t / 0.8 : (T - 17.0) + 23.0 * (t - 0.8) / 0.8;
              return tone (ch, i, rate, amplitudeOfRmsDb ((float) db));
          },
          true },
        { "NoiseJumpingAroundThreshold",
          [] (int ch, long i, double rate, float T)
          {
              const auto step = (long) (i / (long) (0.05 * rate));
              const float db = T - 10.0f + 15.0f * (0.5f + 0.5f * noise (99, step));
              return amplitudeOfRmsDb (db) * noise (ch, i);
          },
          true },
        { "NonFiniteSamples",
          [] (int ch, long i, double rate, float)
          {
              // NaN, signalling NaN and infinities now and then, in changing channels, in a burst pattern.
              const auto period = (long) (0.25 * rate);
              const float clean = i % period < (long) (0.05 * rate) ? tone (ch, i, rate, 0.05f) : 0.0f;
              if (i % 997 == 13 && ch == (int) (i / 997) % 3)
                  return quietNaN();
              if (i % 1499 == 7)
                  return ch == 0 ? infinity() : -infinity();
              if (i % 2003 == 101)
                  return signallingNaN();
              return clean;
          },
          true },
        { "OversAt60dBFS",
          [] (int ch, long i, double rate, float)
          {
              // +60 dBFS bursts, now and then a sample whose square overflows, and one whose square
              // is finite but huge.
              const auto period = (long) (0.3 * rate);
              if (i % 4001 == 17)
                  return ch % 2 == 0 ? 3.0e20f : -3.0e20f;
              if (i % 5003 == 29 && ch == 0)
                  return 1.0e18f;
              return i % period < (long) (0.1 * rate) ? tone (ch, i, rate, 1000.0f) : 0.0f;
          },
          true },
        { "DenormalsAndTinyValues",
          [] (int ch, long i, double rate, float)
          {
              // Subnormal input, which the gate sees as 0, between bursts.
              const auto period = (long) (0.2 * rate);
              if (i % period < (long) (0.02 * rate))
                  return tone (ch, i, rate, 0.2f);
              return (i + ch) % 3 == 0 ? 1.0e-40f : (i % 5 == 0 ? -3.0e-39f : 1.0e-30f);
          },
          true },
    };
    return table;
}

const Signal& signalNamed (const std::string& name)
{
    for (const auto& s : signals())
        if (name == s.name)
            return s;
    throw std::runtime_error ("no signal " + name);
}

struct BlockPattern
{
    const char* name;
    std::vector<int> lengths;             // repeated until the run is over
    bool preparesForLongerBlocks = false; // a reset before a block longer than any so far
};

const std::vector<BlockPattern>& blockPatterns()
{
    static const std::vector<BlockPattern> table{
        { "Blocks1", { 1 } },
        { "Blocks37", { 37 } },
        { "Blocks512", { 512 } },
        { "Blocks4096", { 4096 } },
        { "LongerBlockMidStream", { 512, 512, 512, 4096, 37, 512, 0, 1, 700 } },
        { "PreparedForLongerBlock", { 256, 256, 4096, 100, 256, 8192, 3 }, true },
    };
    return table;
}

const BlockPattern& patternNamed (const std::string& name)
{
    for (const auto& p : blockPatterns())
        if (name == p.name)
            return p;
    throw std::runtime_error ("no block pattern " + name);
}

struct Case
{
    std::string signal;
    double rate;
    int channels;
    std::string pattern;
    bool changingSettings;
    double seconds;

    std::string name() const
    {
        std::ostringstream s;
        s << signal << "_" << (int) rate << "Hz_" << channels << "ch_" << pattern
          << (changingSettings ? "_Changing" : "_Fixed");
        return s.str();
    }
};

std::vector<Case> cases()
{
    std::vector<Case> table;
    const auto add = [&table] (const std::string& signal,
                               double rate,
                               int channels,
                               const std::string& pattern,
                               bool changing,
                               double seconds = 1.5)
    {
        for (const auto& c : table)
            if (c.name() == Case{ signal, rate, channels, pattern, changing, seconds }.name())
                return;
        table.push_back ({ signal, rate, channels, pattern, changing, seconds });
    };

    // Every signal, in stereo and mono, with fixed and changing settings.
    for (const auto& s : signals())
    {
        add (s.name, 48000.0, 2, "Blocks512", false, 3.0);
        add (s.name, 48000.0, 2, "Blocks37", true);
        add (s.name, 44100.0, 1, "LongerBlockMidStream", true);
    }

    // Every sample rate.
    for (int rate : { 44100, 48000, 96000, 192000 })
        for (const char* s : { "Bursts", "LevelSwingingThroughKnee", "NonFiniteSamples" })
            add (s, rate, 2, "Blocks512", rate != 48000, 1.0);

    // Every channel count, including one that is not a power of two and more than 8.
    for (int channels : { 1, 2, 6, 64 })
        for (const char* s : { "Bursts", "NoiseJumpingAroundThreshold", "NonFiniteSamples", "OversAt60dBFS" })
            add (s, 48000.0, channels, channels == 64 ? "Blocks512" : "Blocks37", true, channels == 64 ? 0.6 : 1.0);
    add ("FadeOutAndInThroughKnee", 96000.0, 6, "LongerBlockMidStream", false);

    // Every block pattern.
    for (const auto& p : blockPatterns())
        for (const char* s : { "Bursts", "FadeOutAndInThroughKnee", "LevelSwingingThroughKnee", "Silence" })
            add (s, 48000.0, 2, p.name, true, std::string (p.name) == "Blocks1" ? 0.5 : 1.5);

    // A long open stretch at the default times, so that the gain goes all the way to 0 dB.
    add ("ToneJustAboveThreshold", 44100.0, 2, "Blocks512", false, 5.0);
    add ("Silence", 48000.0, 6, "Blocks4096", false, 5.0);
    return table;
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

std::string describe (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    std::ostringstream s;
    s.precision (9);
    s << v << " (0x" << std::hex << bits << ")";
    return s.str();
}

void PrintTo (const Case& c, std::ostream* os) { *os << c.name(); }

// The shipping gate and the reference gate side by side, fed the same blocks.
class GatePair
{
public:
    GatePair (double sampleRate, int numChannels) : rate (sampleRate), channels (numChannels) { prepare(); }

    void prepare()
    {
        gate.prepare (rate);
        reference.prepare (rate);
    }

    void set (const Settings& s) { settings = s; }

    // Gates a copy of the block in each and compares everything that the gate writes.
    ::testing::AssertionResult process (juce::AudioBuffer<float>& block, const std::string& where)
    {
        expected.makeCopyOf (block, true);
        const int length = block.getNumSamples();
        gate.process (block.getArrayOfWritePointers(), channels, length, settings);
        reference.process (expected.getArrayOfWritePointers(), channels, length, settings);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* got = block.getReadPointer (ch);
            const float* want = expected.getReadPointer (ch);
            if (std::memcmp (got, want, sizeof (float) * (size_t) length) != 0)
                for (int i = 0; i < length; ++i)
                    if (!sameBits (got[i], want[i]))
                        return ::testing::AssertionFailure()
                               << "output channel " << ch << ", " << where << ", sample " << i << ": "
                               << describe (got[i]) << ", reference " << describe (want[i]);
        }

        for (int ch = 0; ch < Gate::kMaxPublishedChannels; ++ch)
            if (!sameBits (gate.gainReductionDb[ch].load(), reference.gainReductionDb[ch]))
                return ::testing::AssertionFailure() << "gainReductionDb[" << ch << "] after " << where << ": "
                                                     << describe (gate.gainReductionDb[ch].load()) << ", reference "
                                                     << describe (reference.gainReductionDb[ch]);

        if (gate.signalPresent.load() != reference.signalPresent)
            return ::testing::AssertionFailure() << "signalPresent after " << where;

        const auto& state = gate.getState();
        const auto difference = gateStateDifference (state, reference.state);
        if (!difference.empty())
            return ::testing::AssertionFailure()
                   << difference << " after " << where << " (gain " << describe (state.currentGainDb) << ", reference "
                   << describe (reference.state.currentGainDb) << ")";

        return ::testing::AssertionSuccess();
    }

    const Gate::State& referenceState() const { return reference.state; }

private:
    double rate;
    int channels;
    Settings settings = kDefaults;
    Gate gate;
    ReferenceGate reference;
    juce::AudioBuffer<float> expected;
};

class GateEquivalence : public ::testing::TestWithParam<Case>
{
};

TEST_P (GateEquivalence, MatchesReferenceBitForBit)
{
    const Case& c = GetParam();
    const Signal& signal = signalNamed (c.signal);
    const BlockPattern& pattern = patternNamed (c.pattern);

    int largestBlock = pattern.lengths.front();
    GatePair gates (c.rate, c.channels);

    const Settings first = c.changingSettings ? kChangingSettings.front() : kDefaults;
    gates.set (first);
    const float signalThreshold = first.threshold;

    const auto total = (long) (c.seconds * c.rate);
    long position = 0;
    bool referenceOpened = false, referenceClosed = false;
    juce::AudioBuffer<float> block;

    for (int blockIndex = 0; position < total; ++blockIndex)
    {
        const int length = pattern.lengths[(size_t) blockIndex % pattern.lengths.size()];

        if (c.changingSettings && blockIndex > 0 && blockIndex % 5 == 0)
            gates.set (kChangingSettings[(size_t) (blockIndex / 5) % kChangingSettings.size()]);

        if (pattern.preparesForLongerBlocks && length > largestBlock)
        {
            // As the framework prepares again before a block longer than any so far.
            largestBlock = length;
            gates.prepare();
        }

        block.setSize (c.channels, length, false, false, true);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < length; ++i)
                block.setSample (ch, i, signal.sample (ch, position + i, c.rate, signalThreshold));

        const bool wasOpen = gates.referenceState().gateOpen;
        std::ostringstream where;
        where << "block " << blockIndex << " (length " << length << ", from sample " << position << ")";
        ASSERT_TRUE (gates.process (block, where.str()));
        referenceOpened = referenceOpened || (!wasOpen && gates.referenceState().gateOpen);
        referenceClosed = referenceClosed || (wasOpen && !gates.referenceState().gateOpen);

        position += length;
    }

    if (signal.gates)
    {
        EXPECT_TRUE (referenceOpened) << "the signal never opened the reference gate";
        EXPECT_TRUE (referenceClosed) << "the signal never closed the reference gate";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          GateEquivalence,
                          ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& caseInfo) { return caseInfo.param.name(); });
// The window means at which the decisions flip, met exactly: a stereo DC signal whose detector
// input is exactly the boundary mean (or the float below it) fills the window, and with sums that
// stay exact in double precision the mean then is that value. Decisions that compare the wrong
// way round at the boundary show up here and nowhere else.
enum class Boundary
{
    closing,
    opening,
    knee
};

struct BoundaryCase
{
    Boundary boundary;
    float threshold;
};

// For example "closing_at_minus51_7dB".
std::string nameOf (const BoundaryCase& c)
{
    std::string threshold = juce::String (c.threshold, 1).toStdString();
    if (threshold.front() == '-')
        threshold = "minus" + threshold.substr (1);
    std::replace (threshold.begin(), threshold.end(), '.', '_');
    const char* boundary = c.boundary == Boundary::closing   ? "closing"
                           : c.boundary == Boundary::opening ? "opening"
                                                             : "knee";
    return std::string (boundary) + "_at_" + threshold + "dB";
}

void PrintTo (const BoundaryCase& c, std::ostream* os) { *os << nameOf (c); }

// The detector input of a stereo sample pair, as the gate forms it.
float stereoDetectorInput (float a, float b)
{
    float x = 0.0f;
    x = x + a * a;
    x = x + b * b;
    return x / 2.0f;
}

std::optional<std::pair<float, float>> stereoPairWithDetectorInput (float x)
{
    using namespace quillmar::gatemath;
    for (int step = 0; step < 64; ++step)
    {
        // The second sample's square moves the sum by a few hundred floats over the steps.
        const float b = std::sqrt (x) * 0.002f * (float) step;
        const auto centre = bitsOf (std::sqrt (2.0f * x - b * b));
        for (std::uint32_t a = centre - 64; a < centre + 64; ++a)
            if (sameBits (stereoDetectorInput (floatOfBits (a), b), x))
                return std::make_pair (floatOfBits (a), b);
    }
    return std::nullopt;
}

class GateEquivalenceAtBoundaries : public ::testing::TestWithParam<BoundaryCase>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockLength = 512;

    // Runs `samples` samples of the DC pair through both gates in blocks.
    void feed (GatePair& gates, std::pair<float, float> pair, int samples, const char* phase)
    {
        juce::AudioBuffer<float> block;
        for (int done = 0; done < samples; done += blockLength)
        {
            const int length = juce::jmin (blockLength, samples - done);
            block.setSize (2, length, false, false, true);
            juce::FloatVectorOperations::fill (block.getWritePointer (0), pair.first, length);
            juce::FloatVectorOperations::fill (block.getWritePointer (1), pair.second, length);
            ASSERT_TRUE (gates.process (block, std::string (phase) + ", from sample " + std::to_string (done)));
        }
    }
};

TEST_P (GateEquivalenceAtBoundaries, DecidesAlikeWhenTheMeanSitsOnTheBoundary)
{
    using namespace quillmar::gatemath;
    const auto c = GetParam();

    GatePair gates (rate, 2);
    const float T = c.threshold;
    gates.set ({ T, 0.1f, 5.0f });
    juce::ScopedNoDenormals noDenormals;

    const float closing = T - Gate::kHysteresisDb;
    const float boundary = c.boundary == Boundary::opening ? lowestMeanWithLevelAbove (T)
                           : c.boundary == Boundary::closing
                               ? lowestMeanWithLevelAtLeast (closing)
                               : lowestMeanWithLevelAtLeast (closing - Gate::kKneeWidthDb);
    const auto onBoundary = stereoPairWithDetectorInput (boundary);
    const auto below = stereoPairWithDetectorInput (floatOfBits (bitsOf (boundary) - 1));
    ASSERT_TRUE (onBoundary && below) << "no stereo sample pair has the boundary mean as its detector input";

    // A short loud stretch opens the gate; its hold runs out while the window sits on the
    // boundary. A power of four about 20 dB above the threshold keeps the sums exact.
    const float loud = std::exp2 (2.0f * std::round (std::log2 (std::pow (10.0f, (T + 20.0f) / 10.0f)) / 2.0f));
    const float loudSample = std::sqrt (loud);
    ASSERT_TRUE (sameBits (stereoDetectorInput (loudSample, loudSample), loud));

    feed (gates, { 0.0f, 0.0f }, 1024, "silence");
    switch (c.boundary)
    {
        case Boundary::closing:
            feed (gates, { loudSample, loudSample }, 256, "loud");
            feed (gates, *onBoundary, 6144, "on the closing mean");
            EXPECT_TRUE (gates.referenceState().gateOpen) << "the reference closed on the boundary itself";
            EXPECT_EQ (gates.referenceState().holdCounter, 0);
            feed (gates, *below, 2048, "just below the closing mean");
            EXPECT_FALSE (gates.referenceState().gateOpen);
            break;

        case Boundary::opening:
            feed (gates, *below, 2048, "just below the opening mean");
            EXPECT_FALSE (gates.referenceState().gateOpen);
            feed (gates, *onBoundary, 2048, "on the opening mean");
            EXPECT_TRUE (gates.referenceState().gateOpen);
            break;

        case Boundary::knee:
            // The gate closes with the window on the knee bottom; the gain falls toward the
            // knee's value there, which differs from the range by less than one step of it, so
            // only a long fall shows a wrong target.
            feed (gates, { loudSample, loudSample }, 256, "loud");
            feed (gates, *onBoundary, 8192, "on the knee bottom");
            EXPECT_FALSE (gates.referenceState().gateOpen);
            break;
    }
}

// Thresholds on the parameter's 0.1 dB grid, as the processor reads them.
float gridThreshold (int step)
{
    // Through the normalised value and back, as the parameter goes.
    const juce::NormalisableRange<float> range (-80.0f, -10.0f, 0.1f);
    return range.snapToLegalValue (range.convertFrom0to1 (range.convertTo0to1 (-80.0f + 0.1f * (float) step)));
}

std::vector<BoundaryCase> boundaryCases()
{
    std::vector<BoundaryCase> table;
    for (auto boundary : { Boundary::closing, Boundary::opening })
        for (float threshold : { -80.0f, -68.0f, -51.7f, -33.3f, -10.0f })
            table.push_back ({ boundary, threshold });

    // At most knee bottoms the first mean at or above it reads exactly the knee bottom, whose
    // target is the range itself; take thresholds where it reads a little more.
    juce::ScopedNoDenormals noDenormals;
    for (int step = 0; step <= 700 && table.size() < 13; ++step)
    {
        using namespace quillmar::gatemath;
        const float T = gridThreshold (step);
        const float kneeBottom = (T - Gate::kHysteresisDb) - Gate::kKneeWidthDb;
        const float level = levelOfMean (lowestMeanWithLevelAtLeast (kneeBottom));
        if (!sameBits ((1.0f - (level - kneeBottom) / Gate::kKneeWidthDb) * Gate::kRangeDb, Gate::kRangeDb))
            table.push_back ({ Boundary::knee, T });
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P (Thresholds,
                          GateEquivalenceAtBoundaries,
                          ::testing::ValuesIn (boundaryCases()),
                          [] (const ::testing::TestParamInfo<BoundaryCase>& caseInfo)
                          { return nameOf (caseInfo.param); });
} // namespace
