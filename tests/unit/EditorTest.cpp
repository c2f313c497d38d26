#include "EditorTestSupport.h"

#include <cmath>
#include <optional>
#include <thread>

namespace
{
// No test of this executable may start a browser: opening the logo's page fails the test instead,
// unless a test installs its own recorder.
const bool browserLaunchesFailTests = []
{
    QUILLMARAudioProcessorEditor::linkOpener() = [] (const juce::URL& url)
    { ADD_FAILURE() << "a test tried to open " << url.toString (false) << " in a browser"; };
    return true;
}();

using Access = EditorTestAccess;
} // namespace

//==============================================================================
// Construction and destruction

using EditorWindow = EditorTest;

TEST_F (EditorWindow, CreateEditorBuildsTheWholeWindow)
{
    EXPECT_TRUE (processor.hasEditor());
    auto& e = open();

    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 400, 400));
    EXPECT_FALSE (e.isResizable());

    auto& meter = Access::meter (e);
    EXPECT_EQ (meter.getBounds(), juce::Rectangle<int> (272, 158, 20, 140));
    EXPECT_TRUE (meter.isVisible());

    // Children from the bottom of the stacking order to the top.
    std::vector<juce::Component*> expected{ &meter,
                                            &Access::thresholdSlider (e),
                                            &Access::attackSlider (e),
                                            &Access::releaseSlider (e),
                                            &Access::attackLabel (e),
                                            &Access::releaseLabel (e),
                                            &Access::thresholdLabel (e),
                                            Access::glow (e) };
    ASSERT_EQ (e.getNumChildComponents(), (int) expected.size());
    for (int i = 0; i < e.getNumChildComponents(); ++i)
        EXPECT_EQ (e.getChildComponent (i), expected[(size_t) i]) << "child " << i;

    for (auto* slider : { &Access::thresholdSlider (e), &Access::attackSlider (e), &Access::releaseSlider (e) })
    {
        EXPECT_TRUE (slider->isVisible());
        EXPECT_EQ (slider->getBounds(), juce::Rectangle<int>());
    }

    for (auto* label : { &Access::attackLabel (e), &Access::releaseLabel (e), &Access::thresholdLabel (e) })
        EXPECT_FALSE (label->isVisible());

    ASSERT_NE (Access::glow (e), nullptr);
    EXPECT_EQ (Access::glow (e)->getBounds(), e.getLocalBounds());
    EXPECT_TRUE (Access::glow (e)->isVisible());

    EXPECT_TRUE (Access::introRunning (e));
    EXPECT_EQ (Access::introFrame (e), 0);
    EXPECT_TRUE (e.isTimerRunning());
    EXPECT_EQ (e.getTimerInterval(), 33);

    // Every call makes a new editor.
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
    EXPECT_NE (second.get(), editor.get());
}

TEST_F (EditorWindow, SlidersTakeTheParameterRanges)
{
    struct Case
    {
        juce::Slider& (*slider) (QUILLMARAudioProcessorEditor&);
        double minimum, maximum;
    };
    const Case cases[] = { { &Access::thresholdSlider, -80.0, -10.0 },
                           { &Access::attackSlider, 0.1, 50.0 },
                           { &Access::releaseSlider, 5.0, 500.0 } };

    auto& e = open();
    for (const auto& c : cases)
    {
        auto& s = c.slider (e);
        EXPECT_NEAR (s.getMinimum(), c.minimum, 1.0e-6);
        EXPECT_NEAR (s.getMaximum(), c.maximum, 1.0e-6);
        EXPECT_NEAR (s.getInterval(), 0.1, 1.0e-6);
    }
}

TEST_F (EditorWindow, TheEditorItselfReceivesTheMouseOverItsControls)
{
    auto& e = openSettled();
    e.setVisible (true); // hit tests only find visible components

    // Hover a knob so that a label is shown and placed over it.
    move (200, 182);
    tick();
    ASSERT_TRUE (Access::attackLabel (e).isVisible());
    const auto overLabel = Access::attackLabel (e).getBounds().getCentre();

    for (const auto point :
         { juce::Point<int> (0, 0), overLabel, juce::Point<int> (124, 272), juce::Point<int> (200, 50) })
        EXPECT_EQ (e.getComponentAt (point), &e) << point.toString();

    // The meter keeps the mouse over its own area.
    EXPECT_EQ (e.getComponentAt (juce::Point<int> (280, 200)), &Access::meter (e));
}

TEST_F (EditorWindow, ResizedGivesTheGlowTheWholeWindowAndTheFront)
{
    auto& e = open();
    auto* glow = Access::glow (e);
    glow->setBounds (10, 10, 20, 20);
    glow->toBack();
    glow->setVisible (false);
    Access::meter (e).setVisible (false);

    e.resized();

    EXPECT_EQ (glow->getBounds(), e.getLocalBounds());
    EXPECT_TRUE (glow->isVisible());
    EXPECT_EQ (e.getChildComponent (e.getNumChildComponents() - 1), glow);
    EXPECT_TRUE (Access::meter (e).isVisible());
    EXPECT_EQ (Access::meter (e).getBounds(), juce::Rectangle<int> (272, 158, 20, 140));
}

TEST_F (EditorWindow, LoadsTheEmbeddedPictures)
{
    struct Case
    {
        const char* name;
        juce::Image& (*picture) (QUILLMARAudioProcessorEditor&);
        int width, height;
    };
    const Case cases[] = { { "face", &Access::faceImage, 826, 826 },
                           { "attack pointer", &Access::attackPointerImage, 159, 159 },
                           { "release pointer", &Access::releasePointerImage, 159, 159 },
                           { "threshold handle", &Access::thresholdHandleImage, 87, 79 },
                           { "glow mask", &Access::glowMaskImage, 326, 326 } };

    auto& e = open();
    for (const auto& c : cases)
    {
        const auto& image = c.picture (e);
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), c.width) << c.name;
        EXPECT_EQ (image.getHeight(), c.height) << c.name;
    }

    // A second window takes the decoded pictures from the cache instead of decoding again.
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
    auto& other = *dynamic_cast<QUILLMARAudioProcessorEditor*> (second.get());
    EXPECT_EQ (Access::faceImage (other).getPixelData(), Access::faceImage (e).getPixelData());
}

TEST_F (EditorWindow, DestroyingMidDragOrMidSweepChangesNothing)
{
    setParameter ("attack", 26.0f);
    setParameter ("threshold", -40.0f);

    for (const int ticksBefore : { 0, 5 })
    {
        SCOPED_TRACE (ticksBefore);
        open();
        tick (ticksBefore);

        // A knob drag under way, and a threshold press that has not been released.
        down (200, 182);
        drag (200, 170);
        const auto attackAfterDrag = parameterValue ("attack");
        EXPECT_NE (attackAfterDrag, 26.0f);

        HostParameterLog log (processor);
        editor.reset();
        EXPECT_TRUE (log.changes.empty());
        EXPECT_EQ (parameterValue ("attack"), attackAfterDrag);
        EXPECT_EQ (parameterValue ("threshold"), -40.0f);

        // The attachments are gone: a host change afterwards touches no freed slider.
        setParameter ("attack", 26.0f);
        setParameter ("release", 100.0f);
        EXPECT_EQ (parameterValue ("attack"), 26.0f);
    }
}

//==============================================================================
// The opening sweep

class EditorSweep : public EditorTest
{
protected:
    // A new window over known values, some ticks into its sweep.
    Editor& openInTheSweep (int ticksBefore)
    {
        setParameter ("threshold", -40.0f);
        setParameter ("attack", 26.0f);
        setParameter ("release", 300.0f);
        auto& e = open();
        tick (ticksBefore);
        return e;
    }
};

TEST_F (EditorSweep, NeverReachesAParameter)
{
    // The defaults (release 200 ms equals the slider's own starting value) and values at the ends.
    struct Case
    {
        float threshold, attack, release;
    };
    const Case cases[] = { { -68.0f, 26.0f, 200.0f }, { -80.0f, 0.1f, 5.0f }, { -10.0f, 50.0f, 500.0f } };

    for (const auto& c : cases)
    {
        setParameter ("threshold", c.threshold);
        setParameter ("attack", c.attack);
        setParameter ("release", c.release);

        HostParameterLog log (processor);
        auto& e = open();
        EXPECT_FLOAT_EQ ((float) Access::thresholdSlider (e).getValue(), juce::jmax (-80.0f, c.threshold - 10.5f));
        tick (20);
        EXPECT_FALSE (Access::introRunning (e));
        editor.reset();

        EXPECT_TRUE (log.changes.empty());
        EXPECT_EQ (log.gestures, 0);
        EXPECT_FLOAT_EQ (parameterValue ("threshold"), c.threshold);
        EXPECT_FLOAT_EQ (parameterValue ("attack"), c.attack);
        EXPECT_FLOAT_EQ (parameterValue ("release"), c.release);
    }
}

TEST_F (EditorSweep, ReleaseAtFiftyStartsAtTheRangeFloor)
{
    setParameter ("release", 50.0f);
    auto& e = open();
    auto& release = Access::releaseSlider (e);

    EXPECT_DOUBLE_EQ (release.getValue(), 5.0);
    tick (3);
    EXPECT_LT (release.getValue(), 9.65);
    tick();
    EXPECT_NEAR (release.getValue(), 9.7, 1.0e-4);
    tick (10);
    EXPECT_TRUE (Access::introRunning (e));
    EXPECT_LT (release.getValue(), 50.0);
    tick();
    EXPECT_FALSE (Access::introRunning (e));
    EXPECT_NEAR (release.getValue(), 50.0, 1.0e-4);
    EXPECT_EQ (parameterValue ("release"), 50.0f);

    // It runs once: further ticks leave a changed value alone.
    release.setValue (80.0, juce::dontSendNotification);
    tick (3);
    EXPECT_NEAR (release.getValue(), 80.0, 1.0e-4);
}

TEST_F (EditorSweep, RisesMonotonicallyOntoTheTargets)
{
    setParameter ("threshold", -40.0f);
    setParameter ("attack", 30.0f);
    setParameter ("release", 300.0f);
    auto& e = open();

    double previous[3] = { -1.0e9, -1.0e9, -1.0e9 };
    for (int frame = 0; frame <= 15; ++frame)
    {
        const double values[3] = { Access::thresholdSlider (e).getValue(),
                                   Access::attackSlider (e).getValue(),
                                   Access::releaseSlider (e).getValue() };
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE (values[i], previous[i]) << "frame " << frame << " control " << i;
            previous[i] = values[i];
        }
        tick();
    }

    EXPECT_NEAR (previous[0], -40.0, 1.0e-4);
    EXPECT_NEAR (previous[1], 30.0, 1.0e-4);
    EXPECT_NEAR (previous[2], 300.0, 1.0e-4);
}

namespace
{
// Each drawn control (its slider) against its parameter.
void expectControlsAtTheParameters (QUILLMARAudioProcessorEditor& e, QUILLMARAudioProcessor& p)
{
    const auto value = [&p] (const char* id) { return (double) p.apvts.getRawParameterValue (id)->load(); };
    EXPECT_NEAR (Access::thresholdSlider (e).getValue(), value ("threshold"), 1.0e-4);
    EXPECT_NEAR (Access::attackSlider (e).getValue(), value ("attack"), 1.0e-4);
    EXPECT_NEAR (Access::releaseSlider (e).getValue(), value ("release"), 1.0e-4);
}
} // namespace

TEST_F (EditorSweep, APressOnAControlEndsItAndTheDragStartsFromTheParameter)
{
    struct Case
    {
        const char* what;
        float x, pressY; // the threshold handle's centre at -40 dB is 222.57
        const char* id;
        float expected; // after a drag of 1 pixel upward
    };
    const Case cases[] = {
        { "attack", 200, 182, "attack", 26.2f },            // 26 + 0.2495
        { "release", 200, 262, "release", 302.5f },         // 300 + 2.475
        { "threshold", 124, 222.57f, "threshold", -39.4f }, // grabbed where the parameter puts it
    };

    for (const auto& c : cases)
    {
        for (const int ticksBefore : { 0, 2, 9 })
        {
            SCOPED_TRACE (juce::String (c.what) + " after " + juce::String (ticksBefore) + " ticks");
            auto& e = openInTheSweep (ticksBefore);

            down (c.x, c.pressY);
            expectControlsAtTheParameters (e, processor);
            drag (c.x, c.pressY - 1.0f);
            EXPECT_NEAR (parameterValue (c.id), c.expected, 1.0e-4f);
            up (c.x, c.pressY - 1.0f);

            tick (20);
            expectControlsAtTheParameters (e, processor);
        }
    }
}

TEST_F (EditorSweep, AParameterChangeEndsItWithEveryControlAtItsParameter)
{
    enum class Change
    {
        hostOnTheMessageThread,
        toTheValueTheControlShows,
        fromAnotherThread,
    };
    struct Case
    {
        const char* what;
        Change change;
        bool drawnAtOnce; // before the next tick
    };
    const Case cases[] = {
        { "a host change", Change::hostOnTheMessageThread, true },
        { "a change to the value the swept control shows", Change::toTheValueTheControlShows, false },
        { "a change from another thread", Change::fromAnotherThread, false },
    };

    for (const auto& c : cases)
    {
        for (const int ticksBefore : { 0, 4, 14 })
        {
            SCOPED_TRACE (juce::String (c.what) + " after " + juce::String (ticksBefore) + " ticks");
            auto& e = openInTheSweep (ticksBefore);

            auto& release = parameter ("release");
            switch (c.change)
            {
                case Change::hostOnTheMessageThread:
                    setParameter ("release", 120.0f);
                    break;
                case Change::toTheValueTheControlShows:
                    setParameter ("release", (float) Access::releaseSlider (e).getValue());
                    break;
                case Change::fromAnotherThread:
                    std::thread ([&release] { release.setValueNotifyingHost (release.convertTo0to1 (120.0f)); }).join();
                    break;
            }
            ASSERT_NE (parameterValue ("release"), 300.0f);

            HostParameterLog log (processor);
            if (c.drawnAtOnce)
                expectControlsAtTheParameters (e, processor);
            for (int i = 0; i < 20; ++i)
            {
                tick();
                expectControlsAtTheParameters (e, processor);
            }
            EXPECT_TRUE (log.changes.empty()); // ending the sweep sends the host nothing
            editor.reset();
        }
    }
}

//==============================================================================
// The meter follows the gate only while the host's transport runs

namespace
{
class TestPlayHead : public juce::AudioPlayHead
{
public:
    explicit TestPlayHead (std::optional<PositionInfo> p) : position (std::move (p)) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (position)
            return *position;
        return {};
    }

private:
    std::optional<PositionInfo> position;
};

juce::AudioPlayHead::PositionInfo transport (bool playing, bool recording)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (playing);
    info.setIsRecording (recording);
    return info;
}

// Whether the top dot of the meter is lit, after the meter's own smoothing has caught up.
bool meterShowsReduction (GRMeter& meter)
{
    for (int i = 0; i < 20; ++i)
        static_cast<juce::Timer&> (meter).timerCallback();

    const auto snapshot = meter.createComponentSnapshot (meter.getLocalBounds());
    return snapshot.getPixelAt (10, 2).getAlpha() > 200;
}
} // namespace

// An editor with a host that plays through a fast-releasing gate: silence closes it and it reports
// its full reduction. blockAndTick() is one block and one tick of the editor's timer.
class EditorTransport : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        setParameter ("release", 5.0f);
        processor.prepareToPlay (44100.0, 512);
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        processor.setPlayHead (nullptr);
    }

    void block()
    {
        blockBuffer.clear();
        processor.processBlock (blockBuffer, noMidi);
    }

    void loudBlock()
    {
        for (int ch = 0; ch < blockBuffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (blockBuffer.getWritePointer (ch), 0.5f, blockBuffer.getNumSamples());
        processor.processBlock (blockBuffer, noMidi);
    }

    void blockAndTick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            block();
            tick();
        }
    }

    bool meterShows() { return meterShowsReduction (Access::meter (*editor)); }

    juce::AudioBuffer<float> blockBuffer{ 2, 512 };
    juce::MidiBuffer noMidi;
};

TEST_F (EditorTransport, MeterShowsReductionOnlyWhileTheHostPlaysOrRecords)
{
    struct Case
    {
        const char* what;
        bool hasPlayHead;
        std::optional<juce::AudioPlayHead::PositionInfo> position;
        bool expectReduction;
    };
    const Case cases[] = {
        { "no play head", false, std::nullopt, false },
        { "a play head without a position", true, std::nullopt, false },
        { "stopped", true, transport (false, false), false },
        { "playing", true, transport (true, false), true },
        { "recording", true, transport (false, true), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestPlayHead head (c.position);
        processor.setPlayHead (c.hasPlayHead ? &head : nullptr);
        openSettled();
        blockAndTick (60);
        ASSERT_GT (processor.gainReductionDb[0].load(), 20.0f);
        EXPECT_EQ (meterShows(), c.expectReduction);
        editor.reset();
        processor.setPlayHead (nullptr);
    }
}

TEST_F (EditorTransport, TheMeterFallsToZeroWhenBlocksStopComing)
{
    TestPlayHead head (transport (true, false));
    processor.setPlayHead (&head);
    openSettled();
    blockAndTick (60);
    ASSERT_TRUE (meterShows());

    // A quiet spell as long as the time between two blocks of 8192 samples at 44.1 kHz (186 ms,
    // under 6 ticks of 33 ms) keeps the reading, however often it comes.
    for (int spell = 0; spell < 5; ++spell)
    {
        for (int i = 0; i < 6; ++i)
        {
            tick();
            EXPECT_TRUE (meterShows()) << "spell " << spell << " tick " << i;
        }
        block();
    }

    // The host stopped calling processBlock while its transport ran (or bypasses the plug-in):
    // the last block's reduction is stale after 12 ticks (about 0.4 s) that bring no block, and
    // the meter falls.
    tick (12); // the tick that sees the last block, then 11 more
    EXPECT_TRUE (meterShows());
    tick();
    EXPECT_FALSE (meterShows());
    tick (30);
    EXPECT_FALSE (meterShows());

    // Blocks come again: the meter follows the gate at once.
    blockAndTick();
    EXPECT_TRUE (meterShows());
}

TEST_F (EditorTransport, AnEditorOpenedAfterTheBlocksStoppedShowsNoReduction)
{
    TestPlayHead head (transport (true, false));
    processor.setPlayHead (&head);
    for (int i = 0; i < 60; ++i)
        block();
    ASSERT_GT (processor.gainReductionDb[0].load(), 20.0f);

    openSettled(); // 15 ticks without a block
    tick (20);
    EXPECT_FALSE (meterShows());

    blockAndTick();
    EXPECT_TRUE (meterShows());
}

TEST_F (EditorTransport, BeforeAnyBlockTheMeterReadsNothing)
{
    // The gate's values without any block: nothing to show, whatever the play head would say.
    processor.gainReductionDb[0].store (30.0f);
    auto& e = openSettled();
    EXPECT_FALSE (meterShowsReduction (Access::meter (e)));
}

TEST_F (EditorTransport, TheWindowReadsWhileTheAudioThreadWrites)
{
    // Run under ThreadSanitizer this shows that the timer's reads and the mouse's parameter
    // changes share nothing unguarded with processBlock.
    TestPlayHead head (transport (true, false));
    processor.setPlayHead (&head);
    processor.prepareToPlay (44100.0, 256);
    auto& e = openSettled();

    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; !stop.load() || block < 50; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, (block / 10) % 2 == 0 ? 0.0f : 0.5f);
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
        });

    for (int i = 0; i < 50; ++i)
    {
        down (200, 182);
        drag (200, (float) (182 - i % 7));
        up (300, 350);
        tick();
        static_cast<juce::Timer&> (Access::meter (e)).timerCallback();
    }
    stop.store (true);
    audio.join();
    processor.setPlayHead (nullptr);

    EXPECT_GE (parameterValue ("attack"), 0.1f);
}

TEST_F (EditorTransport, TheGlowBreathesOnlyWhileBlocksCarrySignal)
{
    enum class Audio
    {
        quiet,
        loud,
        loudThenNoMoreBlocks, // a host that stops processing after loud blocks
    };

    // Far from the face and from the pointer's glow only the breathing ambient glow shows: take
    // the window corner farthest from wherever the pointer is (under Xvfb it is on the screen).
    const auto brightestFarCorner = [this] (Audio audio)
    {
        auto& e = open();
        auto& glow = *Access::glow (e);

        const auto pointer = e.getMouseXYRelative().toFloat();
        juce::Point<int> corner;
        float farthest = -1.0f;
        for (const auto c : { juce::Point<int> (1, 1),
                              juce::Point<int> (398, 1),
                              juce::Point<int> (1, 398),
                              juce::Point<int> (398, 398) })
        {
            const auto clamped =
                juce::Point<float> (juce::jlimit (0.0f, 400.0f, pointer.x), juce::jlimit (0.0f, 400.0f, pointer.y));
            if (const auto d = clamped.getDistanceFrom (c.toFloat()); d > farthest)
            {
                farthest = d;
                corner = c;
            }
        }

        int brightest = 0;
        for (int i = 0; i < 110; ++i)
        {
            if (audio == Audio::quiet)
                block();
            else if (audio == Audio::loud || i < 30)
                loudBlock();
            tick();
            if (i >= 60) // the opening flash is long over
                brightest = juce::jmax (
                    brightest,
                    (int) glow.createComponentSnapshot ({ corner.x, corner.y, 1, 1 }).getPixelAt (0, 0).getAlpha());
        }
        editor.reset();
        return brightest;
    };

    EXPECT_EQ (brightestFarCorner (Audio::quiet), 0);
    EXPECT_GT (brightestFarCorner (Audio::loud), 3);
    // The signal flag of the last block stays set, but no audio passes any more.
    EXPECT_EQ (brightestFarCorner (Audio::loudThenNoMoreBlocks), 0);
}
