/*
 * Exercises the glow overlay by stepping its animation by hand and reading its private state or
 * the pixels it draws. Animation tests compare intensities and phases with numbers worked out from
 * one shared set of settings. Picture tests set the intensities directly, render or paint, and
 * compare the result with gradients and masks computed here in the plainest way. The path they
 * follow is the same throughout: settings and size first, then the mask picture, then intensities,
 * then a render or paint that builds the distance mask when it is stale and cuts the shape out of
 * the glow. The last test checks that partial repaints add up to the same picture as a full one.
 */
#include "editor/GlowOverlay.h"
#include "support/RepaintedScreen.h"
#include "support/TestSupport.h"

#include <cmath>
#include <optional>
#include <vector>

// Gives the tests a way to the overlay's private state and drawing steps. The picture getters
// return references to the overlay's own handles, and comparing two juce::Image handles asks
// whether they share the same pixels, which is how the tests tell a reused picture from a rebuilt
// one.
struct GlowOverlayTestAccess
{
    using O = GlowOverlay;
    static float ambient (const O& o) { return o.ambientIntensity; }
    static float pointer (const O& o) { return o.pointerIntensity; }
    static float breathPhase (const O& o) { return o.breathPhase; }
    static float introPhase (const O& o) { return o.introPhase; }
    static bool introActive (const O& o) { return o.introActive; }
    static bool breathing (const O& o) { return o.breathing; }
    static float pointerX (const O& o) { return o.pointerX; }
    static float pointerY (const O& o) { return o.pointerY; }
    static const juce::Image& glowImage (const O& o) { return o.glowImage; }
    static const juce::Image& maskImage (const O& o) { return o.maskImage; }
    static const juce::Image& distanceMask (const O& o) { return o.distanceMask; }
    static bool distanceMaskValid (const O& o) { return o.distanceMaskValid; }
    // Sets both intensities without a tick, so a picture test starts from an exact brightness
    // instead of one that smoothing has reached.
    static void setIntensities (O& o, float ambient, float pointer)
    {
        o.ambientIntensity = ambient;
        o.pointerIntensity = pointer;
    }
    static void setBreathPhase (O& o, float phase) { o.breathPhase = phase; }
    // Replaces the distance mask and marks it valid, so that applyMask uses it instead of building
    // its own. The mask must have the overlay's size, and the call must follow setMaskImage, which
    // clears the valid flag.
    static void setDistanceMask (O& o, const juce::Image& mask)
    {
        o.distanceMask = mask;
        o.distanceMaskValid = true;
    }
    static void renderGlow (O& o) { o.renderGlow(); }
    static void applyMask (O& o) { o.applyMask(); }
    static void buildDistanceMask (O& o) { o.buildDistanceMask(); }
};

using Access = GlowOverlayTestAccess;

namespace
{
// The expected numbers in the tests are derived from these values. For example, an introStep of
// 0.12 reaches pi on the 27th tick, a riseSmoothing of 0.05 closes a twentieth of the gap in a
// tick, and a frameRate of 30 gives a timer interval of 33 ms. Changing one of them means working
// the expectations out again.
GlowOverlay::GlowSettings editorSettings()
{
    GlowOverlay::GlowSettings s;
    s.maskOffsetX = 37.0f;
    s.maskOffsetY = 37.0f;
    s.outerColour = juce::Colours::white;
    s.midColour = juce::Colour (0xFFFFF5EE);
    s.breathStep = 0.14f;
    s.introStep = 0.12f;
    s.riseSmoothing = 0.05f;
    s.fallSmoothing = 0.25f;
    s.pointerLevel = 0.2f;
    s.pointerRadius = 0.25f;
    s.maxIntensity = 0.75f;
    s.minIntensity = 0.0f;
    s.featherRadius = 8;
    s.frameRate = 30;
    return s;
}

// Calls the callback directly instead of waiting for the message loop, so a test knows exactly how
// many frames have passed. The cast goes through juce::Timer, where timerCallback is public,
// whatever access the overlay gives its override.
void tick (GlowOverlay& o, int times = 1)
{
    for (int i = 0; i < times; ++i)
        static_cast<juce::Timer&> (o).timerCallback();
}

// Paints into a cleared, transparent picture, so a non-zero pixel in the result was drawn by the
// overlay. The size is raised to at least 1 by 1 because a juce::Image cannot have an empty size.
juce::Image paintOverlay (GlowOverlay& o)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, o.getWidth()), juce::jmax (1, o.getHeight()), true);
    juce::Graphics g (image);
    o.paint (g);
    return image;
}

// Compares all four channels with zero, not just alpha.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != 0)
                return false;
    return true;
}

// Returns the stored, premultiplied bits. getPixelAt would convert them to a plain colour first,
// and that rounding can make two different pixels look equal. The picture must be ARGB, since the
// bytes are read as a four-byte PixelARGB.
juce::uint32 rawPixel (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB();
}

// A mask picture with the shape pixels given by a predicate.
template <typename Pred>
juce::Image makeMask (int w, int h, Pred isShape, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image mask (format, w, h, true);
    // Shape pixels get an alpha of only 1, 2 or 3, changing from column to column, so a mask
    // builder that needs more than a trace of alpha to see a shape fails. In an RGB picture the
    // alpha is not stored and each pixel reads as opaque.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (isShape (x, y))
                mask.setPixelAt (x, y, juce::Colour::fromRGBA (10, 20, 30, (juce::uint8) (1 + (x * 7 + y * 3) % 3)));
    return mask;
}

// The distance mask exactly as the overlay's rules describe it, by brute force and through the
// framework's per-pixel accessors.
juce::Image
referenceDistanceMask (const juce::Image& maskImage, int width, int height, const GlowOverlay::GlowSettings& s)
{
    const int F = s.featherRadius;
    // The casts drop the fraction toward zero: 5.9 becomes 5 and -6.7 becomes -6, where rounding
    // down would give -7.
    const int ox = (int) s.maskOffsetX, oy = (int) s.maskOffsetY;
    const int mw = maskImage.getWidth(), mh = maskImage.getHeight();
    // Starts at 255 everywhere, which means the glow is kept in full. The passes below only lower
    // it.
    juce::Image out (juce::Image::SingleChannel, width, height, false);
    out.clear (out.getBounds(), juce::Colours::white);

    // A position outside the mask picture counts as no shape, so the neighbourhood scan below can
    // run over the picture's edge.
    const auto isShape = [&] (int x, int y)
    { return x >= 0 && y >= 0 && x < mw && y < mh && maskImage.getPixelAt (x, y).getAlpha() > 0; };
    const auto inside = [&] (int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };

    // The first pass writes 0 at the shape itself. The second pass relies on that to recognise and
    // skip shape pixels, so it has to come after this one.
    for (int my = 0; my < mh; ++my)
        for (int mx = 0; mx < mw; ++mx)
            if (isShape (mx, my) && inside (mx + ox, my + oy))
                out.setPixelAt (mx + ox,
                                my + oy,
                                juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0));

    // The scan goes F pixels beyond the mask picture on each side, because the fade spreads
    // outward from a shape that may touch the border. Anything farther out cannot be within F of a
    // shape pixel and stays at 255.
    for (int my = -F; my <= mh + F - 1; ++my)
        for (int mx = -F; mx <= mw + F - 1; ++mx)
        {
            const int dx = mx + ox, dy = my + oy;
            if (!inside (dx, dy) || out.getPixelAt (dx, dy).getAlpha() == 0)
                continue;

            // F + 1 stands for no shape pixel in reach. With F at 0 or below, no neighbour lowers
            // it, the test against F fails and the division by F is never reached.
            float best = (float) (F + 1);
            for (int j = -F; j <= F; ++j)
                for (int i = -F; i <= F; ++i)
                    if (isShape (mx + i, my + j))
                        best = juce::jmin (best, std::sqrt ((float) (i * i + j * j)));

            // The distance is scaled to 0..255 and cut to a whole number. With F = 8, a diagonal
            // neighbour at 1.414 gives 45.08 and so 45, while an offset of (6, 6) is 8.49 away and
            // keeps 255.
            if (best <= (float) F)
                out.setPixelAt (dx,
                                dy,
                                juce::Colour ((juce::uint8) 0,
                                              (juce::uint8) 0,
                                              (juce::uint8) 0,
                                              (juce::uint8) (int) (best / (float) F * 255.0f)));
        }
    return out;
}

// The masking step as the per-pixel accessors would do it.
void referenceApplyMask (juce::Image& glow, const juce::Image& distance)
{
    for (int y = 0; y < glow.getHeight(); ++y)
        for (int x = 0; x < glow.getWidth(); ++x)
        {
            // A mask value of 255 must leave the pixel's bits alone. Reading it as a colour and
            // writing it back would convert from premultiplied and back again, which can change
            // them.
            const int m = distance.getPixelAt (x, y).getAlpha();
            if (m == 255)
                continue;
            if (m == 0)
            {
                glow.setPixelAt (x, y, juce::Colours::transparentBlack);
                continue;
            }
            // Whole-number arithmetic that rounds down: alpha 200 under mask 31 gives 6200 / 255 =
            // 24. The colour is kept and premultiplied again with the new alpha.
            const auto c = glow.getPixelAt (x, y);
            glow.setPixelAt (x, y, c.withAlpha ((juce::uint8) (c.getAlpha() * m / 255)));
        }
}

int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

} // namespace

// GoogleTest builds a new fixture for each test, so a test may change the settings without
// affecting another.
class GlowOverlayTest : public JuceTest
{
protected:
    // Tests edit this before they construct an overlay from it.
    GlowOverlay::GlowSettings settings = editorSettings();
};

TEST_F (GlowOverlayTest, NewOverlayRunsItsTimerTakesNoClicksAndDrawsNothing)
{
    GlowOverlay o (settings);
    EXPECT_TRUE (o.isTimerRunning());
    // 1000 / 30 in whole milliseconds.
    EXPECT_EQ (o.getTimerInterval(), 33);
    EXPECT_FALSE (o.isOpaque());
    // Both start as true, so the checks below pass only if the call really wrote false.
    bool self = true, children = true;
    o.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_TRUE (o.getBounds().isEmpty());
    EXPECT_EQ (o.getNumChildComponents(), 0);

    o.setBounds (0, 0, 400, 400);
    // Having a size is not enough to draw: until the first tick both intensities are 0. That tick
    // lifts the pointer glow to 0.01, which is about 2 or 3 steps of alpha at its centre and
    // already shows.
    EXPECT_EQ (Access::ambient (o), 0.0f);
    EXPECT_EQ (Access::pointer (o), 0.0f);
    EXPECT_TRUE (isBlank (paintOverlay (o)));

    tick (o);
    EXPECT_FALSE (isBlank (paintOverlay (o)));
}

TEST_F (GlowOverlayTest, FrameRateZeroOrLessStartsNoTimer)
{
    for (int rate : { 0, -10 })
    {
        settings.frameRate = rate;
        GlowOverlay o (settings);
        EXPECT_FALSE (o.isTimerRunning()) << rate;
        o.setBounds (0, 0, 50, 50);
        EXPECT_TRUE (isBlank (paintOverlay (o))) << rate;
    }
    // A positive rate on the same fixture shows the rounding again: 1000 / 60 is 16.
    settings.frameRate = 60;
    GlowOverlay fast (settings);
    EXPECT_EQ (fast.getTimerInterval(), 16);
}

TEST_F (GlowOverlayTest, PointerGlowRisesTowardItsLevel)
{
    GlowOverlay o (settings);
    // The glow closes a twentieth of its gap per tick: 0.05 * (0.2 - 0) = 0.01.
    tick (o);
    EXPECT_NEAR (Access::pointer (o), 0.01f, 1.0e-6f);

    // After n ticks the glow is 0.2 * (1 - 0.95^n). That is about 0.097 at n = 13 and 0.102 at n =
    // 14, so the halfway mark of 0.1 falls between the two and pins down the smoothing factor.
    tick (o, 12);
    EXPECT_LT (Access::pointer (o), 0.1f) << "after 13 ticks";
    tick (o);
    EXPECT_GE (Access::pointer (o), 0.1f) << "after 14 ticks";

    // By now the remaining gap is far below the tolerance. Moving by a fraction of the gap
    // approaches the level from below, so the glow must not pass it.
    tick (o, 300);
    EXPECT_NEAR (Access::pointer (o), 0.2f, 1.0e-4f);
    EXPECT_LE (Access::pointer (o), 0.2f);
    // Nothing else asked for a glow.
    EXPECT_EQ (Access::ambient (o), 0.0f);
}

TEST_F (GlowOverlayTest, OpeningFlashPeaksThenFallsAfterItEnds)
{
    GlowOverlay o (settings);
    o.startIntro();

    std::vector<float> ambient;
    // The phase grows by 0.12 per tick and the flash lasts while it is below pi: 26 * 0.12 = 3.12
    // still is, 27 * 0.12 = 3.24 is not. The 27th tick ends the flash and puts the phase back to
    // 0.
    for (int k = 1; k <= 40; ++k)
    {
        tick (o);
        ambient.push_back (Access::ambient (o));
        EXPECT_EQ (Access::introActive (o), k <= 26) << "tick " << k;
    }
    EXPECT_EQ (Access::introPhase (o), 0.0f);

    // First tick: a twentieth of sin(0.12) * 0.75.
    EXPECT_NEAR (ambient[0], 0.05f * std::sin (0.12f) * 0.75f, 1.0e-6f);

    // The glow lags behind its target and turns where the falling target drops below it. At tick
    // 21 the target is 0.75 * sin(2.52), about 0.44, and at tick 22 it is about 0.36, already
    // under the glow's 0.38. The + 1 turns the index into a tick number.
    const auto peak = std::max_element (ambient.begin(), ambient.end());
    EXPECT_EQ (peak - ambient.begin() + 1, 21);
    EXPECT_NEAR (*peak, 0.38f, 0.01f);

    // Once the flash is over the target is 0, and the glow falls by a quarter of the gap.
    for (int k = 28; k <= 40; ++k)
        EXPECT_NEAR (ambient[(size_t) k - 1], 0.75f * ambient[(size_t) k - 2], 1.0e-6f) << "tick " << k;
}

TEST_F (GlowOverlayTest, RestartingTheFlashBeginsAtPhaseZero)
{
    GlowOverlay o (settings);
    o.startIntro();
    tick (o, 20);
    // Without the restart the flash would end 7 ticks from here, on its 27th tick. With it,
    // another 26 ticks pass before the one that ends it.
    o.startIntro();
    EXPECT_TRUE (Access::introActive (o));
    EXPECT_EQ (Access::introPhase (o), 0.0f);
    tick (o, 26);
    EXPECT_TRUE (Access::introActive (o));
    tick (o);
    EXPECT_FALSE (Access::introActive (o));
}

TEST_F (GlowOverlayTest, SteadyBreathingSwingsBetweenItsSettledBounds)
{
    GlowOverlay o (settings);
    o.setBreathing (true);
    // Long enough for the start from 0 to leave no trace in the swing measured below.
    tick (o, 2000);

    // Starting values outside the expected range, so the first tick replaces both.
    float lo = 1.0f, hi = 0.0f;
    // One breath takes 2 pi / 0.14, or about 45 ticks, so 135 ticks cover three breaths and meet
    // both extremes. The slow rise of 0.05 keeps the top at 0.45, well under the maximum of 0.75,
    // while the faster fall of 0.25 follows the target down close to 0.
    for (int k = 0; k < 135; ++k)
    {
        tick (o);
        lo = juce::jmin (lo, Access::ambient (o));
        hi = juce::jmax (hi, Access::ambient (o));
    }
    EXPECT_NEAR (lo, 0.04f, 0.01f);
    EXPECT_NEAR (hi, 0.45f, 0.01f);
}

TEST_F (GlowOverlayTest, BreathingPhaseWrapsAndPausesWithTheFlag)
{
    GlowOverlay o (settings);
    // Just short of 2 pi, so a single breathing step crosses it.
    Access::setBreathPhase (o, 6.2f);
    tick (o);
    EXPECT_EQ (Access::breathPhase (o), 6.2f) << "breathing is off";

    o.setBreathing (true);
    tick (o);
    // The wrap subtracts 2 pi and keeps the rest: 6.2 + 0.14 = 6.34 becomes about 0.057, not 0.
    // Restarting at 0 would put a small jump into the breath.
    EXPECT_NEAR (Access::breathPhase (o), 6.34f - 6.2831855f, 1.0e-5f);

    tick (o);
    const float held = Access::breathPhase (o);
    // Switching breathing off freezes the phase instead of clearing it, so the breath goes on from
    // the same point when it is switched on again.
    o.setBreathing (false);
    tick (o, 5);
    EXPECT_EQ (Access::breathPhase (o), held);
    o.setBreathing (true);
    tick (o);
    EXPECT_NEAR (Access::breathPhase (o), held + 0.14f, 1.0e-6f);
}

TEST_F (GlowOverlayTest, FlashTakesPrecedenceOverBreathing)
{
    GlowOverlay plain (settings), breathing (settings);
    plain.startIntro();
    breathing.startIntro();
    breathing.setBreathing (true);

    // The comparison is exact: while the flash runs, breathing must not change the glow at all.
    for (int k = 1; k <= 26; ++k)
    {
        tick (plain);
        tick (breathing);
        ASSERT_EQ (Access::ambient (plain), Access::ambient (breathing)) << "tick " << k;
    }
    // The breathing phase still advances under the flash. 26 * 0.14 = 3.64 is below 2 pi, so no
    // wrap enters into it.
    EXPECT_NEAR (Access::breathPhase (breathing), 26 * 0.14f, 1.0e-4f);
    EXPECT_EQ (Access::breathPhase (plain), 0.0f);

    // From the tick that ends the flash, breathing sets the target.
    tick (plain);
    tick (breathing);
    EXPECT_NE (Access::ambient (plain), Access::ambient (breathing));
}

TEST_F (GlowOverlayTest, PointerPositionMovesOnlyPastAThresholdAndIsClamped)
{
    struct Case
    {
        float x, y, expectedX, expectedY;
    };
    // The rows run in order on one overlay that starts at (0.5, 0.5), so each is measured against
    // the last position taken over, not the last one passed in. Distances of up to 0.009 on an
    // axis are ignored and 0.011 is enough, which puts the threshold near 0.01. Reordering the
    // rows changes what they expect.
    const Case cases[] = {
        { 0.505f, 0.509f, 0.5f, 0.5f },                                        // too small a move
        { 0.52f, 0.5f, 0.52f, 0.5f },                                          // x moved: both taken over
        { 0.52f, 0.489f, 0.52f, 0.489f },                                      // y alone moved far enough
        { 0.525f, 0.495f, 0.52f, 0.489f },  { 0.529f, 0.489f, 0.52f, 0.489f }, // a slow drift ...
        { 0.531f, 0.489f, 0.531f, 0.489f },                                    // ... arrives once it adds up
        { -0.3f, 1.7f, 0.0f, 1.0f },        { -5.0f, 3.0f, 0.0f, 1.0f },
    };

    GlowOverlay o (settings);
    for (const auto& c : cases)
    {
        o.setPointerPosition (c.x, c.y);
        EXPECT_EQ (Access::pointerX (o), c.expectedX) << c.x << ", " << c.y;
        EXPECT_EQ (Access::pointerY (o), c.expectedY) << c.x << ", " << c.y;
    }
}

TEST_F (GlowOverlayTest, EmptySizeKeepsThePreviousPicture)
{
    GlowOverlay o (settings);
    // A width of 0 before any real size: no picture is made, so the handle stays null.
    o.setBounds (0, 0, 0, 10);
    EXPECT_FALSE (Access::glowImage (o).isValid());

    o.setBounds (0, 0, 120, 80);
    // A second handle on the same pixels. While it lives, that memory cannot be given to another
    // picture, so the handle comparisons below cannot match by accident.
    const auto first = Access::glowImage (o);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 120, 80));

    for (auto size : { juce::Rectangle<int> (0, 0, 0, 80), juce::Rectangle<int> (0, 0, 120, 0) })
    {
        o.setBounds (size);
        EXPECT_EQ (Access::glowImage (o), first);
    }

    o.setBounds (0, 0, 60, 60);
    EXPECT_NE (Access::glowImage (o), first);
    EXPECT_EQ (Access::glowImage (o).getWidth(), 60);
}

TEST_F (GlowOverlayTest, DistanceMaskFadesOverTheFeatherRadius)
{
    // One shape pixel at (10, 10) of a 21 by 21 mask, shown at (47, 47) of the overlay.
    const auto mask = makeMask (21, 21, [] (int x, int y) { return x == 10 && y == 10; });
    GlowOverlay o (settings);
    o.setBounds (0, 0, 100, 100);
    o.setMaskImage (mask);
    // Builds the mask directly, with no need for a glow or a paint.
    Access::buildDistanceMask (o);
    ASSERT_TRUE (Access::distanceMaskValid (o));
    const auto& d = Access::distanceMask (o);
    ASSERT_EQ (d.getFormat(), juce::Image::SingleChannel);
    ASSERT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 100, 100));

    struct Case
    {
        int dx, dy, expected;
    };
    // Offsets from the shape pixel, with the distance divided by 8, multiplied by 255 and rounded
    // down. For (2, 1) that is 2.236 / 8 * 255 = 71.3, so 71. At (8, 0) the fade has just reached
    // 255, and (6, 6), though inside the square of side 17, lies beyond the radius.
    const Case cases[] = {
        { 0, 0, 0 },   { 1, 0, 31 },  { 0, -1, 31 }, { 1, 1, 45 },    { 2, 0, 63 },    { 2, 1, 71 },
        { -2, 2, 90 }, { 3, 0, 95 },  { 0, 4, 127 }, { 8, 0, 255 },   { 6, 6, 255 },   { 9, 0, 255 },
        { 5, 6, 248 }, { 4, 6, 229 }, { 0, 7, 223 }, { 30, 30, 255 }, { -40, 0, 255 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (alphaAt (d, 47 + c.dx, 47 + c.dy), c.expected) << c.dx << ", " << c.dy;
}

TEST_F (GlowOverlayTest, FeatherZeroOnlyCutsTheShape)
{
    const auto mask = makeMask (5, 5, [] (int x, int y) { return x == 2 && y <= 2; });
    settings.featherRadius = 0;
    settings.maskOffsetX = 10.0f;
    settings.maskOffsetY = 10.0f;
    GlowOverlay o (settings);
    o.setBounds (0, 0, 30, 30);
    o.setMaskImage (mask);
    Access::buildDistanceMask (o);
    const auto& d = Access::distanceMask (o);

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
        {
            // The shape is column 2, rows 0 to 2 of the mask, moved by the offset of 10. Its
            // direct neighbours must stay at 255, since a radius of 0 leaves no room for a fade.
            const bool shape = x == 12 && y >= 10 && y <= 12;
            ASSERT_EQ (alphaAt (d, x, y), shape ? 0 : 255) << x << ", " << y;
        }
}

TEST_F (GlowOverlayTest, DistanceMaskMatchesTheBruteForceScan)
{
    // An irregular shape with holes, a thin spur and a pixel on the mask's border.
    const auto shape = [] (int x, int y)
    {
        // The blob has two holes of one pixel, where the nearest shape pixel is a direct
        // neighbour, and the spur is a single row thick. The pixel at (0, 2) sends its fade out
        // over the picture's left edge. The flecks are scattered over the last rows, so that many
        // fades overlap and the smallest distance has to win.
        const int cx = x - 11, cy = y - 8;
        const bool blob = cx * cx + 2 * cy * cy < 40 && !(x == 11 && y == 8) && !(x == 9 && y == 6);
        const bool spur = y == 13 && x >= 14 && x <= 21;
        const bool border = x == 0 && y == 2;
        const bool fleck = (x * 13 + y * 7) % 23 == 0 && y > 12;
        return blob || spur || border || fleck;
    };

    struct Case
    {
        int feather;
        float ox, oy;
        int width, height;
        juce::Image::PixelFormat format;
    };
    // Besides offsets and formats, the rows vary the radius against the overlay's size: 12 on a 20
    // by 16 overlay reaches across most of it. A radius of -2 must act like 0 and give no fade.
    const Case cases[] = {
        { 8, 37.0f, 37.0f, 100, 90, juce::Image::ARGB },
        { 3, 5.9f, 2.2f, 40, 30, juce::Image::ARGB },           // offsets truncated
        { 5, -6.7f, -3.0f, 25, 20, juce::Image::ARGB },         // shape partly off the overlay's top left
        { 4, 12.0f, 9.0f, 27, 19, juce::Image::SingleChannel }, // shape partly off its bottom right
        { 1, 0.0f, 0.0f, 23, 17, juce::Image::ARGB },
        { 6, 3.0f, 4.0f, 30, 30, juce::Image::RGB },    // every pixel of an RGB picture is shape
        { 2, 200.0f, 0.0f, 30, 30, juce::Image::ARGB }, // entirely outside
        { -2, 1.0f, 1.0f, 30, 30, juce::Image::ARGB },
        { 12, -1.0f, 2.0f, 20, 16, juce::Image::SingleChannel },
    };

    for (const auto& c : cases)
    {
        const auto mask = makeMask (23, 17, shape, c.format);
        settings.featherRadius = c.feather;
        settings.maskOffsetX = c.ox;
        settings.maskOffsetY = c.oy;

        GlowOverlay o (settings);
        o.setBounds (0, 0, c.width, c.height);
        o.setMaskImage (mask);
        Access::buildDistanceMask (o);
        const auto expected = referenceDistanceMask (mask, c.width, c.height, settings);
        const auto& actual = Access::distanceMask (o);

        // Counts each differing pixel but reports only the first three, because the counter is
        // raised inside the condition. The final check still fails for any number of them.
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (alphaAt (actual, x, y) != alphaAt (expected, x, y) && ++mismatches <= 3)
                    ADD_FAILURE() << "feather " << c.feather << ", offset " << c.ox << ", " << c.oy << ": pixel " << x
                                  << ", " << y << " is " << alphaAt (actual, x, y) << ", expected "
                                  << alphaAt (expected, x, y);
        EXPECT_EQ (mismatches, 0) << "feather " << c.feather << ", offset " << c.ox << ", " << c.oy;
    }
}

TEST_F (GlowOverlayTest, MaskingScalesAlphaLikeThePerPixelAccessors)
{
    GlowOverlay o (settings);
    o.setBounds (0, 0, 4, 1);
    // A single transparent pixel is enough to give the overlay a mask picture. The distance values
    // come from the hand-made mask below.
    o.setMaskImage (juce::Image (juce::Image::ARGB, 1, 1, true));

    juce::Image distance (juce::Image::SingleChannel, 4, 1, true);
    // Two partial values and the two special ones, 0 for cut out and 255 for untouched.
    const int values[] = { 31, 128, 0, 255 };
    for (int x = 0; x < 4; ++x)
        distance.setPixelAt (x,
                             0,
                             juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) values[x]));
    // Has to follow setBounds and setMaskImage, since a new mask picture marks the distance mask
    // as stale and applyMask would then build its own.
    Access::setDistanceMask (o, distance);

    // This handle shares its pixels with the overlay's picture, so writing here prepares the input
    // of applyMask, and the checks after the call read its result.
    auto glow = Access::glowImage (o);
    const auto colour = juce::Colour (0xFFFFF5EE).withAlpha ((juce::uint8) 200);
    for (int x = 0; x < 4; ++x)
        glow.setPixelAt (x, 0, colour);
    const auto before = rawPixel (glow, 3, 0);

    // The expected alphas are rounded down: 200 * 31 / 255 = 24.3 and 200 * 128 / 255 = 100.4. The
    // last two pixels are compared as raw bits, because a cut pixel must be fully zero, colour
    // included, and an untouched one must not go through a conversion.
    Access::applyMask (o);
    EXPECT_EQ (alphaAt (glow, 0, 0), 24);
    EXPECT_EQ (alphaAt (glow, 1, 0), 100);
    EXPECT_EQ (rawPixel (glow, 2, 0), 0u);
    EXPECT_EQ (rawPixel (glow, 3, 0), before);
    EXPECT_EQ (Access::distanceMask (o), distance) << "a valid mask of the right size is not rebuilt";
}

TEST_F (GlowOverlayTest, MaskingARenderedGlowEqualsTheAccessorSequence)
{
    // Every mask value over a real, translucent glow, pixel for pixel.
    GlowOverlay o (settings);
    o.setBounds (0, 0, 256, 64);
    o.setMaskImage (juce::Image (juce::Image::ARGB, 1, 1, true));
    juce::Image distance (juce::Image::SingleChannel, 256, 64, true);
    // Each row runs through all 256 mask values once, and the shift of 37 per row puts them over
    // different parts of the glow.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            distance.setPixelAt (
                x,
                y,
                juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) ((x + 37 * y) % 256)));
    Access::setDistanceMask (o, distance);
    Access::setIntensities (o, 0.9f, 0.6f);
    o.setPointerPosition (0.2f, 0.3f);

    Access::renderGlow (o);
    // A real copy is needed: applyMask changes the overlay's picture in place, and a plain handle
    // would change with it.
    auto expected = Access::glowImage (o).createCopy();
    referenceApplyMask (expected, distance);
    Access::applyMask (o);

    const auto& actual = Access::glowImage (o);
    int mismatches = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            if (rawPixel (actual, x, y) != rawPixel (expected, x, y) && ++mismatches <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << y;
    EXPECT_EQ (mismatches, 0);
}

TEST_F (GlowOverlayTest, MaskIsBuiltLazilyAndAgainForANewPictureOrSize)
{
    const auto mask = makeMask (20, 20, [] (int x, int y) { return x > 3 && y > 3 && x < 16 && y < 16; });
    GlowOverlay o (settings);
    o.setBounds (0, 0, 100, 100);
    // Gives the pointer glow an intensity of 0.01, so the paints below have something to mask.
    tick (o);
    o.setMaskImage (mask);
    EXPECT_EQ (Access::maskImage (o), mask) << "a handle, not a copy";
    EXPECT_FALSE (Access::distanceMask (o).isValid()) << "nothing is built before a paint";

    paintOverlay (o);
    // Holding on to the first mask keeps its memory in use, so a rebuilt mask is certain to be a
    // different object in the comparison further down.
    const auto first = Access::distanceMask (o);
    ASSERT_TRUE (first.isValid());
    EXPECT_TRUE (Access::distanceMaskValid (o));
    paintOverlay (o);
    EXPECT_EQ (Access::distanceMask (o), first) << "reused by later paints";

    // Setting a picture makes the distance mask stale without comparing it with the old one. That
    // matters because the handle may be the same while its pixels have changed.
    o.setMaskImage (mask);
    EXPECT_FALSE (Access::distanceMaskValid (o));
    paintOverlay (o);
    EXPECT_NE (Access::distanceMask (o), first) << "the same picture again is built again";
    EXPECT_TRUE (Access::distanceMaskValid (o));

    o.setBounds (0, 0, 90, 70);
    paintOverlay (o);
    EXPECT_EQ (Access::distanceMask (o).getBounds(), juce::Rectangle<int> (0, 0, 90, 70));
}

TEST_F (GlowOverlayTest, ShapeIsCutOutOfThePaintedGlowAndNoMaskLeavesItWhole)
{
    // A square shape over the overlay's centre, as on the editor's face.
    const auto mask = makeMask (326, 326, [] (int x, int y) { return x >= 100 && y >= 100 && x < 226 && y < 226; });
    for (bool masked : { false, true })
    {
        GlowOverlay o (settings);
        o.setBounds (0, 0, 400, 400);
        if (masked)
            o.setMaskImage (mask);
        // Both glows are centred on (200, 200), where the shape also lies, so the cut has to
        // remove the brightest part.
        Access::setIntensities (o, 0.75f, 0.2f);

        const auto image = paintOverlay (o);
        EXPECT_GT (alphaAt (image, 20, 20), 0) << "far from the shape the glow stays, masked " << masked;
        if (!masked)
        {
            EXPECT_GT (alphaAt (image, 200, 200), 180);
            continue;
        }
        // The shape covers 137 to 262 on both axes, the mask's 100 to 225 plus the offset of 37.
        EXPECT_EQ (alphaAt (image, 200, 200), 0);
        // The shape starts at x 137 on the overlay; one pixel outside it the fade begins.
        EXPECT_EQ (alphaAt (image, 137, 200), 0);
        // At one pixel from the shape the mask is 31, about an eighth of the glow. The pixel at
        // 120 is 17 away, beyond the radius of 8, and keeps its full glow, so a quarter of it is a
        // loose upper bound.
        EXPECT_GT (alphaAt (image, 136, 200), 0);
        EXPECT_LT (alphaAt (image, 136, 200), alphaAt (image, 120, 200) / 4);
    }
}

TEST_F (GlowOverlayTest, GradientStopsShowAtTheirRadii)
{
    struct Case
    {
        float ambient, pointer;
        float distance; // from the glow's centre, as a fraction of its radius
        float alpha;    // as a fraction of the intensity
        juce::Colour colour;
    };
    const auto white = juce::Colours::white, mid = juce::Colour (0xFFFFF5EE);
    // Each row lights just one of the two glows, so the alphas of the stops are read without any
    // mixing. The rows with intensities 0.5 and 0.4 check that the alpha scales while the colour
    // stays. The row at 1.05 lies past the radius, where nothing may show.
    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f, 1.0f, white },  { 1.0f, 0.0f, 0.1f, 0.85f, white },  { 1.0f, 0.0f, 0.25f, 0.6f, mid },
        { 1.0f, 0.0f, 0.4f, 0.35f, mid },   { 1.0f, 0.0f, 0.55f, 0.2f, white },  { 1.0f, 0.0f, 0.7f, 0.1f, white },
        { 0.0f, 1.0f, 0.0f, 1.0f, white },  { 0.0f, 1.0f, 0.15f, 0.75f, white }, { 0.0f, 1.0f, 0.3f, 0.45f, mid },
        { 0.0f, 1.0f, 0.5f, 0.15f, white }, { 0.0f, 1.0f, 0.7f, 0.03f, white },  { 0.0f, 1.0f, 1.05f, 0.0f, white },
        { 0.5f, 0.0f, 0.25f, 0.6f, mid },   { 0.0f, 0.4f, 0.3f, 0.45f, mid },
    };

    for (const auto& c : cases)
    {
        GlowOverlay o (settings);
        o.setBounds (0, 0, 400, 400);
        Access::setIntensities (o, c.ambient, c.pointer);
        o.setPointerPosition (0.25f, 0.5f); // pointer centre (100, 200), radius 100
        const auto image = paintOverlay (o);

        // The ambient glow is sampled along the diagonal from (200, 200), the pointer glow to the
        // right of (100, 200).
        const bool ambient = c.ambient > 0.0f;
        // The ambient radius is 380 on this 400 by 400 overlay. The stop at 0.7 is then 266 pixels
        // out, more than the 200 available to the right, but along the diagonal it is 188 on each
        // axis and lands at (388, 388).
        const float along = c.distance * (ambient ? 380.0f : 100.0f);
        const int x = ambient ? 200 + juce::roundToInt (along / std::sqrt (2.0f)) : 100 + juce::roundToInt (along);
        const int y = ambient ? x : 200;
        const auto pixel = image.getPixelAt (x, y);
        const float expected = c.alpha * (ambient ? c.ambient : c.pointer) * 255.0f;
        const auto what = juce::String (ambient ? "ambient" : "pointer") + " at " + juce::String (c.distance);

        EXPECT_NEAR ((float) pixel.getAlpha(), expected, 3.0f) << what;
        // At low alpha the stored, premultiplied channels have too few steps to recover the colour
        // within 3. The two colours differ by 17 in blue, so the tolerance still tells them apart.
        if (pixel.getAlpha() > 60)
        {
            EXPECT_NEAR (pixel.getGreen(), c.colour.getGreen(), 3) << what;
            EXPECT_NEAR (pixel.getBlue(), c.colour.getBlue(), 3) << what;
        }
    }
}

TEST_F (GlowOverlayTest, TheTwoEndStopsNeverShowAt400By400)
{
    // The same ambient glow without its last stop must look identical: no pixel lies at or
    // beyond the gradient's radius.
    GlowOverlay o (settings);
    o.setBounds (0, 0, 400, 400);
    Access::setIntensities (o, 0.8f, 0.0f);
    Access::renderGlow (o);

    juce::Image reference (juce::Image::ARGB, 400, 400, true);
    {
        // Built from the same settings with a radius of 380, the distance from 200 to 580, so the
        // raw bits can be compared exactly.
        const float a = 0.8f;
        const auto mid = settings.midColour, outer = settings.outerColour;
        juce::ColourGradient
            grad (juce::Colours::white.withAlpha (a), 200.0f, 200.0f, outer.withAlpha (0.0f), 580.0f, 200.0f, true);
        grad.addColour (0.1, juce::Colours::white.withAlpha (0.85f * a));
        grad.addColour (0.25, mid.withAlpha (0.6f * a));
        grad.addColour (0.4, mid.withAlpha (0.35f * a));
        grad.addColour (0.55, outer.withAlpha (0.2f * a));
        grad.addColour (0.7, outer.withAlpha (0.1f * a));
        juce::Graphics g (reference);
        g.setGradientFill (grad);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 400.0f, 400.0f));
    }

    const auto& glow = Access::glowImage (o);
    int mismatches = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            if (rawPixel (glow, x, y) != rawPixel (reference, x, y) && ++mismatches <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << y;
    EXPECT_EQ (mismatches, 0);
    // The corner is about 282 pixels from the centre, or 0.74 of the radius, between the stop at
    // 0.7 and the zero at the rim. At intensity 0.8 that leaves an alpha of about 17.
    EXPECT_GT (alphaAt (glow, 0, 0), 0) << "the fade toward the edge still shows in the corners";
}

TEST_F (GlowOverlayTest, PointerGlowMatchesAWholeAreaFill)
{
    // The pointer glow, wherever it sits, is exactly its gradient filled over the whole picture.
    struct Case
    {
        int width, height;
        float x, y, intensity;
    };
    // The centres include places near an edge and right on a corner, where most of the glow falls
    // outside. If the overlay fills a smaller area than the whole picture, its border must not cut
    // off a pixel that the gradient still colours.
    const Case cases[] = {
        { 400, 400, 0.5f, 0.5f, 1.0f },   { 400, 400, 0.95f, 0.04f, 0.2f }, { 400, 400, 0.0f, 1.0f, 0.7f },
        { 300, 180, 0.31f, 0.77f, 0.5f }, { 90, 240, 0.8f, 0.2f, 1.0f },
    };

    for (const auto& c : cases)
    {
        GlowOverlay o (settings);
        o.setBounds (0, 0, c.width, c.height);
        o.setPointerPosition (c.x, c.y);
        Access::setIntensities (o, 0.0f, c.intensity);
        Access::renderGlow (o);

        // The radius is a quarter of the longer side, so the glow stays round on an overlay that
        // is not square: 75 at 300 by 180 and 60 at 90 by 240.
        const float w = (float) c.width, h = (float) c.height, m = juce::jmax (w, h), b = c.intensity;
        const float px = w * c.x, py = h * c.y;
        const auto mid = settings.midColour, outer = settings.outerColour;
        juce::ColourGradient
            grad (juce::Colours::white.withAlpha (b), px, py, outer.withAlpha (0.0f), px + 0.25f * m, py, true);
        grad.addColour (0.15, juce::Colours::white.withAlpha (0.75f * b));
        grad.addColour (0.3, mid.withAlpha (0.45f * b));
        grad.addColour (0.5, outer.withAlpha (0.15f * b));
        grad.addColour (0.7, outer.withAlpha (0.03f * b));
        juce::Image reference (juce::Image::ARGB, c.width, c.height, true);
        {
            juce::Graphics g (reference);
            g.setGradientFill (grad);
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));
        }

        const auto& glow = Access::glowImage (o);
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (rawPixel (glow, x, y) != rawPixel (reference, x, y) && ++mismatches <= 3)
                    ADD_FAILURE() << c.width << " x " << c.height << " at " << c.x << ", " << c.y << ": pixel " << x
                                  << ", " << y;
        EXPECT_EQ (mismatches, 0) << c.width << " x " << c.height << " at " << c.x << ", " << c.y;
    }
}

TEST_F (GlowOverlayTest, MaskedGlowEqualsUnmaskedGlowWithTheMaskApplied)
{
    // An odd shape with holes, partly off the overlay; the first paint builds the mask, the
    // later ones reuse it.
    const auto mask = makeMask (180,
                                150,
                                [] (int x, int y)
                                {
                                    // With offsets cut to -3 and 60, the block on the left has one
                                    // column on the overlay, and the stripes below mask row 140
                                    // start at overlay row 201, just under the last one at 199.
                                    // Only their fade reaches the picture, so a builder that
                                    // ignores shape pixels outside the overlay is caught.
                                    const int cx = x - 90, cy = y - 75;
                                    const bool ring = cx * cx + cy * cy < 70 * 70 && cx * cx + cy * cy > 20 * 20;
                                    return ring || (y > 140 && x % 9 < 3) || (x < 4 && y < 30);
                                });
    settings.maskOffsetX = -3.5f;
    settings.maskOffsetY = 60.0f;

    GlowOverlay plain (settings), masked (settings);
    masked.setMaskImage (mask);
    for (auto* o : { &plain, &masked })
    {
        o->setBounds (0, 0, 170, 200);
        o->setPointerPosition (0.3f, 0.6f);
        Access::setIntensities (*o, 0.6f, 0.2f);
    }

    // The expected picture takes the unmasked glow from the second overlay and masks it with the
    // two reference functions, so neither of the overlay's own mask steps has a part in it.
    Access::renderGlow (plain);
    auto expected = Access::glowImage (plain).createCopy();
    referenceApplyMask (expected, referenceDistanceMask (mask, 170, 200, settings));

    // The second paint must give the same picture as the first. If it masked the already masked
    // glow again, the pixels in the fade would be scaled twice and come out darker.
    for (int paint = 1; paint <= 2; ++paint)
    {
        paintOverlay (masked);
        const auto& actual = Access::glowImage (masked);
        int mismatches = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 170; ++x)
                if (rawPixel (actual, x, y) != rawPixel (expected, x, y) && ++mismatches <= 3)
                    ADD_FAILURE() << "paint " << paint << ", pixel " << x << ", " << y;
        EXPECT_EQ (mismatches, 0) << "paint " << paint;
    }
}

// Stepped by its owner, the overlay asks to repaint only where its look changed, never on the
// shape it cuts out, and what it draws there is what a whole paint draws.
TEST_F (GlowOverlayTest, StepsRepaintOnlyWhereTheHaloChanged)
{
    const auto mask = makeMask (326, 326, [] (int x, int y) { return x >= 40 && y >= 40 && x < 286 && y < 286; });
    GlowOverlay o (settings);
    // From here on the animation moves only when the test calls advance, so each requested repaint
    // belongs to a known step.
    o.stopTimer();
    o.setBounds (0, 0, 400, 400);
    o.setMaskImage (mask);
    // Collects the areas the overlay asks to repaint and keeps a picture in which only those are
    // drawn anew on each flush.
    RepaintedScreen screen (o);

    // The shape lies at (77, 77, 246, 246) on the overlay; its inside, farther from its edge than
    // the fade and the tiles reach, is never asked for.
    const juce::Rectangle<int> deepInside (77 + 24, 77 + 24, 246 - 48, 246 - 48);
    // A step asks for a repaint exactly when the halo's colour bytes or the pointer glow's
    // place change; where that is left open, the step is only compared.
    int repaintingSteps = 0;
    // Advances once, checks what was asked for, then brings the screen up to date. The pending
    // areas have to be read before the flush uses them up. An empty expectation leaves open
    // whether the step repaints but still compares the pictures.
    const auto step = [&] (const juce::String& what, std::optional<bool> expectRepaint)
    {
        o.advance();
        repaintingSteps += screen.pending().isEmpty() ? 0 : 1;
        if (expectRepaint)
        {
            EXPECT_EQ (!screen.pending().isEmpty(), *expectRepaint) << what;
        }
        for (const auto& r : screen.pending())
            EXPECT_FALSE (r.intersects (deepInside)) << what << ": " << r.toString();
        screen.flush();
        // An area that changed without being asked for keeps its old pixels on the screen and
        // shows up as a difference from a full paint.
        EXPECT_TRUE (RepaintedScreen::differingArea (screen.image(), screen.paintEverything()).isEmpty()) << what;
    };

    // The first step asks for everything: the mask was new.
    o.advance();
    EXPECT_EQ (screen.pending().getBounds(), o.getLocalBounds());
    screen.flush();

    // The flash runs for 26 steps and then fades.
    o.startIntro();
    // While the flash runs, each step must repaint. In the fade after it, a change can become too
    // small to alter a colour byte, so nothing is demanded there.
    for (int i = 0; i < 60; ++i)
        step ("flash, step " + juce::String (i), i < 26 ? std::optional<bool> (true) : std::nullopt);
    // The gap shrinks by a factor of 0.95 per step, so after 300 steps nothing visible is left of
    // it. The flush then clears what these steps asked for, or the first still step would seem to
    // repaint.
    for (int i = 0; i < 300; ++i)
        o.advance(); // the pointer glow settles
    screen.flush();
    for (int i = 0; i < 10; ++i)
        step ("standing still, step " + juce::String (i), false);

    struct Move
    {
        float x, y;
        bool repaints;
    };
    // The rows build on each other. The second stays under the movement threshold, the fourth
    // moves by 0.02 and passes it, the sixth repeats the fifth, and the last is clamped to (0, 1).
    const Move moves[] = { { 0.5f, 0.5f, false }, { 0.505f, 0.508f, false }, { 0.1f, 0.1f, true },
                           { 0.12f, 0.1f, true }, { 0.9f, 0.6f, true },      { 0.9f, 0.6f, false },
                           { -1.0f, 2.0f, true } };
    for (const auto& m : moves)
    {
        o.setPointerPosition (m.x, m.y);
        step ("pointer to " + juce::String (m.x) + ", " + juce::String (m.y), m.repaints);
    }

    o.setBreathing (true);
    // The counter has been running since the flash, so it is cleared to count breathing steps
    // alone.
    repaintingSteps = 0;
    for (int i = 0; i < 50; ++i)
        step ("breathing, step " + juce::String (i), std::nullopt);
    // The 50 steps cover a little more than one breath of about 45. Near the turning points the
    // glow may move too little to change a byte, so up to 9 steps may pass without a repaint.
    EXPECT_GT (repaintingSteps, 40);
}
