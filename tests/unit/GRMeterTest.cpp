#include "editor/GRMeter.h"
#include "support/TestSupport.h"

#include <vector>

struct GRMeterTestAccess
{
    static float inputDb (const GRMeter& m) { return m.inputDb; }
    static float displayDb (const GRMeter& m) { return m.displayDb; }
    static void setDisplayDb (GRMeter& m, float v) { m.displayDb = v; }
    static juce::Colour offColour (const GRMeter& m) { return m.dotOffColour; }
    static juce::Colour lowColour (const GRMeter& m) { return m.dotLowColour; }
    static juce::Colour midColour (const GRMeter& m) { return m.dotMidColour; }
    static juce::Colour fullColour (const GRMeter& m) { return m.dotFullColour; }
};

namespace
{
// Counts the component's repaint requests: the framework hands every repaint of a visible
// component to its cached image first.
struct RepaintRecorder : juce::CachedComponentImage
{
    RepaintRecorder (int& counter, juce::Rectangle<int>& areas, const juce::Component& c)
        : count (counter), area (areas), component (c)
    {
    }
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& r) override
    {
        ++count;
        area = area.isEmpty() ? r : area.getUnion (r);
        return true;
    }
    void releaseResources() override {}
    int& count;
    juce::Rectangle<int>& area;
    const juce::Component& component;
};

void tick (GRMeter& meter) { static_cast<juce::Timer&> (meter).timerCallback(); }

// The meter drawn four times its size, so that every dot and halo has pixels of solid colour.
constexpr int scale = 4;

juce::Image render (GRMeter& meter)
{
    juce::Image image (juce::Image::ARGB, meter.getWidth() * scale, meter.getHeight() * scale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    meter.paint (g);
    return image;
}

// The stored, premultiplied pixel, compared with what a solid fill of a colour leaves on a
// transparent picture.
juce::uint32 rawPixel (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB();
}

juce::uint32 solid (juce::Colour c) { return c.getPixelARGB().getNativeARGB(); }

// With the default sizes and a 20-pixel-wide meter, dot i is a circle of radius 2 around
// (10, 7i + 2); its halo reaches out to radius 3.
juce::uint32 dotCentre (const juce::Image& image, int i)
{
    return rawPixel (image, 10 * scale - 1, (7 * i + 2) * scale - 1);
}

// Pixels between radius 2.25 and 2.5 from the dot's centre, to its left, right and below: solid
// halo colour for a full dot, empty otherwise.
std::vector<juce::uint32> haloRing (const juce::Image& image, int i)
{
    const int cx = 10 * scale, cy = (7 * i + 2) * scale;
    return { rawPixel (image, cx - 10, cy), rawPixel (image, cx + 9, cy), rawPixel (image, cx, cy + 9) };
}

enum class Dot
{
    off,
    low,
    mid,
    full
};

struct DotCase
{
    float displayDb;
    std::vector<Dot> firstDots; // the dots from 0 on; every later dot is off
};

} // namespace

class GRMeterTest : public JuceTest
{
protected:
    GRMeterTest()
    {
        meter.setBounds (0, 0, 20, 140);
        meter.setVisible (true);
        meter.setCachedComponentImage (new RepaintRecorder (repaints, repainted, meter));
        repaints = 0;
    }

    juce::Colour colourOf (Dot d) const
    {
        switch (d)
        {
            case Dot::off:
                return GRMeterTestAccess::offColour (meter);
            case Dot::low:
                return GRMeterTestAccess::lowColour (meter);
            case Dot::mid:
                return GRMeterTestAccess::midColour (meter);
            case Dot::full:
                break;
        }
        return GRMeterTestAccess::fullColour (meter);
    }

    void expectDots (const juce::Image& image, int count, const std::vector<Dot>& firstDots, const char* what)
    {
        for (int i = 0; i < count; ++i)
        {
            const Dot expected = i < (int) firstDots.size() ? firstDots[(size_t) i] : Dot::off;
            EXPECT_EQ (dotCentre (image, i), solid (colourOf (expected))) << what << ", dot " << i;
            const juce::uint32 halo = expected == Dot::full ? solid (juce::Colour (0x4CFFFFFF)) : 0u;
            EXPECT_EQ (haloRing (image, i), std::vector<juce::uint32> (3, halo)) << what << ", halo of dot " << i;
        }
    }

    GRMeter meter;
    int repaints = 0;
    juce::Rectangle<int> repainted;
};

TEST_F (GRMeterTest, ColoursCarryTheirAlphaBytes)
{
    EXPECT_EQ (GRMeterTestAccess::offColour (meter).getARGB(), 0x146C4C28u);
    EXPECT_EQ (GRMeterTestAccess::lowColour (meter).getARGB(), 0x9EE6D1B5u);
    EXPECT_EQ (GRMeterTestAccess::midColour (meter).getARGB(), 0xFFE6D1B5u);
    EXPECT_EQ (GRMeterTestAccess::fullColour (meter).getARGB(), 0xFFFFFFFFu);
}

TEST_F (GRMeterTest, NewMeterRunsItsTimerAndShowsNothing)
{
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 33);
    EXPECT_EQ (GRMeterTestAccess::displayDb (meter), 0.0f);
    EXPECT_FALSE (meter.isOpaque());
    EXPECT_EQ (meter.getNumChildComponents(), 0);
}

TEST_F (GRMeterTest, DotsShowTheDisplayedReduction)
{
    const auto F = Dot::full, M = Dot::mid, L = Dot::low, O = Dot::off;
    const std::vector<Dot> allFull (20, F);
    const DotCase cases[] = {
        { 0.0f, {} },
        { 10.0f, { F, F, F, F, F, F, F, F, F, F } },
        { 5.5f, { F, F, F, F, F, M } },
        { 5.25f, { F, F, F, F, F, L } },
        { 5.75f, { F, F, F, F, F, F } },
        { 5.0625f, { F, F, F, F, F, O } },
        { 0.3f, { L } },
        { 0.7f, { F } }, // a fraction of exactly 0.7 is full
        { 0.69f, { M } },
        { 20.0f, allFull },
        { 37.0f, allFull },
        { -4.0f, {} },
    };

    for (const auto& c : cases)
    {
        GRMeterTestAccess::setDisplayDb (meter, c.displayDb);
        const auto image = render (meter);
        expectDots (image, 20, c.firstDots, juce::String (c.displayDb).toRawUTF8());

        // Nothing below the last dot's halo.
        for (int y = 138 * scale; y < image.getHeight(); ++y)
            ASSERT_EQ (rawPixel (image, 10 * scale, y), 0u) << "row " << y;
    }
}

TEST_F (GRMeterTest, NegativeInputShowsLikeItsMagnitude)
{
    GRMeter positive;
    positive.setBounds (meter.getBounds());
    meter.setGainReduction (-6.0f);
    positive.setGainReduction (6.0f);
    EXPECT_EQ (GRMeterTestAccess::inputDb (meter), -6.0f);

    for (int i = 0; i < 5; ++i)
    {
        tick (meter);
        tick (positive);
        EXPECT_EQ (GRMeterTestAccess::displayDb (meter), GRMeterTestAccess::displayDb (positive)) << "tick " << i;
    }

    const auto a = render (meter), b = render (positive);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (dotCentre (a, i), dotCentre (b, i)) << "dot " << i;
}

// A step repaints exactly when it changes how some dot looks, and then only the dots it changed.
TEST_F (GRMeterTest, SmoothingRisesFastFallsByHalvesAndRepaintsOnlyChangedDots)
{
    struct Step
    {
        float displayDb;
        bool repaints;
    };
    struct Run
    {
        float from, input;
        std::vector<Step> steps;
    };
    const Run runs[] = {
        // From 9.92 on dot 9 is full already: the value still moves, the dots do not.
        { 0.0f, 10.0f, { { 8.0f, true }, { 9.6f, true }, { 9.92f, true }, { 9.984f, false }, { 9.9968f, false } } },
        { 10.0f,
          0.0f,
          { { 5.0f, true },
            { 2.5f, true },
            { 1.25f, true },
            { 0.625f, true },    // dot 0 mid
            { 0.3125f, true },   // low
            { 0.15625f, false }, // still low
            { 0.078125f, true }, // off
            { 0.0390625f, false },
            { 0.01953125f, false },
            { 0.009765625f, false },
            { 0.0048828125f, false } } },
        // Standing still: nothing moves and nothing repaints.
        { 7.5f, 7.5f, { { 7.5f, false }, { 7.5f, false } } },
        { 3.0f, -3.0f, { { 3.0f, false } } },
    };

    for (const auto& run : runs)
    {
        GRMeterTestAccess::setDisplayDb (meter, run.from);
        meter.setGainReduction (run.input);
        EXPECT_EQ (repaints, 0) << "a setter repainted";

        for (size_t k = 0; k < run.steps.size(); ++k)
        {
            repaints = 0;
            tick (meter);
            EXPECT_NEAR (GRMeterTestAccess::displayDb (meter), run.steps[k].displayDb, 1.0e-5f)
                << "from " << run.from << " to " << run.input << ", tick " << k + 1;
            EXPECT_EQ (repaints > 0, run.steps[k].repaints)
                << "from " << run.from << " to " << run.input << ", tick " << k + 1;
        }
        repaints = 0;
    }
}

TEST_F (GRMeterTest, AStepRepaintsOnlyTheDotsAndHalosItChanged)
{
    struct Case
    {
        float from, input;
        juce::Rectangle<int> area; // dot i and its halo span (6, 7i - 2, 8, 8) on the 20-pixel meter
    };
    const Case cases[] = {
        { 9.6f, 10.0f, { 6, 61, 8, 8 } }, // dot 9 from mid to full
        { 0.0f, 2.0f, { 6, -2, 8, 15 } }, // dots 0 and 1 light up
        { 5.5f, 0.0f, { 6, 19, 8, 22 } }, // 2.75: dots 3 to 5 go off, dot 2 stays full
        { 20.0f, 40.0f, { 0, 0, 0, 0 } }, // beyond full scale nothing changes
    };

    for (const auto& c : cases)
    {
        GRMeterTestAccess::setDisplayDb (meter, c.from);
        meter.setGainReduction (c.input);
        repainted = {};
        tick (meter);
        EXPECT_EQ (repainted, c.area.getIntersection (meter.getLocalBounds()))
            << "from " << c.from << " toward " << c.input;
    }
}

TEST_F (GRMeterTest, FewerSegmentsEachStandForMoreDecibels)
{
    meter.setNumSegments (10);
    EXPECT_GT (repaints, 0);

    GRMeterTestAccess::setDisplayDb (meter, 10.0f);
    auto image = render (meter);
    const auto F = Dot::full;
    expectDots (image, 10, { F, F, F, F, F }, "10 segments, 10 dB");

    // The tenth dot ends at y 67; nothing is drawn below it.
    for (int y = 68 * scale; y < image.getHeight(); ++y)
        ASSERT_EQ (rawPixel (image, 10 * scale, y), 0u) << "row " << y;

    GRMeterTestAccess::setDisplayDb (meter, 11.0f);
    expectDots (render (meter), 10, { F, F, F, F, F, Dot::mid }, "10 segments, 11 dB");
}

TEST_F (GRMeterTest, NoSegmentsDrawNothing)
{
    for (int count : { 0, -3 })
    {
        meter.setNumSegments (count);
        GRMeterTestAccess::setDisplayDb (meter, 15.0f);
        const auto image = render (meter);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                ASSERT_EQ (rawPixel (image, x, y), 0u) << count << " segments, pixel " << x << ", " << y;
    }
}

TEST_F (GRMeterTest, DotsFollowTheWidthNotTheHeight)
{
    meter.setBounds (0, 0, 40, 10);
    GRMeterTestAccess::setDisplayDb (meter, 20.0f);
    juce::Image image (juce::Image::ARGB, 40, 150, true);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }
    // Centred on x 20 and running past the component's own height.
    EXPECT_EQ (image.getPixelAt (19, 135).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (image.getPixelAt (9, 135).getAlpha(), 0);
}
