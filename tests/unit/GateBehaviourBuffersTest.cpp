#include "support/TestSupport.h"

#include <cmath>
#include <thread>

namespace
{
using quillmar::Gate;
using Set = juce::AudioChannelSet;

bool allSamplesEqual (const juce::AudioBuffer<float>& buffer, int ch, float value)
{
    const float* samples = buffer.getReadPointer (ch);
    return std::all_of (samples,
                        samples + buffer.getNumSamples(),
                        [value] (float s) { return exactlySame (s, value); });
}

bool channelsEqual (const juce::AudioBuffer<float>& buffer, int a, int b)
{
    return std::memcmp (buffer.getReadPointer (a),
                        buffer.getReadPointer (b),
                        sizeof (float) * (size_t) buffer.getNumSamples()) == 0;
}

// A host may hand the processor buses that the layout rule would refuse (more outputs than inputs,
// or no input at all); this one accepts any layout so that processBlock meets them.
struct AnyLayoutProcessor : QUILLMARAudioProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    bool setLayout (const Set& input, const Set& output)
    {
        BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return setBusesLayout (layout);
    }
};

constexpr float kQuiet = 3.0e-5f; // -90 dBFS: below the default knee, so the gate closes on it
constexpr float kLoud = 0.5f;
} // namespace

// Through the processor: buses, buffers and parameters as a host hands them over.
using GateBuffers = JuceTest;
// The gate on its own.
using GateBlocks = ::testing::Test;

// Output channels beyond the inputs are silenced and not read by the detector; with fewer outputs
// than inputs nothing is cleared and every input channel is gated.
TEST_F (GateBuffers, ChannelCountsThatDifferBetweenInputAndOutput)
{
    struct Row
    {
        const char* what;
        Set input, output;
    };
    const Row rows[] = {
        { "mono in, stereo out", Set::mono(), Set::stereo() },
        { "stereo in, 5.1 out", Set::stereo(), Set::create5point1() },
        { "stereo in, mono out", Set::stereo(), Set::mono() },
        { "5.1 in, stereo out", Set::create5point1(), Set::stereo() },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        AnyLayoutProcessor p;
        ASSERT_TRUE (p.setLayout (row.input, row.output));
        p.prepareToPlay (48000.0, 4800);
        const int inputs = row.input.size(), outputs = row.output.size();
        const int channels = std::max (inputs, outputs);

        // Quiet inputs, loud extra channels: the extras are cleared and do not hold the gate open.
        auto buffer = constantBuffer (channels, 4800, kQuiet);
        for (int ch = inputs; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), kLoud, 4800);
        runBlock (p, buffer);

        const auto& state = p.getGate().getState();
        EXPECT_FALSE (state.gateOpen);
        for (int ch = inputs; ch < outputs; ++ch)
            EXPECT_TRUE (allSamplesEqual (buffer, ch, 0.0f)) << "extra output channel " << ch;
        for (int ch = 0; ch < inputs; ++ch)
        {
            EXPECT_TRUE (channelsEqual (buffer, 0, ch)) << "input channel " << ch << " gated like channel 0";
            EXPECT_LT (std::abs (buffer.getSample (ch, 4799)), kQuiet * 0.5f) << "input channel " << ch;
            EXPECT_EQ (p.gainReductionDb[ch].load(), -state.currentGainDb);
        }
        for (int ch = inputs; ch < Gate::kMaxPublishedChannels; ++ch)
            EXPECT_EQ (p.gainReductionDb[ch].load(), 0.0f) << "channel " << ch << " has no input";
    }
}

// More than 8 channels: all channels are gated alike and feed the detector; only the first 8
// reduction entries exist. With fewer channels the entries above them keep their values.
TEST_F (GateBlocks, EveryChannelIsGatedAndDetectedWhateverTheCount)
{
    for (const int n : { 1, 2, 6, 8, 10, 12, 32 })
    {
        SCOPED_TRACE (juce::String (n) + " channels");
        Gate gate;
        gate.prepare (48000.0);

        // The detector input is the mean over all channels of the squares, added in channel order.
        // Seen through the first gain step, with the threshold put so that the reading lands in the knee.
        juce::AudioBuffer<float> first (n, 1);
        float x = 0.0f;
        for (int ch = 0; ch < n; ++ch)
        {
            const float sample = 0.01f * (float) (ch + 1);
            first.setSample (ch, 0, sample);
            x = x + sample * sample;
        }
        if (n > 1)
            x = x / (float) n;
        const float reading =
            juce::Decibels::gainToDecibels (std::sqrt (x / (float) Gate::kDetectorRingSize) + Gate::kDetectorEpsilon);
        Gate::Parameters parameters = kDefaultGateParameters;
        parameters.threshold = reading + 4.5f;
        runGate (gate, first, parameters);
        const float kneeBottom = parameters.threshold - Gate::kHysteresisDb - Gate::kKneeWidthDb;
        const float target = (1.0f - (reading - kneeBottom) / Gate::kKneeWidthDb) * Gate::kRangeDb;
        const float c = gate.getState().releaseCoeff;
        ASSERT_LT (target, 0.0f);
        EXPECT_EQ (gate.getState().currentGainDb, (1.0f - c) * target + c * 0.0f);

        gate.prepare (48000.0);
        auto quiet = constantBuffer (n, 4800, kQuiet);
        runGateInBlocks (gate, quiet, 512, kDefaultGateParameters);
        EXPECT_FALSE (gate.getState().gateOpen);
        for (int ch = 1; ch < n; ++ch)
            ASSERT_TRUE (channelsEqual (quiet, 0, ch)) << "channel " << ch;
        EXPECT_LT (std::abs (quiet.getSample (n - 1, 4799)), kQuiet * 0.5f);
        for (int ch = 0; ch < Gate::kMaxPublishedChannels; ++ch)
            EXPECT_EQ (gate.gainReductionDb[ch].load(), ch < n ? -gate.getState().currentGainDb : 0.0f)
                << "entry " << ch;

        // Only the last channel carries signal: the detector's mean over all channels keeps the gate
        // open, and that channel passes at unity.
        gate.prepare (48000.0);
        auto lastOnly = constantBuffer (n, 4800, 0.0f);
        juce::FloatVectorOperations::fill (lastOnly.getWritePointer (n - 1), kLoud, 4800);
        runGateInBlocks (gate, lastOnly, 512, kDefaultGateParameters);
        EXPECT_TRUE (gate.getState().gateOpen);
        EXPECT_TRUE (allSamplesEqual (lastOnly, n - 1, kLoud));
    }

    // Stereo, then mono without a reset: entry 1 keeps the stereo run's value.
    Gate gate;
    gate.prepare (48000.0);
    auto stereo = constantBuffer (2, 2000, kQuiet);
    runGate (gate, stereo, kDefaultGateParameters);
    const float entry1 = gate.gainReductionDb[1].load();
    ASSERT_GT (entry1, 0.0f);
    auto mono = constantBuffer (1, 2000, kQuiet);
    runGate (gate, mono, kDefaultGateParameters);
    EXPECT_GT (gate.gainReductionDb[0].load(), entry1);
    EXPECT_EQ (gate.gainReductionDb[1].load(), entry1);
}

// A host that hands fewer buffer channels than the buses carry: the gate works on the channels that
// exist and never reads or writes past them.
TEST_F (GateBuffers, BufferWithFewerChannelsThanTheBuses)
{
    struct Row
    {
        Set set;
        int bufferChannels;
    };
    const Row rows[] = { { Set::stereo(), 1 },
                         { Set::create5point1(), 2 },
                         { Set::stereo(), 0 },
                         { Set::discreteChannels (10), 9 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.set.size()) + " bus channels, " + juce::String (row.bufferChannels) +
                      " in the buffer");
        QUILLMARAudioProcessor p;
        ASSERT_TRUE (setMatchedLayout (p, row.set));
        p.prepareToPlay (48000.0, 4800);
        const auto before = GateSnapshot::of (p);

        auto buffer = constantBuffer (row.bufferChannels, 4800, kQuiet);
        runBlock (p, buffer);

        if (row.bufferChannels == 0)
        {
            EXPECT_TRUE (GateSnapshot::of (p) == before);
            continue;
        }
        EXPECT_FALSE (p.getGate().getState().gateOpen);
        for (int ch = 0; ch < row.bufferChannels; ++ch)
        {
            EXPECT_TRUE (channelsEqual (buffer, 0, ch));
            if (ch < Gate::kMaxPublishedChannels)
            {
                EXPECT_GT (p.gainReductionDb[ch].load(), 0.0f);
            }
        }
        for (int ch = row.bufferChannels; ch < Gate::kMaxPublishedChannels; ++ch)
            EXPECT_EQ (p.gainReductionDb[ch].load(), 0.0f);
    }
}

// Without input channels the block returns at once: nothing cleared, gated or published.
TEST_F (GateBuffers, NoInputChannelsLeaveEverythingAsItWas)
{
    AnyLayoutProcessor p;
    p.prepareToPlay (48000.0, 4800);
    auto loud = constantBuffer (2, 512, kLoud);
    runBlock (p, loud);
    auto quiet = constantBuffer (2, 4800, kQuiet);
    runBlock (p, quiet);
    auto loudAgain = constantBuffer (2, 64, kLoud);
    runBlock (p, loudAgain);
    ASSERT_TRUE (p.signalPresent.load());
    const auto before = GateSnapshot::of (p);
    ASSERT_GT (before.gainReductionDb[0], 0.0f);

    ASSERT_TRUE (p.setLayout (Set::disabled(), Set::stereo()));
    ASSERT_EQ (p.getTotalNumInputChannels(), 0);
    for (const int n : { 0, 1, 512 })
    {
        auto buffer = constantBuffer (2, n, 0.25f);
        runBlock (p, buffer);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (allSamplesEqual (buffer, ch, 0.25f)) << "channel " << ch << ", " << n << " samples";
        EXPECT_TRUE (GateSnapshot::of (p) == before);
        EXPECT_TRUE (p.signalPresent.load());
    }
}

// Handed no channel at all, the gate itself changes nothing either.
TEST_F (GateBlocks, NoChannelsLeaveEverythingAsItWas)
{
    Gate gate;
    gate.prepare (48000.0);
    auto quiet = constantBuffer (2, 4800, kQuiet);
    runGate (gate, quiet, kDefaultGateParameters);
    auto loud = constantBuffer (2, 64, kLoud);
    runGate (gate, loud, kDefaultGateParameters);
    ASSERT_TRUE (gate.signalPresent.load());
    const auto before = GateSnapshot::of (gate);

    for (const int n : { 0, 1, 512 })
    {
        gate.process (loud.getArrayOfWritePointers(), 0, n, { -20.0f, 1.0f, 10.0f });
        EXPECT_TRUE (GateSnapshot::of (gate) == before) << n << " samples";
        EXPECT_TRUE (gate.signalPresent.load());
    }
}

// A block of zero samples recomputes the coefficients, changes nothing else of the gate, and
// clears the signal flag.
TEST_F (GateBlocks, ZeroLengthBlockOnlyRecomputesTheCoefficients)
{
    struct Row
    {
        double rate;
        float attack, release;
        float expectedAttack, expectedRelease; // the coefficient table, where it has the value
    };
    const Row rows[] = {
        { 44100.0, 0.1f, 200.0f, 0.797114f, 0.999887f },  { 48000.0, 0.1f, 200.0f, 0.811936f, 0.999896f },
        { 44100.0, 26.0f, 500.0f, 0.999128f, 0.999955f }, { 48000.0, 26.0f, 500.0f, 0.999199f, 0.999958f },
        { 96000.0, 50.0f, 5.0f, -1.0f, -1.0f },           { 8000.0, 0.1f, 5.0f, -1.0f, -1.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, " + juce::String (row.attack) + " / " +
                      juce::String (row.release));
        Gate gate;
        gate.prepare (row.rate);
        auto quiet = constantBuffer (2, 3000, kQuiet);
        runGate (gate, quiet, kDefaultGateParameters);
        auto loud = constantBuffer (2, 100, kLoud);
        runGate (gate, loud, kDefaultGateParameters);
        ASSERT_TRUE (gate.signalPresent.load());
        ASSERT_GT (gate.getState().holdCounter, 0);

        auto before = GateSnapshot::of (gate);

        juce::AudioBuffer<float> empty (2, 0);
        runGate (gate, empty, { kDefaultGateParameters.threshold, row.attack, row.release });

        const auto rate = (float) row.rate;
        const float expectedAttack = std::exp (-1.0f / ((rate * row.attack) / 1000.0f));
        const float expectedRelease = std::exp (-1.0f / ((rate * row.release) / 1000.0f));
        EXPECT_EQ (gate.getState().attackCoeff, expectedAttack);
        EXPECT_EQ (gate.getState().releaseCoeff, expectedRelease);
        if (row.expectedAttack > 0.0f)
        {
            EXPECT_NEAR (expectedAttack, row.expectedAttack, 1.0e-6f);
            EXPECT_NEAR (expectedRelease, row.expectedRelease, 1.0e-6f);
        }

        before.state.attackCoeff = expectedAttack;
        before.state.releaseCoeff = expectedRelease;
        EXPECT_TRUE (GateSnapshot::of (gate) == before);
        EXPECT_FALSE (gate.signalPresent.load());
    }
}

// The flag reads output channel 0 only, after gating: strictly above an RMS of 0.001 over the block.
TEST_F (GateBlocks, SignalFlagReadsOutputChannelZeroAfterGating)
{
    struct Row
    {
        const char* what;
        float left, right, threshold;
        int measured; // samples in the measured block
        bool expected;
    };
    const Row rows[] = {
        { "left just above 0.001", 0.00101f, kLoud, -80.0f, 480, true },
        { "left just below 0.001", 0.00099f, kLoud, -80.0f, 480, false },
        { "left silent, right loud", 0.0f, kLoud, -80.0f, 480, false },
        { "left loud, right silent", kLoud, 0.0f, -80.0f, 480, true },
        { "a single loud sample", kLoud, kLoud, -80.0f, 1, true },
        { "loud input, gate closed", 0.05f, 0.05f, -10.0f, 480, false },
        { "the same input, gate open", 0.05f, 0.05f, -80.0f, 480, true },
        { "an empty block", kLoud, kLoud, -80.0f, 0, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Gate gate;
        gate.prepare (48000.0);
        const Gate::Parameters parameters{ row.threshold, 0.1f, 5.0f };

        // Settle on the signal first; a loud block before it sets the flag, so each row must clear
        // or keep it by its own block.
        auto settle = constantBuffer (2, 48000, 0.0f);
        juce::FloatVectorOperations::fill (settle.getWritePointer (0), row.left, 48000);
        juce::FloatVectorOperations::fill (settle.getWritePointer (1), row.right, 48000);
        runGateInBlocks (gate, settle, 4800, parameters);

        auto measured = constantBuffer (2, row.measured, 0.0f);
        juce::FloatVectorOperations::fill (measured.getWritePointer (0), row.left, row.measured);
        juce::FloatVectorOperations::fill (measured.getWritePointer (1), row.right, row.measured);
        gate.signalPresent.store (!row.expected);
        runGate (gate, measured, parameters);
        EXPECT_EQ (gate.signalPresent.load(), row.expected);
    }
}

// Parameter changes are read at the start of a block: a change between two blocks shows from the
// first sample of the next one, and not before it.
TEST_F (GateBuffers, ParameterChangeTakesEffectAtTheNextBlock)
{
    enum class Path
    {
        parameter,
        value
    };
    for (const auto path : { Path::parameter, Path::value })
    {
        SCOPED_TRACE (path == Path::parameter ? "through the parameter" : "through the parameter's Value");
        auto set = [path] (QUILLMARAudioProcessor& proc, const char* id, float v)
        {
            if (path == Path::parameter)
                setParameter (proc, id, v);
            else
                proc.apvts.getParameterAsValue (id) = v;
        };

        QUILLMARAudioProcessor p;
        p.prepareToPlay (48000.0, 4800);
        set (p, "threshold", -80.0f);
        ASSERT_EQ (p.apvts.getRawParameterValue ("threshold")->load(), -80.0f);

        // -50 dBFS is above -80: the gate stays open through the first block.
        const float level = 0.00316f;
        auto first = constantBuffer (2, 4800, level);
        runBlock (p, first);
        EXPECT_TRUE (allSamplesEqual (first, 0, level));
        const float attackBefore = p.getGate().getState().attackCoeff;

        set (p, "threshold", -10.0f);
        set (p, "attack", 1.0f);
        EXPECT_EQ (p.apvts.getRawParameterValue ("threshold")->load(), -10.0f);
        EXPECT_EQ (p.getGate().getState().attackCoeff, attackBefore) << "nothing changes between blocks";
        EXPECT_TRUE (p.getGate().getState().gateOpen);

        // -50 is below the new closing level: the first sample of the next block already closes.
        auto second = constantBuffer (2, 4800, level);
        runBlock (p, second);
        EXPECT_LT (second.getSample (0, 0), level);
        EXPECT_FALSE (p.getGate().getState().gateOpen);
        const float attack = p.apvts.getRawParameterValue ("attack")->load();
        EXPECT_NEAR (attack, 1.0f, 1.0e-5f);
        EXPECT_EQ (p.getGate().getState().attackCoeff, std::exp (-1.0f / ((48000.0f * attack) / 1000.0f)));
    }
}

namespace
{
class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (12345);
        return info;
    }
};
} // namespace

// processBlock allocates nothing, whatever the layout, the block lengths and the parameter changes.
TEST_F (GateBuffers, ProcessBlockAllocatesNothing)
{
    struct Row
    {
        Set set;
        bool playHead;
    };
    const Row rows[] = { { Set::mono(), false },
                         { Set::stereo(), true },
                         { Set::create7point1point4(), true },
                         { Set::discreteChannels (16), false } };
    const int lengths[] = { 0, 1, 64, 512, 513, 4096, 8192 };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.set.size()) + " channels");
        QUILLMARAudioProcessor p;
        ASSERT_TRUE (setMatchedLayout (p, row.set));
        PlayingHead head;
        if (row.playHead)
            p.setPlayHead (&head);
        p.prepareToPlay (48000.0, 8192);

        juce::AudioBuffer<float> buffer (row.set.size(), 8192);
        juce::MidiBuffer midi;
        long allocations = 0;
        for (int round = 0; round < 3; ++round)
            for (const int n : lengths)
            {
                setParameter (p, "threshold", round == 1 ? -20.0f : -68.0f);
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, (round == 2 ? 0.0f : 0.3f) * std::sin (0.01f * (float) (i + ch)));
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, n);

                allocationCounter::start();
                p.processBlock (view, midi);
                allocations += allocationCounter::stop();
            }
        EXPECT_EQ (allocations, 0);
    }
}

// The threads of a real host at once: the audio thread runs blocks inside the callback lock, a host
// thread prepares (also as a host does, without the lock), the message thread reads the published
// values and changes a parameter. Under ThreadSanitizer this shows any unguarded shared state.
TEST_F (GateBuffers, HostThreadsTogether)
{
    QUILLMARAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    std::atomic<bool> audioDone{ false };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int b = 0; b < 2000; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch),
                                                       (b / 50) % 2 == 0 ? kLoud : kQuiet,
                                                       256);
                const juce::ScopedLock lock (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }
            audioDone = true;
        });

    std::thread host (
        [&]
        {
            for (int i = 0; i < 100; ++i)
            {
                p.prepareToPlay (i % 2 == 0 ? 44100.0 : 48000.0, 256);
                std::this_thread::yield();
            }
        });

    float largest = 0.0f;
    int changes = 0;
    while (!audioDone.load())
    {
        largest = std::max (largest, p.gainReductionDb[0].load (std::memory_order_relaxed));
        (void) p.signalPresent.load (std::memory_order_relaxed);
        setParameter (p, "threshold", changes++ % 2 == 0 ? -60.0f : -30.0f);
        std::this_thread::yield();
    }
    audio.join();
    host.join();

    EXPECT_LE (largest, -Gate::kRangeDb);
    const auto& s = p.getGate().getState();
    EXPECT_GE (s.ringIndex, 0);
    EXPECT_LT (s.ringIndex, Gate::kDetectorRingSize);
    EXPECT_LE (s.currentGainDb, 0.0f);
    EXPECT_GE (s.currentGainDb, Gate::kRangeDb);
}
