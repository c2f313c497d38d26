// Checks the embedded pictures against the editor's fixed layout: sizes and formats, an opaque
// face, identical pointer lines resting toward the knob minimum, a centred fader cap, a glow
// mask that lines up with the plate on the face, and the logo and controls where the editor
// expects them.

#include "support/TestSupport.h"

#include <EmbeddedAssets.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr float kFaceScale = 826.0f / 400.0f;
constexpr int kMaskOffset = 37;

struct Picture
{
    const char* file;
    const char* data;
    int size;
    int width;
    int height;
};

const Picture kFace{
    "QUILLMAR_face.png", EmbeddedAssets::QUILLMAR_face_png, EmbeddedAssets::QUILLMAR_face_pngSize, 826, 826
};
const Picture kMask{ "QUILLMAR_glow_mask.png",
                     EmbeddedAssets::QUILLMAR_glow_mask_png,
                     EmbeddedAssets::QUILLMAR_glow_mask_pngSize,
                     326,
                     326 };
const Picture kAttackPointer{ "knob_line_quillmar_attack.png",
                              EmbeddedAssets::knob_line_quillmar_attack_png,
                              EmbeddedAssets::knob_line_quillmar_attack_pngSize,
                              159,
                              159 };
const Picture kReleasePointer{ "knob_line_quillmar_release.png",
                               EmbeddedAssets::knob_line_quillmar_release_png,
                               EmbeddedAssets::knob_line_quillmar_release_pngSize,
                               159,
                               159 };
const Picture kHandle{ "thresh_slider_handle_quillmar.png",
                       EmbeddedAssets::thresh_slider_handle_quillmar_png,
                       EmbeddedAssets::thresh_slider_handle_quillmar_pngSize,
                       87,
                       79 };

juce::Image decode (const Picture& p) { return juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size); }

float luminance (juce::Colour c)
{
    return 0.299f * (float) c.getRed() + 0.587f * (float) c.getGreen() + 0.114f * (float) c.getBlue();
}

// The plate is light cream, the surround and the controls are dark; text is dark ink.
bool isPlate (juce::Colour c) { return luminance (c) > 120.0f; }
bool isInk (juce::Colour c) { return luminance (c) < 140.0f; }

int toFace (float editorPixel) { return (int) std::floor (editorPixel * kFaceScale); }

juce::Colour faceAt (const juce::Image& face, float x, float y)
{
    return face.getPixelAt (toFace (x + 0.5f), toFace (y + 0.5f));
}

class ArtworkTest : public JuceTest
{
protected:
    juce::Image face = decode (kFace);
};

// ------------------------------------------------------------------------------ files

TEST_F (ArtworkTest, EveryPictureIsAnRgbaPngOfItsSize)
{
    for (const auto* p : { &kFace, &kMask, &kAttackPointer, &kReleasePointer, &kHandle })
    {
        SCOPED_TRACE (p->file);
        ASSERT_GT (p->size, 33);
        const auto* bytes = reinterpret_cast<const unsigned char*> (p->data);
        EXPECT_EQ (0, std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ (0, std::memcmp (bytes + 12, "IHDR", 4));
        auto be32 = [bytes] (int at)
        { return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]; };
        EXPECT_EQ (p->width, be32 (16));
        EXPECT_EQ (p->height, be32 (20));
        EXPECT_EQ (8, bytes[24]) << "bit depth";
        EXPECT_EQ (6, bytes[25]) << "colour type: RGB with alpha";
        EXPECT_EQ (0, bytes[28]) << "not interlaced";

        const auto img = decode (*p);
        ASSERT_TRUE (img.isValid());
        EXPECT_EQ (p->width, img.getWidth());
        EXPECT_EQ (p->height, img.getHeight());
    }
}

TEST_F (ArtworkTest, FaceIsOpaqueInEveryPixel)
{
    int lowest = 255;
    for (int y = 0; y < face.getHeight(); ++y)
        for (int x = 0; x < face.getWidth(); ++x)
            lowest = juce::jmin (lowest, (int) face.getPixelAt (x, y).getAlpha());
    EXPECT_GE (lowest, 251);
}

// ---------------------------------------------------------------------------- pointers

TEST_F (ArtworkTest, PointerLinesAreTheSameBytes)
{
    ASSERT_EQ (kAttackPointer.size, kReleasePointer.size);
    EXPECT_EQ (0, std::memcmp (kAttackPointer.data, kReleasePointer.data, (size_t) kAttackPointer.size));
}

// The editor turns the picture clockwise by 1 to 261 degrees; the unturned line must point at
// -131 degrees so that the sweep runs from about 7:40 to 4:20, symmetric about straight up.
TEST_F (ArtworkTest, PointerRestsTowardTheKnobMinimumNearTheRim)
{
    const auto img = decode (kAttackPointer);
    const float centre = (float) img.getWidth() * 0.5f;
    double sumX = 0, sumY = 0, sumA = 0;
    float nearest = 1.0e9f, farthest = 0.0f;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
        {
            const auto a = img.getPixelAt (x, y).getAlpha();
            if (a < 128)
                continue;
            const float dx = (float) x + 0.5f - centre, dy = (float) y + 0.5f - centre;
            sumX += a * dx;
            sumY += a * dy;
            sumA += a;
            const float r = std::hypot (dx, dy);
            nearest = juce::jmin (nearest, r);
            farthest = juce::jmax (farthest, r);
        }
    ASSERT_GT (sumA, 0.0);
    const double degrees = juce::radiansToDegrees (std::atan2 (sumX / sumA, -sumY / sumA));
    EXPECT_NEAR (-131.0, degrees, 3.0);
    EXPECT_GT (nearest, 0.3f * centre) << "the line should stay in the outer part of the knob";
    EXPECT_LT (farthest, centre);

    for (auto corner : { juce::Point<int> (0, 0), { 158, 0 }, { 0, 158 }, { 158, 158 }, { 79, 79 } })
        EXPECT_EQ (0, img.getPixelAt (corner.x, corner.y).getAlpha()) << corner.toString();
}

// --------------------------------------------------------------------------------- handle

// The editor centres the picture on the value's position: its bright centre line must be there.
TEST_F (ArtworkTest, HandleCentreLineMarksTheValue)
{
    const auto img = decode (kHandle);
    double rowSum = 0, weight = 0;
    int left = img.getWidth(), right = -1;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
        {
            const auto c = img.getPixelAt (x, y);
            if (c.getAlpha() > 200)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
            if (c.getAlpha() > 200 && luminance (c) > 200.0f)
            {
                rowSum += y + 0.5;
                weight += 1.0;
            }
        }
    ASSERT_GT (weight, 40.0);
    EXPECT_NEAR (img.getHeight() * 0.5, rowSum / weight, 1.0);
    EXPECT_NEAR (img.getWidth() * 0.5, (left + right + 1) * 0.5, 1.0) << "the cap is centred on the track";
}

// ----------------------------------------------------------------------------------- mask

// The mask, placed at (37, 37) in the editor, must cover exactly the light plate of the face.
TEST_F (ArtworkTest, GlowMaskOutlinesThePlateOfTheFace)
{
    const auto mask = decode (kMask);
    const int n = mask.getWidth();
    const float tolerance = 2.0f; // editor pixels
    int shapePixels = 0;

    auto shape = [&mask] (int x, int y) { return mask.getPixelAt (x, y).getAlpha() > 0; };

    // Scans a face row or column from one end for the first plate pixel, in editor pixels.
    auto plateEdge = [this] (float fixedEditor, bool row, bool fromStart) -> float
    {
        const int fixed = toFace (fixedEditor + 0.5f);
        for (int k = 0; k < face.getWidth(); ++k)
        {
            const int i = fromStart ? k : face.getWidth() - 1 - k;
            const auto c = row ? face.getPixelAt (i, fixed) : face.getPixelAt (fixed, i);
            if (isPlate (c))
                return fromStart ? (float) i / kFaceScale : (float) (i + 1) / kFaceScale;
        }
        return -1.0f;
    };

    for (int line = 0; line < n; ++line)
        for (bool row : { true, false })
        {
            int first = -1, last = -1;
            for (int i = 0; i < n; ++i)
                if (row ? shape (i, line) : shape (line, i))
                {
                    if (first < 0)
                        first = i;
                    last = i;
                    shapePixels += row ? 1 : 0;
                }
            // The outermost lines cut the rounded corners almost along their tangent, where half a
            // pixel of sampling moves the edge by several; the crossing lines check those edges.
            if (line < 2 || line >= n - 2)
                continue;
            const float fixed = (float) (line + kMaskOffset);
            if (first < 0)
            {
                // An empty line of the mask: no plate on the face there either, inside the mask's square.
                const float start = plateEdge (fixed, row, true);
                EXPECT_TRUE (start < 0 || start >= (float) (n + kMaskOffset) - tolerance)
                    << (row ? "row " : "column ") << line;
                continue;
            }
            EXPECT_NEAR ((float) (first + kMaskOffset), plateEdge (fixed, row, true), tolerance)
                << (row ? "row " : "column ") << line;
            EXPECT_NEAR ((float) (last + 1 + kMaskOffset), plateEdge (fixed, row, false), tolerance)
                << (row ? "row " : "column ") << line;
        }

    EXPECT_GT (shapePixels, n * n * 3 / 4);
    for (auto corner : { juce::Point<int> (0, 0), { n - 1, 0 }, { 0, n - 1 }, { n - 1, n - 1 } })
        EXPECT_EQ (0, mask.getPixelAt (corner.x, corner.y).getAlpha()) << "rounded corner " << corner.toString();
}

// --------------------------------------------------------------------------- face layout

TEST_F (ArtworkTest, ControlsSitWhereTheEditorDrawsThem)
{
    struct Probe
    {
        const char* what;
        float x, y;
        bool dark;
    };
    const Probe probes[] = {
        { "surround left", 15, 200, true },
        { "surround top", 200, 15, true },
        { "surround corner", 40, 40, true },
        { "plate", 60, 200, false },
        { "plate by the logo", 165, 60, false },
        { "attack knob centre", 200, 182, true },
        { "attack knob rim", 232, 182, true },
        { "beside attack knob", 250, 182, false },
        { "release knob centre", 200, 262, true },
        { "release knob rim", 168, 262, true },
        { "fader track top", 124, 169, true },
        { "fader track middle", 124, 231, true },
        { "fader track bottom", 124, 294, true },
        { "below the fader track", 124, 312, false },
        { "left of the fader track", 112, 231, false },
        { "left of the meter", 262, 228, false },
        { "right of the meter", 302, 228, false },
    };
    for (const auto& p : probes)
        EXPECT_EQ (p.dark, !isPlate (faceAt (face, p.x, p.y))) << p.what;

    // The meter's dots are drawn over a dark slot.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (isPlate (faceAt (face, 282.0f, 158.0f + 7.0f * (float) i + 2.0f))) << "meter dot " << i;
}

// Counts ink pixels in an editor rectangle and returns their bounds, in editor pixels.
struct InkCount
{
    int pixels = 0;
    juce::Rectangle<float> bounds;
};

InkCount inkIn (const juce::Image& face, juce::Rectangle<float> editorArea)
{
    InkCount result;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    for (int y = toFace (editorArea.getY()); y < toFace (editorArea.getBottom()); ++y)
        for (int x = toFace (editorArea.getX()); x < toFace (editorArea.getRight()); ++x)
            if (isInk (face.getPixelAt (x, y)))
            {
                ++result.pixels;
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x + 1);
                bottom = juce::jmax (bottom, y + 1);
            }
    if (result.pixels > 0)
        result.bounds = juce::Rectangle<float>::leftTopRightBottom ((float) left / kFaceScale,
                                                                    (float) top / kFaceScale,
                                                                    (float) right / kFaceScale,
                                                                    (float) bottom / kFaceScale);
    return result;
}

// The editor opens the maker's page for clicks in (180, 31, 40, 65): the logo must lie inside.
TEST_F (ArtworkTest, LogoFillsOnlyItsClickZone)
{
    const auto ink = inkIn (face, { 140.0f, 40.0f, 120.0f, 80.0f });
    ASSERT_GT (ink.pixels, 1500);
    const juce::Rectangle<float> zone (180.0f, 31.0f, 40.0f, 65.0f);
    EXPECT_TRUE (zone.expanded (0.5f).contains (ink.bounds)) << ink.bounds.toString();
    EXPECT_GT (ink.bounds.getHeight(), 35.0f) << "the logo should use its zone";
}

// Labels are text: without a usable font they would silently be missing.
TEST_F (ArtworkTest, LabelsAreDrawnByTheirControls)
{
    struct Label
    {
        const char* text;
        juce::Rectangle<float> area;
    };
    const Label labels[] = {
        { "THRESHOLD", { 90, 127, 68, 12 } }, { "ATTACK", { 168, 127, 64, 12 } },    { "GR", { 270, 127, 24, 12 } },
        { "RELEASE", { 168, 302, 64, 12 } },  { "QUILLMAR", { 120, 318, 160, 20 } },
    };
    for (const auto& l : labels)
    {
        const auto ink = inkIn (face, l.area);
        EXPECT_GT (ink.pixels, 60) << l.text;
        EXPECT_NEAR (l.area.getCentreX(), ink.bounds.getCentreX(), 3.0f) << l.text;
    }
}
} // namespace
