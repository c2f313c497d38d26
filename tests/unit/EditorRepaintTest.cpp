// The window repaints only what changed, and what it repaints is exactly what a repaint of the
// whole window would draw there.

#include "EditorTestSupport.h"
#include "support/RepaintedScreen.h"

#include <cmath>
#include <functional>
#include <optional>

namespace
{
class EditorRepaint : public EditorTest
{
protected:
    using Editor = QUILLMARAudioProcessorEditor;

    void SetUp() override
    {
        EditorTest::SetUp();
        savedPointer = Editor::pointerReader();
        Editor::pointerReader() = [this] (const juce::Component&) { return pointer; };
    }

    void TearDown() override
    {
        screen.reset();
        EditorTest::TearDown();
        Editor::pointerReader() = savedPointer;
    }

    // A new window on the stand-in screen, painted whole once as a new window is.
    void openOnScreen()
    {
        open();
        screen = std::make_unique<RepaintedScreen> (*editor);
    }

    // Paints what the window asked for and compares the screen with the window painted whole.
    void expectScreenIsTheWholeWindow (const juce::String& when)
    {
        screen->flush();
        const auto differing = RepaintedScreen::differingArea (screen->image(), screen->paintEverything());
        EXPECT_TRUE (differing.isEmpty())
            << when << ": the screen differs from a whole repaint in " << differing.toString();
    }

    // Ticks the window's timer, comparing the screen after each tick.
    void run (const juce::String& what, int ticks, const std::function<void (int)>& beforeTick = {})
    {
        for (int i = 0; i < ticks; ++i)
        {
            if (beforeTick)
                beforeTick (i);
            step();
            expectScreenIsTheWholeWindow (what + ", tick " + juce::String (i + 1));
        }
    }

    // Mouse events repaint too, between ticks.
    void mouse (const juce::String& what, const std::function<void()>& event)
    {
        event();
        expectScreenIsTheWholeWindow (what);
    }

    void setReduction (float db) { processor.gainReductionDb[0].store (db); }

    // One tick of the window's timer with audio flowing: a block has come since the last tick.
    void step (int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            processor.processedBlocks.fetch_add (1);
            tick();
        }
    }

    juce::Point<int> pointer{ 390, 395 };
    std::unique_ptr<RepaintedScreen> screen;

private:
    Editor::PointerReader savedPointer;
};
} // namespace

TEST_F (EditorRepaint, EveryTickLeavesTheScreenAsAWholeRepaintWouldDrawIt)
{
    processor.hostTransportRunning.store (true);
    setReduction (0.0f);
    openOnScreen();

    run ("opening flash and sweep", 30);

    struct Hover
    {
        const char* what;
        float x, y;
    };
    const Hover hovers[] = { { "attack knob", 200, 160 },      { "release knob", 200, 290 }, { "both knobs", 200, 222 },
                             { "threshold handle", 124, 270 }, { "logo", 200, 60 },          { "nothing", 40, 360 },
                             { "attack knob again", 180, 150 } };
    for (const auto& h : hovers)
    {
        mouse (juce::String ("move over ") + h.what, [&] { move (h.x, h.y); });
        run (juce::String ("hovering ") + h.what, 3);
    }

    // Drags of a knob and of the threshold handle, with the timer running between the steps.
    mouse ("press on the attack knob", [&] { down (200, 182); });
    run ("attack pressed", 2);
    for (int step = 1; step <= 12; ++step)
    {
        mouse ("attack drag " + juce::String (step), [&] { drag (200, 182.0f - 3.0f * (float) step); });
        run ("attack dragging", 1);
    }
    mouse ("release of the attack drag", [&] { up (200, 146); });
    run ("after the attack drag", 3);

    mouse ("press on the threshold track", [&] { down (124, 200); });
    for (int step = 1; step <= 10; ++step)
    {
        mouse ("threshold drag " + juce::String (step), [&] { drag (124, 200.0f + 7.0f * (float) step); });
        run ("threshold dragging", 1);
    }
    mouse ("release of the threshold drag", [&] { up (124, 270); });
    run ("after the threshold drag", 3);

    // The pointer leaves the window over a knob: its bubble goes.
    mouse ("move over the attack knob", [&] { move (200, 182); });
    run ("attack bubble", 2);
    mouse ("pointer leaving", [&] { editor->mouseExit (event (200, 182, { 200, 182 }, false)); });
    run ("pointer gone", 2);

    // A change from the host while a bubble shows.
    mouse ("move over the release knob", [&] { move (200, 280); });
    run ("release bubble", 2);
    setParameter ("release", 340.0f);
    run ("host changed the release", 3);

    // Signal on and off, so that the ambient glow breathes and then fades.
    processor.signalPresent.store (true);
    run ("breathing", 70);
    processor.signalPresent.store (false);
    run ("breath fading", 30);

    // The gain reduction moving, up and down the meter.
    run ("reduction moving",
         60,
         [&] (int i) { setReduction (10.0f + 9.0f * std::sin ((float) i * 0.3f) + (i % 7 == 0 ? 4.0f : 0.0f)); });
    setReduction (0.0f);
    run ("reduction falling back", 20);

    // The pointer across the window and outside it, then resting.
    run ("pointer moving", 60, [&] (int i) { pointer = { -30 + (i * 37) % 460, 420 - (i * 23) % 470 }; });
    pointer = { 310, 90 };
    run ("pointer resting", 120);

    // Everything at once.
    processor.signalPresent.store (true);
    mouse ("move over the attack knob", [&] { move (200, 182); });
    run ("all together",
         50,
         [&] (int i)
         {
             setReduction ((float) (i % 13) * 1.7f);
             pointer = { 100 + i * 5, 300 - i * 3 };
         });
}

TEST_F (EditorRepaint, TheSweepEndingAtOnceRepaintsWhatItMoved)
{
    struct Case
    {
        const char* what;
        std::function<void()> interrupt;
        bool byMouse; // a host's change shows from the next tick on, as every host change does
    };
    const Case cases[] = {
        { "a press on a knob", [this] { down (200, 282); }, true },
        { "a press on the threshold track", [this] { down (124, 230); }, true },
        { "a change from the host", [this] { setParameter ("attack", 44.0f); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openOnScreen();
        run ("sweep", 4);
        if (c.byMouse)
            mouse ("interrupted", c.interrupt);
        else
            c.interrupt();
        run ("after", 3);
        mouse ("released", [&] { up (300, 380); });
        run ("released", 3);
        screen.reset();
    }
}

TEST_F (EditorRepaint, AStillTickAsksForNoRepaint)
{
    struct Case
    {
        const char* what;
        bool hoverAttack;
        float reductionDb;
        bool signal;
        juce::Point<int> pointer;
    };
    const Case cases[] = {
        { "nothing moving, pointer outside", false, 0.0f, false, { 450, -20 } },
        { "pointer resting over the face", false, 0.0f, false, { 140, 330 } },
        { "a bubble showing", true, 0.0f, false, { 200, 182 } },
        { "a steady reduction", false, 7.3f, false, { 20, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.hostTransportRunning.store (true);
        setReduction (c.reductionDb);
        processor.signalPresent.store (c.signal);
        pointer = c.pointer;
        openOnScreen();
        if (c.hoverAttack)
            move (200, 182);

        // The sweep, the flash and the pointer glow's rise all settle within ten seconds.
        step (300);
        screen->flush();
        screen->paints = 0;

        for (int i = 0; i < 30; ++i)
        {
            step();
            EXPECT_TRUE (screen->pending().isEmpty())
                << "tick " << i + 1 << " asked for " << screen->pending().getBounds().toString();
            screen->flush();
        }
        EXPECT_EQ (screen->paints, 0);
        screen.reset();
    }
}

TEST_F (EditorRepaint, OnlyTheMeterStripIsRepaintedWhenOnlyTheMeterMoves)
{
    processor.hostTransportRunning.store (true);
    openOnScreen();
    step (300);
    screen->flush();
    screen->paints = 0;

    const juce::Rectangle<int> meterStrip (272, 158, 20, 140);
    for (const float db : { 3.0f, 12.5f, 12.6f, 0.0f })
    {
        setReduction (db);
        for (int i = 0; i < 12; ++i)
        {
            // Some steps change no dot at all.
            step();
            EXPECT_TRUE (screen->pending().isEmpty() || meterStrip.contains (screen->pending().getBounds()))
                << db << " dB, tick " << i + 1 << ": " << screen->pending().getBounds().toString();
            expectScreenIsTheWholeWindow (juce::String (db) + " dB, tick " + juce::String (i + 1));
        }
    }
    EXPECT_GT (screen->paints, 8);
}

TEST_F (EditorRepaint, OneTickPaintsTheWindowOnce)
{
    // The meter and the glow move on the window's own timer, not on timers of their own, so
    // that the window is painted at most once per tick.
    processor.signalPresent.store (true);
    processor.hostTransportRunning.store (true);
    openOnScreen();

    int children = 0;
    for (auto* child : editor->getChildren())
        if (auto* timer = dynamic_cast<juce::Timer*> (child))
        {
            ++children;
            EXPECT_FALSE (timer->isTimerRunning());
        }
    EXPECT_EQ (children, 2);
    EXPECT_TRUE (editor->isTimerRunning());

    for (int i = 0; i < 40; ++i)
    {
        setReduction ((float) (i % 5) * 3.0f);
        pointer = { 10 * i, 390 - 5 * i };
        step();
        screen->flush();
    }
    EXPECT_EQ (screen->paints, 40);
}

TEST_F (EditorRepaint, ATickAllocatesNothing)
{
    // A tick of everything that moves on its own: the opening flash and sweep, the meter, the
    // breath, the pointer's glow, with a bubble showing. Only the tick itself is counted, not the paint that the window
    // system runs later.
    processor.hostTransportRunning.store (true);
    processor.signalPresent.store (true);
    openOnScreen();
    move (124, 270); // over the threshold handle
    screen->flush();

    for (int i = 0; i < 100; ++i)
    {
        if (i == 50)
            move (200, 182); // over the attack knob
        setReduction ((float) (i % 9) * 2.3f);
        pointer = { 20 + (i * 37) % 360, 380 - (i * 23) % 360 };

        allocationCounter::start();
        step();
        const auto allocations = allocationCounter::stop();
        EXPECT_EQ (allocations, 0) << "tick " << i + 1;
        screen->flush();
    }
}

TEST_F (EditorRepaint, ARepaintThatReachesAShownBubbleTakesItInWhole)
{
    // The threshold bubble stays where the last tick put it while a change from the host moves
    // the handle under it; a press beside the controls then repaints the handle's two places,
    // whose area ends inside the bubble's text.
    setParameter ("threshold", -56.2f);
    setParameter ("attack", 50.0f);
    setParameter ("release", 500.0f);
    openOnScreen();
    mouse ("move over the threshold handle", [&] { move (132, 264); });
    run ("threshold bubble", 300);
    parameter ("threshold").setValueNotifyingHost (0.001f);
    mouse ("press beside the controls", [&] { down (88, 194); });
    mouse ("released", [&] { up (88, 194); });
    run ("after", 2);
}
