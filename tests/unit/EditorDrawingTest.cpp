/*
 * Renders the plugin editor into an image and checks the result pixel by pixel. Most tests open
 * the editor, swap its pictures for flat-coloured ones, set parameters or bubble state, render,
 * and then search the image for a test colour. The place or direction of the matching pixels shows
 * where an element was drawn, and an empty result shows that it was left out. The swap has to
 * follow opening, because it writes into the images held by the open editor. The tests about the
 * real face and handle keep the editor's own pictures and compare whole images or pixels instead.
 */
#include "EditorTestSupport.h"

#include <cmath>
#include <functional>

namespace
{
using Access = EditorTestAccess;

const juce::Colour kFace{ 0xFF204060 };
const juce::Colour kHandle{ 0xFF00FF00 };
const juce::Colour kAttackPointer{ 0xFFFF00FF };
const juce::Colour kReleasePointer{ 0xFF00FFFF };
const juce::Colour kBubbleFill{ 0xD95A4632 };
const juce::Colour kMissingFace{ 0xFFF0EBE5 };

// Call this after openSettled(), since it needs the open editor. The handle picture is twice its
// drawn size: 87 x 79 pixels appear as about 43.5 x 39.5, which the tests below see as 43 x 39
// whole matching pixels. Tests that need a missing picture clear it after this call, or it would
// be filled in again.
void useTestPictures (QUILLMARAudioProcessorEditor& e)
{
    Access::faceImage (e) = testPictures::solid (826, 826, kFace);
    Access::thresholdHandleImage (e) = testPictures::solid (87, 79, kHandle);
    Access::attackPointerImage (e) = testPictures::pointer (kAttackPointer);
    Access::releasePointerImage (e) = testPictures::pointer (kReleasePointer);
}

using PixelTest = std::function<bool (juce::Colour)>;

// Smallest rectangle around all matching pixels. It is empty if nothing matches, which callers use
// to test that an element is absent. A single stray match far away would stretch it, so the colour
// tests have to exclude the face and the other elements.
juce::Rectangle<int> boundsOf (const juce::Image& image, const PixelTest& matches)
{
    juce::Rectangle<int> found;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // The first match starts the rectangle and later ones only widen it.
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }
    return found;
}

// Compares channel by channel, alpha included. The 8-bit channels are promoted to int before the
// subtraction, so a negative difference does not wrap around.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// These tests use ranges instead of exact colours so that slightly blended pixels still count. The
// ranges exclude one another, and the flat face colour falls in none of them: its green is 64 and
// its blue 96. White fails them all too, so bubble text is not mistaken for a handle or a pointer.
bool isHandle (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; }
bool isAttackPointer (juce::Colour c) { return c.getRed() > 150 && c.getBlue() > 150 && c.getGreen() < 100; }
bool isReleasePointer (juce::Colour c) { return c.getGreen() > 150 && c.getBlue() > 150 && c.getRed() < 100; }
bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() < 120; }

// The direction in which a drawn pointer points, in degrees clockwise from 12 o'clock.
double pointerAngle (const juce::Image& image, const PixelTest& matches, juce::Point<double> centre)
{
    // The mean position of the matching pixels, seen from the centre, gives the direction. This
    // works because the pointer's pixels lie to one side of the knob's centre.
    double sumX = 0.0, sumY = 0.0;
    int count = 0;
    for (int y = (int) centre.y - 45; y <= (int) centre.y + 45; ++y)
        for (int x = (int) centre.x - 45; x <= (int) centre.x + 45; ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                // Half a pixel is added to use the middle of each pixel; otherwise the mean would
                // be shifted up and to the left.
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++count;
            }
    // Without this the division below would be by zero. The value -1 also fails the strictest
    // comparison in use, which accepts 0 to 2 degrees.
    if (count == 0)
        return -1.0;
    const auto dx = sumX / count - centre.x;
    const auto dy = sumY / count - centre.y;
    // Image y grows downwards, so dy is negated, and dx comes first so that zero is at 12 o'clock.
    // A mean to the right (dx 10, dy 0) gives 90; one to the left gives -90, which becomes 270
    // below.
    auto degrees = juce::radiansToDegrees (std::atan2 (dx, -dy));
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}
} // namespace

using EditorDrawing = EditorTest;

TEST_F (EditorDrawing, HandleSitsOnTheTrackAtTheThresholdValue)
{
    struct Case
    {
        float threshold;
        juce::Rectangle<int> handle;
    };
    // The handle's centre runs from y 294 at -80 dB to y 169 at -10 dB. For -68 dB it is 294 - 12
    // / 70 * 125 = 272.57; less half the handle's height, 19.75, the top is 252.82, and the first
    // row is 252.
    const Case cases[] = { { -80.0f, { 102, 274, 43, 39 } },
                           { -68.0f, { 102, 252, 43, 39 } },
                           { -45.0f, { 102, 211, 43, 39 } },
                           { -10.0f, { 102, 149, 43, 39 } } };

    auto& e = openSettled();
    useTestPictures (e);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.threshold);
        setParameter ("threshold", c.threshold);
        EXPECT_EQ (boundsOf (renderEditorOnly(), isHandle), c.handle);
    }
}

TEST_F (EditorDrawing, PointersTurnWithTheirValues)
{
    struct Case
    {
        const char* id;
        float value;
        double degrees;
    };
    // Each range is spread over 260 degrees starting at 1. Release 200 in 5 to 500 gives 1 + 195 /
    // 495 * 260 = 103.4, and attack 26 in 0.1 to 50 gives 135.9.
    const Case cases[] = { { "attack", 0.1f, 1.0 },  { "attack", 50.0f, 261.0 },   { "attack", 26.0f, 135.9 },
                           { "release", 5.0f, 1.0 }, { "release", 500.0f, 261.0 }, { "release", 200.0f, 103.4 } };

    auto& e = openSettled();
    useTestPictures (e);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        setParameter (c.id, c.value);
        const auto image = renderEditorOnly();
        const bool attack = juce::String (c.id) == "attack";
        // The knob centres are 80 pixels apart while the search reaches 45 pixels each way, so the
        // two search squares overlap between y 217 and 227. The separate pointer colours keep one
        // knob's pixels out of the other's mean.
        const auto angle = attack ? pointerAngle (image, isAttackPointer, { 200.0, 182.0 })
                                  : pointerAngle (image, isReleasePointer, { 200.0, 262.0 });
        EXPECT_NEAR (angle, c.degrees, 1.0);
    }
}

TEST_F (EditorDrawing, MissingFaceShowsTheFallbackWithTheControlsOverIt)
{
    setParameter ("threshold", -68.0f);
    auto& e = openSettled();
    useTestPictures (e);
    Access::faceImage (e) = {};

    const auto image = renderEditorOnly();
    for (const auto corner :
         { juce::Point<int> (0, 0), juce::Point<int> (399, 0), juce::Point<int> (0, 399), juce::Point<int> (399, 399) })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getARGB(), kMissingFace.getARGB());

    // The red message, in the middle of the window.
    const auto message = boundsOf (image, isRed);
    // Stops here if no message was found, as the centre of an empty rectangle would say nothing.
    ASSERT_FALSE (message.isEmpty());
    EXPECT_NEAR (message.getCentreX(), 200, 6);
    EXPECT_NEAR (message.getCentreY(), 200, 6);
    EXPECT_GT (message.getWidth(), 100);
    EXPECT_LT (message.getHeight(), 30);

    EXPECT_EQ (boundsOf (image, isHandle), juce::Rectangle<int> (102, 252, 43, 39));
    // The attack value is not set in this test, so the angle relies on the editor starting at 26
    // ms.
    EXPECT_NEAR (pointerAngle (image, isAttackPointer, { 200.0, 182.0 }), 135.9, 1.0);
}

TEST_F (EditorDrawing, MissingHandleOrPointerLeavesOutThatElementAlone)
{
    auto& e = openSettled();
    useTestPictures (e);
    Access::thresholdHandleImage (e) = {};
    Access::releasePointerImage (e) = {};

    const auto image = renderEditorOnly();
    EXPECT_TRUE (boundsOf (image, isHandle).isEmpty());
    EXPECT_TRUE (boundsOf (image, isReleasePointer).isEmpty());
    EXPECT_FALSE (boundsOf (image, isAttackPointer).isEmpty());
    // An exact match with the face colour shows that the missing pictures did not bring up the
    // fallback background.
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), kFace.getARGB());
}

TEST_F (EditorDrawing, ABubbleIsDrawnOnlyWhenWantedAndShown)
{
    struct Case
    {
        bool wanted, shown, drawn;
    };
    const Case cases[] = { { true, true, true },
                           { true, false, false },
                           { false, true, false },
                           { false, false, false } };

    setParameter ("attack", 26.0f);
    auto& e = openSettled();
    useTestPictures (e);
    move (200, 182);
    tick();
    // Hovering once lets the editor place the label. The bounds are copied, so all cases look at
    // the same spot even when the label is hidden.
    const auto r = Access::attackLabel (e).getBounds();
    ASSERT_FALSE (r.isEmpty());

    // The fill is about 85 % opaque, so over the face it becomes roughly red 81, green 69, blue
    // 57. Its blue is far enough from the face's 96 for near() to tell the two apart.
    const auto bubbleColour = kFace.overlaidWith (kBubbleFill);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.wanted) + (c.shown ? " shown" : " hidden"));
        // Both conditions are set directly and rendered without a tick() in between, so the timer
        // has no chance to change them first.
        Access::hoverAttack (e) = c.wanted;
        Access::attackLabel (e).setVisible (c.shown);
        const auto image = renderEditorOnly();

        EXPECT_EQ (near (image.getPixelAt (r.getX() + 2, r.getCentreY()), bubbleColour), c.drawn);
        EXPECT_EQ (image.getPixelAt (r.getX() - 2, r.getCentreY()).getARGB(), kFace.getARGB());

        int whiteText = 0;
        // Brightness is the largest channel, at most about 0.38 for the face and the bubble fill,
        // so only text pixels pass 0.9.
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                whiteText += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
        EXPECT_EQ (whiteText > 5, c.drawn);
    }
}

TEST_F (EditorDrawing, LaterBubblesCoverEarlierOnes)
{
    struct Case
    {
        const char* what;
        bool textOnTopSurvives;
        // Function pointers let the table name the labels before an editor exists to take them
        // from.
        juce::Label& (*withText) (QUILLMARAudioProcessorEditor&);
        juce::Label& (*blank) (QUILLMARAudioProcessorEditor&);
    };
    // Two bubbles on the same place: one with a text, one without.
    const Case cases[] = {
        { "attack text under a blank release bubble", false, &Access::attackLabel, &Access::releaseLabel },
        { "release text under a blank threshold bubble", false, &Access::releaseLabel, &Access::thresholdLabel },
        { "threshold text over a blank attack bubble", true, &Access::thresholdLabel, &Access::attackLabel },
    };

    auto& e = openSettled();
    useTestPictures (e);
    const juce::Rectangle<int> place (20, 20, 80, 20);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Access::hoverAttack (e) = Access::hoverRelease (e) = Access::hoverThreshold (e) = true;
        for (auto* label : { &Access::attackLabel (e), &Access::releaseLabel (e), &Access::thresholdLabel (e) })
        {
            // All three bubbles are first parked 300 pixels lower and emptied, so the third bubble
            // of a case, and text from the previous case, cannot affect the tested place.
            label->setBounds (place.translated (0, 300));
            label->setText ({}, juce::dontSendNotification);
            label->setVisible (true);
        }
        c.withText (e).setBounds (place);
        c.withText (e).setText ("888888", juce::dontSendNotification);
        c.blank (e).setBounds (place);

        const auto image = renderEditorOnly();
        float brightest = 0.0f;
        for (int y = place.getY(); y < place.getBottom(); ++y)
            for (int x = place.getX(); x < place.getRight(); ++x)
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
        // White text under a blank bubble keeps only about 15 % of its own light and drops to a
        // brightness near 0.45. It stays above 0.9 only if its bubble is drawn last.
        EXPECT_EQ (brightest > 0.9f, c.textOnTopSurvives) << brightest;
    }
}

TEST_F (EditorDrawing, TheRealHandlePictureMovesOnlyWithinItsTrack)
{
    setParameter ("threshold", -80.0f);
    openSettled();
    const auto low = renderEditorOnly();
    setParameter ("threshold", -10.0f);
    const auto high = renderEditorOnly();

    juce::Rectangle<int> differing;
    bool any = false;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            if (low.getPixelAt (x, y) != high.getPixelAt (x, y))
            {
                differing = any ? differing.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                any = true;
            }

    ASSERT_TRUE (any);
    // The rectangle joins the two end positions: from the top at -10 dB, y 149, to the bottom at
    // -80 dB, 274 + 39 = 313, hence a height of 164.
    EXPECT_TRUE (juce::Rectangle<int> (102, 149, 43, 164).contains (differing)) << differing.toString();
}

TEST_F (EditorDrawing, TheWholeWindowRendersWithItsChildren)
{
    auto& e = openSettled();
    const auto snapshot = e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_EQ (snapshot.getWidth(), 400);
    EXPECT_EQ (snapshot.getHeight(), 400);
    // The face is opaque everywhere.
    for (const auto p : { juce::Point<int> (0, 0), juce::Point<int> (200, 200), juce::Point<int> (399, 399) })
        EXPECT_EQ (snapshot.getPixelAt (p.x, p.y).getAlpha(), 255);
}

TEST_F (EditorDrawing, FaceIsDrawnStretchedOverWhiteAtEveryPixelScale)
{
    struct Case
    {
        float scale;
    };
    // The list returns to 1.0 after the other scales, so anything the editor kept from a different
    // scale would show up.
    const Case cases[] = { { 1.0f }, { 2.0f }, { 1.5f }, { 1.0f } };

    auto& e = openSettled();
    const auto face = Access::faceImage (e);
    ASSERT_TRUE (face.isValid());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        const auto size = juce::roundToInt (400.0f * c.scale);
        const auto transform = juce::AffineTransform::scale (c.scale);

        juce::Image expected (juce::Image::ARGB, size, size, true);
        {
            // The inner scope ends the Graphics object before the pixels are read.
            juce::Graphics g (expected);
            g.addTransform (transform);
            g.fillAll (juce::Colours::white);
            g.drawImage (face, { 0.0f, 0.0f, 400.0f, 400.0f }, juce::RectanglePlacement::stretchToFit);
        }

        juce::Image drawn (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (drawn);
            g.addTransform (transform);
            // Calling paint() directly draws the editor without its child components, at the scale
            // given by the transform.
            e.paint (g);
        }

        // Away from the controls, the window is the face and nothing else.
        int differing = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto unscaled = juce::Point<float> ((float) x, (float) y) / c.scale;
                // Skips the rows holding the handle track and the knobs, measured in unscaled
                // pixels. At scale 1.5 these are image rows 195 to 479.
                if (unscaled.y >= 130.0f && unscaled.y < 320.0f)
                    continue;
                differing += near (drawn.getPixelAt (x, y), expected.getPixelAt (x, y), 1) ? 0 : 1;
            }
        EXPECT_EQ (differing, 0);
    }

    // A new face picture is drawn from the next paint on.
    Access::faceImage (e) = testPictures::solid (826, 826, kFace);
    EXPECT_EQ (renderEditorOnly().getPixelAt (10, 10).getARGB(), kFace.getARGB());
}
