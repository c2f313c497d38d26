/*
 * Sends mouse events to the open editor and checks what follows: the cursor, opened links, value
 * bubbles, drag state and parameter values. A test moves, presses, drags or releases at window
 * coordinates, and tick() stands for the timer that brings bubble visibility up to date, so most
 * visibility checks come after one. Parameter values and drag flags are checked without a tick.
 * Because the threshold handle moves with its value, tests often set that parameter first and
 * restore it between cases. Host changes are recorded by a log created after the starting values
 * are set.
 */
#include "EditorTestSupport.h"

#include "processor/JuceCompat.h"

#include <cmath>

namespace
{
using Access = EditorTestAccess;
}

using EditorMouse = EditorTest;

//==============================================================================
// The logo zone

TEST_F (EditorMouse, HandCursorAndLinkExactlyOverTheLogoZone)
{
    struct Case
    {
        float x, y;
        bool inside;
    };
    // Positions are rounded to whole pixels before the test, and the zone is half open: x 180 to
    // 219 and y 31 to 95 are inside, while 220 and 96 are outside. So 179.6 counts as 180 and is
    // in, and 219.6 counts as 220 and is out.
    const Case cases[] = {
        { 180, 31, true },     { 219, 95, true },  { 200, 60, true },  { 179.6f, 31, true }, // rounds to 180
        { 179, 31, false },    { 180, 30, false }, { 220, 50, false }, { 200, 96, false },
        { 219.6f, 50, false }, // rounds to 220
    };

    openSettled();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        move (c.x, c.y);
        const auto expected = c.inside ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
        EXPECT_TRUE (editor->getMouseCursor() == expected);

        // The list collects links over the whole test, so it is emptied for each case to make the
        // count below belong to this click.
        openedLinks.clear();
        down (c.x, c.y);
        up (c.x, c.y);
        // This must stop the test on a wrong count, since front() on an empty list is undefined.
        ASSERT_EQ (openedLinks.size(), c.inside ? 1u : 0u);
        if (c.inside)
        {
            EXPECT_EQ (openedLinks.front(), juce::URL (QUILLMARAudioProcessorEditor::logoLinkUrl).toString (false));
        }
    }
}

TEST_F (EditorMouse, TheLinkOpensOnlyForAPressAndAReleaseOnTheLogo)
{
    struct Case
    {
        const char* what;
        juce::Point<float> press;
        std::vector<juce::Point<float>> dragTo; // the release is at the last point, or at the press
        bool opens;
    };
    // A link needs both ends of the gesture on the logo. What happens in between does not matter,
    // so leaving and coming back still opens it, while a knob drag that merely ends there does
    // not.
    const Case cases[] = {
        { "attack knob dragged up 122 px onto the logo", { 200, 182 }, { { 200, 120 }, { 200, 60 } }, false },
        { "attack knob dragged up 90 px", { 200, 182 }, { { 200, 92 } }, false },
        { "attack knob dragged up 150 px", { 200, 182 }, { { 200, 32 } }, false },
        { "threshold dragged onto the logo", { 124, 252 }, { { 190, 50 } }, false },
        { "a press beside every control", { 300, 300 }, { { 200, 60 } }, false },
        { "a click on the logo", { 200, 60 }, {}, true },
        { "pressed and released at two points of the logo", { 181, 32 }, { { 218, 94 } }, true },
        { "dragged off the logo and back", { 200, 60 }, { { 300, 300 }, { 200, 70 } }, true },
        { "pressed on the logo, released beside it", { 200, 60 }, { { 300, 300 } }, false },
    };

    setParameter ("threshold", -68.0f);
    openSettled();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openedLinks.clear();
        down (c.press.x, c.press.y);
        for (const auto p : c.dragTo)
            drag (p.x, p.y);
        // Without drag points the release falls on the press position, which makes a plain click.
        const auto release = c.dragTo.empty() ? c.press : c.dragTo.back();
        up (release.x, release.y);
        EXPECT_EQ (openedLinks.size(), c.opens ? 1u : 0u);
        // The threshold drag changes the value and so moves the handle; restoring it gives the
        // next case the same layout.
        setParameter ("threshold", -68.0f);
    }
}

//==============================================================================
// Hover and value bubbles

TEST_F (EditorMouse, HoverSetsTheBubblesOfTheAreasUnderThePointer)
{
    // Several flags can be true at once: the two knob areas overlap, so a pointer at y 220 or 231
    // shows both bubbles, while at 232 only release is left. A press behaves differently and picks
    // a single control.
    struct Case
    {
        float x, y;
        bool attack, release, threshold;
    };
    // Threshold at -68 dB: the handle's hover box is x 102.25..145.75, y 252.82..292.32.
    const Case cases[] = {
        { 200, 182, true, false, false },  { 200, 220, true, true, false },  { 200, 231, true, true, false },
        { 200, 232, false, true, false },  { 150, 132, true, false, false }, { 249, 182, true, false, false },
        { 250, 182, false, false, false }, { 200, 311, false, true, false }, { 200, 312, false, false, false },
        { 124, 272, false, false, true },  { 103, 253, false, false, true }, { 102, 272, false, false, false },
        { 124, 252, false, false, false }, { 145, 292, false, false, true }, { 146, 272, false, false, false },
        { 124, 293, false, false, false }, { 20, 20, false, false, false },
    };

    // The threshold is not set here, so the handle's box below relies on the editor starting at
    // -68 dB. At x 102 the pointer is just left of the edge at 102.25, and at y 252 just above the
    // one at 252.82.
    auto& e = openSettled();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        move (c.x, c.y);
        tick();
        EXPECT_EQ (Access::attackLabel (e).isVisible(), c.attack);
        EXPECT_EQ (Access::releaseLabel (e).isVisible(), c.release);
        EXPECT_EQ (Access::thresholdLabel (e).isVisible(), c.threshold);
    }
}

TEST_F (EditorMouse, BubbleTextsKeepAPointUnderACommaLocale)
{
    auto& e = openSettled();
    // Created before the moves, so that any text they produce is formatted while the comma locale
    // is in force. If no such locale is found the test is skipped rather than passed.
    CommaLocale comma;
    if (!comma.active)
        GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/setup-debian.sh generates de_DE.UTF-8)";

    move (200, 182);
    move (124, 272);
    // Read without a tick(), and with values the test never sets: 26 ms and -68 dB are the
    // starting ones.
    EXPECT_EQ (Access::attackLabel (e).getText(), "26.0 ms");
    EXPECT_EQ (Access::thresholdLabel (e).getText(), "-68.0 dB");
}

TEST_F (EditorMouse, BubblesSitAboveTheirControls)
{
    setParameter ("attack", 26.0f);
    setParameter ("release", 200.0f);
    setParameter ("threshold", -68.0f);
    auto& e = openSettled();

    // Expected bubble width: the text in the 12-point font, rounded up, plus 12 pixels. It is
    // measured here rather than written as a number because fonts differ between machines.
    const auto width = [] (const juce::String& text)
    { return (int) std::ceil (quillmar::compat::stringWidth (quillmar::compat::plainFont (12.0f), text)) + 12; };

    move (200, 220); // both knobs
    tick();
    EXPECT_EQ (Access::attackLabel (e).getText(), "26.0 ms");
    EXPECT_EQ (Access::releaseLabel (e).getText(), "200.0 ms");

    const auto attackWidth = width ("26.0 ms");
    // The bubble is centred on the knob at x 200 and the left edge is cut to a whole pixel: a
    // width of 51 would give 174.5, so 174.
    EXPECT_EQ (Access::attackLabel (e).getBounds(),
               juce::Rectangle<int> ((int) (200.0f - (float) attackWidth / 2.0f), 133, attackWidth, 20));
    const auto releaseWidth = width ("200.0 ms");
    EXPECT_EQ (Access::releaseLabel (e).getBounds(),
               juce::Rectangle<int> ((int) (200.0f - (float) releaseWidth / 2.0f), 213, releaseWidth, 20));

    // The threshold bubble follows the handle: 13 above its drawn top.
    struct Case
    {
        float threshold;
        int top;
    };
    // The tops are cut to whole pixels as well. At -68 dB the handle's top is 252.82, less 13
    // gives 239.82, so 239.
    for (const auto& c : { Case{ -68.0f, 239 }, Case{ -80.0f, 261 }, Case{ -10.0f, 136 } })
    {
        setParameter ("threshold", c.threshold);
        // Centre of the handle for this value: 294 at -80 dB and 169 at -10 dB. The pointer has to
        // go there, because the hover area moves along with the handle.
        const auto centre = 294.0f - (c.threshold + 80.0f) / 70.0f * 125.0f;
        move (124, centre);
        tick();
        const auto text = juce::String (c.threshold, 1) + " dB";
        EXPECT_EQ (Access::thresholdLabel (e).getText(), text);
        EXPECT_EQ (Access::thresholdLabel (e).getBounds(), juce::Rectangle<int> (130, c.top, width (text), 20));
    }
}

TEST_F (EditorMouse, BubblesWithoutPicturesUseTheFallbackPlaces)
{
    setParameter ("threshold", -68.0f);
    auto& e = openSettled();
    // Cleared only after the editor has opened and settled, as the images belong to the open
    // editor.
    Access::attackPointerImage (e) = {};
    Access::thresholdHandleImage (e) = {};

    // Without the handle picture hovering never finds the handle, but a press still does.
    move (124, 272);
    tick();
    EXPECT_FALSE (Access::thresholdLabel (e).isVisible());

    down (124, 272);
    tick();
    ASSERT_TRUE (Access::thresholdLabel (e).isVisible());
    EXPECT_EQ (Access::thresholdLabel (e).getX(), 109);
    // With no picture there is no drawn top to measure from, so the 13 pixels are taken from the
    // handle's centre, 272.57. That gives 259 instead of the usual 239.
    EXPECT_EQ (Access::thresholdLabel (e).getY(), (int) (272.5714f - 13.0f));
    up (124, 272);

    move (200, 182);
    tick();
    // Without its pointer picture the attack bubble sits 40 pixels lower than the 133 it has with
    // the picture.
    EXPECT_EQ (Access::attackLabel (e).getY(), 173);
}

TEST_F (EditorMouse, BubblesHideAtTheTickAfterARelease)
{
    auto& e = openSettled();
    move (200, 182);
    tick();
    ASSERT_TRUE (Access::attackLabel (e).isVisible());

    down (200, 182);
    up (200, 182);
    EXPECT_TRUE (Access::attackLabel (e).isVisible()); // until the timer looks
    tick();
    EXPECT_FALSE (Access::attackLabel (e).isVisible());
    // The pointer still rests on the knob, so a second tick could bring the bubble back if the
    // timer only looked at the position. It takes a new move, even of one pixel, to show it again.
    tick();
    EXPECT_FALSE (Access::attackLabel (e).isVisible()); // the pointer has not moved again

    move (200, 183);
    tick();
    EXPECT_TRUE (Access::attackLabel (e).isVisible());
}

TEST_F (EditorMouse, LeavingTheWindowHidesEveryBubble)
{
    struct Case
    {
        const char* what;
        float x, y;
    };
    const Case cases[] = { { "attack", 200, 182 },
                           { "both knobs", 200, 220 },
                           { "release", 200, 262 },
                           { "threshold", 124, 272 } };

    setParameter ("threshold", -68.0f);
    auto& e = openSettled();
    // Reference image taken before any hover; the later renders must match it exactly. No
    // parameter changes during the loop, so only a bubble can make a difference.
    const auto noBubbles = renderEditorOnly();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        move (c.x, c.y);
        tick();
        ASSERT_TRUE (Access::attackLabel (e).isVisible() || Access::releaseLabel (e).isVisible() ||
                     Access::thresholdLabel (e).isVisible());
        // Makes sure a bubble is visible in the drawing, otherwise the equality checks after
        // leaving would prove nothing.
        ASSERT_FALSE (sameImages (renderEditorOnly(), noBubbles));

        // Out over the top edge: the last move the window saw was still over the control.
        leave (c.x, -1);
        EXPECT_TRUE (sameImages (renderEditorOnly(), noBubbles)); // gone at once from the drawing
        // Several ticks, to show that the timer does not bring the bubble back from the last
        // position seen over the control.
        tick (3);
        EXPECT_FALSE (Access::attackLabel (e).isVisible());
        EXPECT_FALSE (Access::releaseLabel (e).isVisible());
        EXPECT_FALSE (Access::thresholdLabel (e).isVisible());
        EXPECT_TRUE (sameImages (renderEditorOnly(), noBubbles));
    }

    // Back in, the bubbles come again.
    move (200, 182);
    tick();
    EXPECT_TRUE (Access::attackLabel (e).isVisible());
}

TEST_F (EditorMouse, AShownBubbleShowsTheValueAfterAHostChange)
{
    struct Case
    {
        const char* id;
        float from, to;
        float x, y; // over the control at its starting value
        juce::Label& (*label) (QUILLMARAudioProcessorEditor&);
        const char* text;
    };
    const Case cases[] = {
        { "attack", 26.0f, 40.0f, 200, 182, &Access::attackLabel, "40.0 ms" },
        { "release", 200.0f, 7.5f, 200, 262, &Access::releaseLabel, "7.5 ms" },
        { "threshold", -68.0f, -70.3f, 124, 272, &Access::thresholdLabel, "-70.3 dB" },
    };

    const auto width = [] (const juce::String& text)
    { return (int) std::ceil (quillmar::compat::stringWidth (quillmar::compat::plainFont (12.0f), text)) + 12; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The starting value is set first so that the threshold handle is under the listed point
        // when the pointer moves there.
        setParameter (c.id, c.from);
        auto& e = openSettled();
        move (c.x, c.y);
        tick();
        auto& label = c.label (e);
        ASSERT_TRUE (label.isVisible());

        // No mouse event follows the change; the tick alone has to refresh the text. At -70.3 dB
        // the handle's centre moves down only to about 276.7, so the resting pointer is still over
        // it.
        setParameter (c.id, c.to);
        tick();
        EXPECT_TRUE (label.isVisible());
        EXPECT_EQ (label.getText(), c.text);
        // The bubble must be resized with its text: going from 200.0 ms to 7.5 ms makes it
        // narrower.
        EXPECT_EQ (label.getWidth(), width (c.text));
    }
}

//==============================================================================
// Presses and drags

TEST_F (EditorMouse, PressDecidesWhichControlIsDragged)
{
    struct Case
    {
        float x, y;
        bool attack, release, threshold;
    };
    // The threshold's hit box is much larger than the handle and covers the track: x 89 and y 129
    // are in, y 303.9 is in and 304 is out. Where areas overlap, attack comes before release and
    // before the threshold.
    const Case cases[] = {
        { 200, 220, true, false, false }, // both knob areas: attack wins
        { 155, 180, true, false, false }, // attack knob and threshold hit box: the knob wins
        { 200, 260, false, true, false },    { 89, 129, false, false, true },   { 100, 303.9f, false, false, true },
        { 88.9f, 200, false, false, false }, { 124, 304, false, false, false }, { 300, 50, false, false, false },
    };

    setParameter ("threshold", -68.0f);
    auto& e = openSettled();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        down (c.x, c.y);
        // Checked between press and release, while the drag is still going on.
        EXPECT_EQ (Access::draggingAttack (e), c.attack);
        EXPECT_EQ (Access::draggingRelease (e), c.release);
        EXPECT_EQ (Access::draggingThreshold (e), c.threshold);
        // Released away from the controls on purpose. The following cases expect the other flags
        // to be false, so a release must end the drag wherever it happens.
        up (300, 350);
        // A press far from the handle makes it jump, as at y 129, so the value is put back for the
        // next case.
        setParameter ("threshold", -68.0f);
    }
}

TEST_F (EditorMouse, KnobDragsMoveByAHalfPercentOfTheRangePerPixel)
{
    struct Case
    {
        const char* id;
        float start;
        float knobY;
        std::vector<float> dragYs;
        float expected;
    };
    // One pixel is 0.5 % of the range: 49.9 * 0.005 = 0.2495 ms for attack and 495 * 0.005 = 2.475
    // ms for release. Three single-pixel steps go 26.2, 26.4, 26.6, because each result is rounded
    // before the next is added; one sum of 0.7485 would have given 26.7.
    const Case cases[] = {
        { "attack", 26.0f, 182, { 181 }, 26.2f },           // 26.2495 onto the 0.1 step
        { "attack", 26.0f, 182, { 183 }, 25.8f },           // 25.7505
        { "attack", 26.0f, 182, { 181, 180, 179 }, 26.6f }, // each step starts from the stepped value
        { "attack", 49.9f, 182, { 100 }, 50.0f },           // held in the range
        { "attack", 1.0f, 182, { 300 }, 0.1f },
        { "release", 200.0f, 262, { 261 }, 202.5f }, // 202.475
        { "release", 200.0f, 262, { 269 }, 182.7f }, // 200 - 17.325
        { "release", 6.0f, 262, { 400 }, 5.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.start));
        setParameter (c.id, c.start);
        openSettled();
        // Created after setParameter(), so the log holds only changes made by the mouse.
        HostParameterLog log (processor);

        down (200, c.knobY);
        EXPECT_TRUE (log.changes.empty()); // a press alone changes nothing
        for (auto y : c.dragYs)
            drag (200, y);
        up (200, c.dragYs.back());

        EXPECT_NEAR (parameterValue (c.id), c.expected, 1.0e-4f);
        EXPECT_FALSE (log.changes.empty());
        EXPECT_EQ (log.gestures, 0);
    }
}

TEST_F (EditorMouse, ThresholdPressJumpsOnlyWhenFarFromTheHandle)
{
    struct Case
    {
        float start;
        float pressY;
        float expected;
    };
    // Up to 20 pixels from the centre the handle is grabbed where it is; beyond that it jumps to
    // the pointer. From 294 to 273 is 21 pixels, and 21 / 125 * 70 = 11.76 dB above -80 gives
    // -68.2. In the last case the centre is at 272.57, only 19.99 pixels away, so nothing moves.
    const Case cases[] = {
        { -80.0f, 274, -80.0f }, // 20 pixels from the handle's centre at 294: grabbed where it is
        { -80.0f, 273, -68.2f }, // 21 pixels: jumps
        { -80.0f, 314, -80.0f }, // outside the hit box below: nothing
        { -68.0f, 300, -80.0f }, // below the track: the bottom
        { -68.0f, 140, -10.0f }, // above the track: the top
        { -68.0f, 252.58f, -68.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " pressed at " + juce::String (c.pressY));
        setParameter ("threshold", c.start);
        auto& e = openSettled();
        down (124, c.pressY);
        EXPECT_NEAR (parameterValue ("threshold"), c.expected, 1.0e-4f);
        // The press at y 314 misses the hit box and starts no drag, so there is no bubble text to
        // compare for it.
        if (Access::draggingThreshold (e))
        {
            EXPECT_EQ (Access::thresholdLabel (e).getText(), juce::String (c.expected, 1) + " dB");
        }
        up (124, c.pressY);
    }
}

TEST_F (EditorMouse, ThresholdDragKeepsThePressOffsetAndStopsAtTheTrackEnds)
{
    struct Case
    {
        float start;
        float pressY;
        std::vector<float> dragYs;
        float expected;
    };
    // The track is 125 pixels for 70 dB, or 0.56 dB per pixel, so 25 pixels up from -80 gives -66.
    // In the jump case the press at 300 lands on -80, and 10 pixels up from there gives -74.4.
    const Case cases[] = {
        { -80.0f, 294, { 269 }, -66.0f },
        { -80.0f, 294, { 280, 269 }, -66.0f }, // each step from the press, not from the last step
        { -80.0f, 284, { 259 }, -66.0f },      // grabbed 10 above the centre: the offset stays
        { -68.0f, 300, { 290 }, -74.4f },      // jumped to the bottom, then follows from there
        { -80.0f, 294, { 269, 100 }, -10.0f }, // past the top
        { -30.0f, 200, { 210, 500 }, -80.0f }, // past the bottom
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " pressed at " + juce::String (c.pressY));
        setParameter ("threshold", c.start);
        openSettled();
        HostParameterLog log (processor);
        down (124, c.pressY);
        for (auto y : c.dragYs)
            drag (124, y);
        // Read before the release, so the value has to follow the drag itself and not wait for the
        // button to come up.
        EXPECT_NEAR (parameterValue ("threshold"), c.expected, 1.0e-4f);
        EXPECT_FALSE (log.changes.empty());
        up (124, c.dragYs.back());
    }
}

TEST_F (EditorMouse, ADragWithoutAPressChangesNothing)
{
    auto& e = openSettled();
    HostParameterLog log (processor);

    // The first drag comes with no press at all, the next ones after a press that hit no control,
    // although they pass over the threshold track and the attack knob.
    drag (200, 100);
    down (20, 380); // outside every control
    drag (124, 200);
    drag (200, 150);
    up (200, 150);

    // Nor does a drag after the release of a knob drag.
    down (200, 182);
    up (200, 182);
    drag (200, 100);

    // The log spans all three attempts, including the click on the knob, which must not change a
    // value either.
    EXPECT_TRUE (log.changes.empty());
    EXPECT_FALSE (Access::draggingAttack (e) || Access::draggingRelease (e) || Access::draggingThreshold (e));
}
