/*
 * Tests the processor as a host meets it: its fixed answers, the bus layouts it takes, and what
 * preparing, processing, releasing and bypassing do to the gate's state. The state tests share one
 * pattern: prepare, drive the gate away from reset with runAwayFromReset, take a GateSnapshot,
 * make the call under test and compare. The signal flag is loaded and compared separately from the
 * snapshot. The block test instead runs a second gate beside the processor on a copy of the same
 * samples, and the transport test attaches a fake play head.
 */
#include "support/TestSupport.h"

#include <cmath>
#include <iterator>
#include <optional>

using Processor = JuceTest;

namespace
{
// Drives the processor away from its reset state: holding, a full window, a lowered gain.
void runAwayFromReset (QUILLMARAudioProcessor& p)
{
    // 1.0e-4 is -80 dB and 0.3 is about -10.5 dB, so the input lies below, then above, then again
    // below a threshold of -68 dB.
    auto quiet = constantBuffer (2, 3000, 1.0e-4f);
    runInBlocks (p, quiet, 512);
    auto loud = constantBuffer (2, 700, 0.3f);
    runInBlocks (p, loud, 256);
    // This stretch has to stay short: callers rely on the hold still counting afterwards, and
    // enough further quiet samples would let it run out.
    auto quietAgain = constantBuffer (2, 100, 1.0e-4f);
    runBlock (p, quietAgain);
}

// The signal flag is left out on purpose of the fields checked here, because prepareToPlay does
// not clear it; callers check it themselves.
void expectResetState (const QUILLMARAudioProcessor& p, double sampleRate)
{
    const auto snapshot = GateSnapshot::of (p);
    const auto& s = snapshot.state;
    EXPECT_TRUE (std::all_of (std::begin (s.detectorRing),
                              std::end (s.detectorRing),
                              [] (float v) { return exactlySame (v, 0.0f); }));
    EXPECT_EQ (s.ringIndex, 0);
    EXPECT_EQ (s.ringSum, 0.0);
    EXPECT_EQ (s.currentGainDb, 0.0f);
    EXPECT_TRUE (s.gateOpen);
    EXPECT_EQ (s.holdCounter, 0);
    // Both coefficients are zero even after prepareToPlay was given a rate, so preparing does not
    // work them out. Moving that calculation into prepareToPlay would break this expectation.
    EXPECT_EQ (s.attackCoeff, 0.0f);
    EXPECT_EQ (s.releaseCoeff, 0.0f);
    EXPECT_TRUE (std::all_of (snapshot.gainReductionDb.begin(),
                              snapshot.gainReductionDb.end(),
                              [] (float v) { return exactlySame (v, 0.0f); }));
    EXPECT_EQ (s.sampleRate, sampleRate);
}
} // namespace

TEST_F (Processor, FixedCapabilities)
{
    QUILLMARAudioProcessor p;
    EXPECT_EQ (p.getName(), "QUILLMAR");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());

    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_FALSE (p.canAddBus (true));
    EXPECT_FALSE (p.canAddBus (false));
    for (const bool isInput : { true, false })
    {
        auto* bus = p.getBus (isInput, 0);
        // A missing bus has to end the test here, because the lines below dereference the pointer.
        ASSERT_NE (bus, nullptr);
        EXPECT_EQ (bus->getName(), isInput ? "Input" : "Output");
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabled());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST_F (Processor, OneUnnamedProgramThatNothingChanges)
{
    QUILLMARAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    // There is one program, so 3 is out of range; the call must neither fail nor move the current
    // index from 0.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "Mine");
    for (const int index : { std::numeric_limits<int>::min(), -1, 0, 1, 3, 1000 })
        EXPECT_EQ (p.getProgramName (index), "") << "index " << index;
}

TEST_F (Processor, LayoutRuleAcceptsOnlyTheSameNonEmptySetOnBothSides)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        const char* what;
        // An absent bus and a disabled one are different cases: the first leaves the layout's bus
        // array empty, the second adds an entry with no channels.
        std::optional<Set> input, output; // nullopt: the layout lacks that bus
        bool accepted;
    };
    // Quadraphonic and LCRS both have 4 channels, and 3 discrete and LCR both have 3, so those
    // rows catch a rule that compares only channel counts. The row disabled on both sides catches
    // one that compares only for equality.
    const Row rows[] = {
        { "mono", Set::mono(), Set::mono(), true },
        { "stereo", Set::stereo(), Set::stereo(), true },
        { "5.1", Set::create5point1(), Set::create5point1(), true },
        { "7.1.4", Set::create7point1point4(), Set::create7point1point4(), true },
        { "first-order ambisonic", Set::ambisonic (1), Set::ambisonic (1), true },
        { "10 discrete", Set::discreteChannels (10), Set::discreteChannels (10), true },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false },
        { "disabled in, stereo out", Set::disabled(), Set::stereo(), false },
        { "stereo in, disabled out", Set::stereo(), Set::disabled(), false },
        { "disabled on both", Set::disabled(), Set::disabled(), false },
        { "quadraphonic in, LCRS out", Set::quadraphonic(), Set::createLCRS(), false },
        { "3 discrete in, LCR out", Set::discreteChannels (3), Set::createLCR(), false },
        { "no input bus, stereo out", std::nullopt, Set::stereo(), false },
        { "no buses at all", std::nullopt, std::nullopt, false },
    };

    QUILLMARAudioProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::AudioProcessor::BusesLayout layout;
        if (row.input)
            layout.inputBuses.add (*row.input);
        if (row.output)
            layout.outputBuses.add (*row.output);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), row.accepted);

        // Through the framework: an accepted layout is taken, a refused one leaves the buses alone.
        if (row.input && row.output)
        {
            // Each row needs its own instance: a refused layout must leave the default 2 channels,
            // which would not hold if an earlier row had already switched the processor to 7.1.4,
            // for example.
            QUILLMARAudioProcessor fresh;
            EXPECT_EQ (fresh.setBusesLayout (layout), row.accepted);
            // The output's size can stand for both directions, since an accepted row has the same
            // set on each side.
            const int expectedChannels = row.accepted ? row.output->size() : 2;
            EXPECT_EQ (fresh.getTotalNumInputChannels(), expectedChannels);
            EXPECT_EQ (fresh.getTotalNumOutputChannels(), expectedChannels);
        }
    }

    // Only the main buses count: a further bus in the layout is not looked at.
    juce::AudioProcessor::BusesLayout withSideChain;
    withSideChain.inputBuses.add (Set::stereo());
    withSideChain.inputBuses.add (Set::mono());
    withSideChain.outputBuses.add (Set::stereo());
    EXPECT_TRUE (p.isBusesLayoutSupported (withSideChain));
}

TEST_F (Processor, NewProcessorIsInTheResetStateAt44100)
{
    QUILLMARAudioProcessor p;
    expectResetState (p, 44100.0);
    EXPECT_FALSE (p.signalPresent.load());
    EXPECT_FALSE (p.hostTransportRunning.load());
}

TEST_F (Processor, PrepareRestoresTheResetStateButLeavesTheSignalFlag)
{
    // 48000 is also the rate prepared first below, so the list covers a second prepare that does
    // not change the rate.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 8000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        QUILLMARAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        runAwayFromReset (p);

        const auto before = GateSnapshot::of (p);
        // These checks keep the test meaningful: if the helper left the gate at its reset values,
        // the comparison after prepareToPlay would pass without anything having been restored.
        ASSERT_GT (before.state.holdCounter, 0);
        ASSERT_NE (before.state.ringSum, 0.0);
        ASSERT_GT (before.gainReductionDb[0], 0.0f);
        // The flag must be true before the second prepare, otherwise keeping it and clearing it
        // would look the same. This block comes after the snapshot checks because it may end the
        // hold.
        auto loud = constantBuffer (2, 64, 0.5f);
        runBlock (p, loud);
        ASSERT_TRUE (p.signalPresent.load());

        p.prepareToPlay (rate, 1024);
        expectResetState (p, rate);
        EXPECT_TRUE (p.signalPresent.load()) << "the reset leaves the flag as the last block set it";
    }
}

// processBlock is the gate with the host's buffer and the parameters' current values: the same
// samples, state and published values as a gate of its own fed the same blocks, whatever the layout.
TEST_F (Processor, ProcessBlockIsTheGateWithTheParameterValues)
{
    using Set = juce::AudioChannelSet;
    struct Block
    {
        int length;
        float threshold, attack, release;
    };
    // The second block is longer than the 512 samples announced and arrives without a new prepare,
    // and the fourth is empty, so its new parameter values come with no samples to process.
    const Block blocks[] = { { 512, -68.0f, 26.0f, 200.0f }, { 4096, -40.0f, 0.1f, 5.0f },
                             { 37, -40.0f, 0.1f, 5.0f },     { 0, -10.0f, 50.0f, 500.0f },
                             { 2048, -55.5f, 3.3f, 41.2f },  { 700, -80.0f, 12.0f, 90.0f } };

    for (const auto& set : { Set::mono(), Set::stereo(), Set::create5point1(), Set::discreteChannels (10) })
    {
        SCOPED_TRACE (juce::String (set.size()) + " channels");
        QUILLMARAudioProcessor p;
        ASSERT_TRUE (setMatchedLayout (p, set));
        p.prepareToPlay (96000.0, 512);
        quillmar::Gate gate;
        gate.prepare (96000.0);

        long position = 0;
        bool reduced = false;
        for (size_t b = 0; b < std::size (blocks); ++b)
        {
            const auto& block = blocks[b];
            // Both sides are prepared again at the same point, sample 4645 (512 + 4096 + 37 + 0),
            // in the middle of a quiet stretch. Preparing only one would make the states differ
            // from here on.
            if (b == 4)
            {
                // The framework prepares again before a longer block than announced.
                p.prepareToPlay (48000.0, block.length);
                gate.prepare (48000.0);
            }
            // The reference gate gets what setParameter returns, not the table's number, so the
            // table's decimals need not survive the parameter's own conversion exactly.
            const quillmar::Gate::Parameters parameters{ setParameter (p, "threshold", block.threshold),
                                                         setParameter (p, "attack", block.attack),
                                                         setParameter (p, "release", block.release) };

            juce::AudioBuffer<float> buffer (set.size(), block.length);
            for (int ch = 0; ch < set.size(); ++ch)
                for (int i = 0; i < block.length; ++i)
                {
                    // Time runs on across blocks, so the level changes do not line up with block
                    // edges: samples 0 to 2999 are loud, 3000 to 5999 quiet, and the rest loud.
                    // The first change falls inside the second block. The phase differs by
                    // channel, so mixed-up channels would show.
                    const long t = position + i;
                    const float level = (t / 3000) % 2 == 0 ? 0.2f : 1.0e-4f;
                    buffer.setSample (ch, i, level * std::sin (0.03f * (float) t + 0.5f + (float) ch));
                }
            // The copy has to be made before runBlock, which overwrites the buffer with the
            // processed samples.
            juce::AudioBuffer<float> expected (buffer);
            runBlock (p, buffer);
            runGate (gate, expected, parameters);
            position += block.length;

            // The bytes are compared, so even 0.0 against -0.0 counts as a difference. For the
            // empty block this passes trivially, and the checks of state and flag below do the
            // work.
            for (int ch = 0; ch < set.size(); ++ch)
                ASSERT_EQ (std::memcmp (buffer.getReadPointer (ch),
                                        expected.getReadPointer (ch),
                                        sizeof (float) * (size_t) block.length),
                           0)
                    << "channel " << ch << ", block " << b;
            ASSERT_TRUE (GateSnapshot::of (p) == GateSnapshot::of (gate)) << "block " << b;
            ASSERT_EQ (p.signalPresent.load(), gate.signalPresent.load()) << "block " << b;
            // Two gates that never attenuate would also agree, so the test records whether any
            // block ended with more than 1 dB of reduction.
            reduced = reduced || p.gainReductionDb[0].load() > 1.0f;
        }
        EXPECT_TRUE (reduced) << "the gate never closed on the quiet stretch";
    }
}

TEST_F (Processor, ReleaseResourcesChangesNothing)
{
    QUILLMARAudioProcessor p;
    p.prepareToPlay (96000.0, 256);
    runAwayFromReset (p);
    const auto before = GateSnapshot::of (p);
    const bool signal = p.signalPresent.load();

    p.releaseResources();
    EXPECT_TRUE (GateSnapshot::of (p) == before);
    EXPECT_EQ (p.signalPresent.load(), signal);
}

// While the host bypasses the plug-in the framework passes the audio through and the gate's state
// and published values stay as the last processed block left them.
TEST_F (Processor, BypassedBlocksPassThroughAndTouchNoState)
{
    QUILLMARAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    runAwayFromReset (p);
    const auto before = GateSnapshot::of (p);
    const bool signal = p.signalPresent.load();

    // The gate's gain is already lowered here, so running it on these blocks would alter the
    // samples or its state. Silence and a loud level are both tried, since they would drive it in
    // opposite directions.
    for (const float level : { 0.0f, 1.0e-4f, 0.8f })
    {
        auto buffer = constantBuffer (2, 512, level);
        juce::MidiBuffer midi;
        p.processBlockBypassed (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (buffer.getMagnitude (ch, 0, 512), level);
        EXPECT_TRUE (GateSnapshot::of (p) == before);
        EXPECT_EQ (p.signalPresent.load(), signal);
    }
}

namespace
{
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty optional is how a play head says that it has no position, whatever the two
        // flags hold.
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setIsRecording (recording);
        return info;
    }

    bool hasPosition = true, playing = false, recording = false;
};
} // namespace

TEST_F (Processor, TransportFlagFollowsThePlayHeadEveryBlock)
{
    struct Row
    {
        const char* what;
        bool attached, hasPosition, playing, recording, expected;
    };
    // The order matters, because one processor runs through all the rows. Both rows without a
    // position or play head follow one that expects true, so a flag that is merely left alone
    // would fail them.
    const Row rows[] = {
        { "playing", true, true, true, false, true },
        { "stopped", true, true, false, false, false },
        { "recording", true, true, false, true, true },
        { "playing and recording", true, true, true, true, true },
        { "no position", true, false, true, true, false },
        { "playing again", true, true, true, false, true },
        { "no play head", false, false, false, false, false },
    };

    QUILLMARAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    // The processor keeps only a pointer to this object, which is destroyed first; the last row
    // detaches it by passing null.
    FakePlayHead head;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        head.hasPosition = row.hasPosition;
        head.playing = row.playing;
        head.recording = row.recording;
        p.setPlayHead (row.attached ? &head : nullptr);
        auto buffer = constantBuffer (2, 64, 0.1f);
        runBlock (p, buffer);
        EXPECT_EQ (p.hostTransportRunning.load(), row.expected);
    }
}
