// Draws the five pictures of the editor and writes them as PNG files.
//
//   quillmar_artwork <output directory>
//
// Everything is laid out in editor pixels (the window is 400 x 400); the face is rendered at
// 826 x 826 through a scale transform, the glow mask at editor scale. The plate outline comes
// from one function so the face and the mask cannot drift apart.
//
// The output is the same on every run; JUCE 7 and 8 rasterise a little differently, and the
// committed pictures come from the default build (Debian's JUCE 7):
//   cmake --build build --target quillmar_artwork
//   build/resources/generator/quillmar_artwork_artefacts/Release/quillmar_artwork resources

#include "processor/JuceCompat.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
// The face's width and height in its own pixels. Grain is laid down at this resolution, one noise
// value per face pixel, while the drawing functions work in the 400-wide editor space.
constexpr int kFaceSize = 826;
constexpr float kEditorSize = 400.0f;
// 826 / 400 = 2.065 face pixels to one editor pixel. As this isn't a whole number, lines on whole
// editor coordinates mostly fall between face pixels and come out antialiased.
constexpr float kFaceScale = (float) kFaceSize / kEditorSize;

// The plate on the face; the glow goes around it.
const juce::Rectangle<float> kPlate{ 37.0f, 37.0f, 326.0f, 326.0f };
constexpr float kPlateCorner = 26.0f;
// Equals kPlate's width and height but is written as a separate number, so the two must change
// together. A larger plate would otherwise be cut off at the mask's right and bottom edges, and a
// smaller one would leave an empty strip there.
constexpr int kMaskSize = 326;

// Controls, in editor pixels.
const juce::Point<float> kAttackCentre{ 200.0f, 182.0f };
// The centres are 80 px apart and each skirt has a radius of 35.5, which leaves a 9 px gap, from y
// = 217.5 to 226.5. The top scale dot of this knob sits in that gap at 262 - 40 = 222, so moving
// the knobs closer or enlarging the skirt soon makes them collide.
const juce::Point<float> kReleaseCentre{ 200.0f, 262.0f };
constexpr float kKnobSkirtRadius = 35.5f;
constexpr float kKnobCapRadius = 30.0f;
constexpr float kTrackX = 124.0f;
// These two ends fix the fader's scale: 125 px for 70 dB, about 1.79 px per dB. The ticks are
// computed from them, so a moving handle lines up with the printed numbers only if it travels over
// the same span.
constexpr float kTrackTop = 169.0f;    // -10 dB
constexpr float kTrackBottom = 294.0f; // -80 dB
constexpr float kMeterX = 282.0f;
constexpr float kMeterTop = 158.0f;
// Distance from the top of one dot to the top of the next. With dots 4 px high it leaves 3 px
// between them, and dot i covers y = 158 + 7i to 162 + 7i.
constexpr float kMeterPitch = 7.0f;
constexpr float kMeterDot = 4.0f;
constexpr int kMeterDots = 20;
const juce::Rectangle<float> kLogoZone{ 180.0f, 31.0f, 40.0f, 65.0f };

// The pointer sweeps 260 degrees and is turned by 1 degree at the minimum: starting the
// unturned line at -131 degrees centres the sweep on straight up.
constexpr float kPointerRestDegrees = -131.0f;

// Palette: warm cream plate, espresso surround, chocolate controls.
const juce::Colour kSurroundCentre{ 0xFF35261B };
const juce::Colour kSurroundEdge{ 0xFF100B08 };
const juce::Colour kPlateTop{ 0xFFF2E8D6 };
const juce::Colour kPlateBottom{ 0xFFDCCAAC };
const juce::Colour kInk{ 0xFF4A3626 };
const juce::Colour kInkSoft{ 0xFF86705A };
const juce::Colour kCream{ 0xFFF6ECDA };
const juce::Colour kSlot{ 0xFF1D140F };
const juce::Colour kSocket{ 0xFF2F231A };

// Builds a fresh path in editor coordinates on each call. The plate fill, the grain's coverage and
// the glow mask all take it from here and apply their own transform, so a change to kPlate or
// kPlateCorner reaches all three.
juce::Path platePath()
{
    juce::Path p;
    p.addRoundedRectangle (kPlate, kPlateCorner);
    return p;
}

// The ellipse is given by its bounding box, so the centre is moved back by the radius: centre 56
// and radius 4.6 give a box from 51.4 with a side of 9.2.
juce::Path circle (juce::Point<float> c, float r)
{
    juce::Path p;
    p.addEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    return p;
}

// Direction for an angle in degrees clockwise from straight up.
juce::Point<float> direction (float degrees)
{
    // The cosine is negated because y grows downwards in a picture: 0 degrees gives (0, -1), which
    // is up, and 90 gives (1, 0), which is right. The result has length 1, so callers multiply it
    // by a radius.
    const auto a = juce::degreesToRadians (degrees);
    return { std::sin (a), -std::cos (a) };
}

// The image starts fully transparent, which the coverage, mask, pointer and handle pictures rely
// on for their empty areas. Asking for the software type keeps the drawing in JUCE's own renderer
// rather than a platform's native one, and gives direct access to the pixels.
juce::Image blankImage (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

// The kerning factor is extra space between letters as a fraction of the font height: 0.14 at
// height 7.6 adds about 1.06 px per letter. Because it is relative, a label that drawFittedLabel
// shrinks keeps its proportions.
juce::Font makeFont (const juce::String& family, float height, bool bold, float kerning)
{
    auto f = quillmar::compat::plainFont (height);
    f.setTypefaceName (family);
    f.setBold (bold);
    return f.withExtraKerningFactor (kerning);
}

// Text must never silently vanish (no fonts installed): measure that it really draws.
bool fontDraws (const juce::String& family, bool bold)
{
    const auto font = makeFont (family, 40.0f, bold, 0.0f);
    // JUCE answers a request for a family that isn't installed with another typeface instead of an
    // error, so the name of the typeface it really found is checked as well as the ink.
    if (!font.getTypefacePtr()->getName().startsWith ("DejaVu"))
        return false; // a stand-in font would change the look

    auto img = blankImage (240, 60);
    {
        // The context lives in its own scope so that it is finished before the pixels are counted.
        juce::Graphics g (img);
        g.setColour (juce::Colours::black);
        g.setFont (font);
        g.drawText ("QUILLMAR", img.getBounds(), juce::Justification::centred, false);
    }
    int inked = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getAlpha() > 128)
                ++inked;
    // Counts pixels that are more than half opaque. The threshold asks for a real amount of ink,
    // so a few stray antialiased pixels do not pass as text.
    return inked > 500;
}

// Text centred in a box, shrunk until it fits the box's width.
void drawFittedLabel (
    juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Font font, juce::Colour colour)
{
    // Each step takes 3 % off, so 7.6 becomes about 7.37 and then 7.15. The 3 px floor ends the
    // loop even for a box with no width; text that reaches the floor may still be wider than its
    // box. The font is a by-value copy, so the caller's font keeps its height.
    while (quillmar::compat::stringWidth (font, text) > box.getWidth() && font.getHeight() > 3.0f)
        font = font.withHeight (font.getHeight() * 0.97f);
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, box, juce::Justification::centred, false);
}

// An engraved label: a faint light copy a little below, the ink on top.
void drawEngravedLabel (juce::Graphics& g,
                        const juce::String& text,
                        juce::Rectangle<float> box,
                        const juce::Font& font,
                        juce::Colour colour)
{
    // The light copy has to come first, or it would cover the ink. Both calls get the same text,
    // font and box width, so they shrink to the same height and the copies stay aligned. The 0.45
    // px shift is a little under one pixel on the face.
    drawFittedLabel (g, text, box.translated (0.0f, 0.45f), font, juce::Colours::white.withAlpha (0.55f));
    drawFittedLabel (g, text, box, font, colour);
}

juce::Font labelFont() { return makeFont ("DejaVu Sans", 7.6f, true, 0.14f); }
juce::Font scaleFont() { return makeFont ("DejaVu Sans", 6.6f, false, 0.02f); }

// Fine grain so the large surfaces do not look flat; a fixed seed keeps the output stable.
void addGrain (juce::Image& img, const juce::Image& coverage, int amount, juce::int64 seed)
{
    // The sequence depends only on the seed and on the image's size, as exactly one number is
    // drawn per pixel in row order. Reordering the loops or drawing further numbers would change
    // the whole pattern and so the picture.
    juce::Random random (seed);
    juce::Image::BitmapData pixels (img, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
        {
            // Gives a whole number from -amount to +amount: with amount 2, nextInt (5) yields 0 to
            // 4 and the noise is -2 to 2. It is drawn before the coverage test on purpose, so that
            // skipped pixels use up their number too and a changed outline doesn't shift the grain
            // elsewhere.
            const int noise = random.nextInt (2 * amount + 1) - amount;
            // An invalid coverage image means grain everywhere. Otherwise only fully covered
            // pixels take part, which leaves the antialiased rim of the shape alone. The coverage
            // image must have the same size as the picture, because both are read at the same x
            // and y.
            if (coverage.isValid() && coverage.getPixelAt (x, y).getAlpha() < 255)
                continue;
            const auto c = pixels.getPixelColour (x, y);
            // One noise value goes to red, green and blue alike, so the grain changes brightness
            // rather than hue. The clamp matters in light and dark areas: 254 + 3 stops at 255
            // instead of wrapping round to 1.
            auto shift = [noise] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) v + noise); };
            pixels.setPixelColour (
                x,
                y,
                juce::Colour (shift (c.getRed()), shift (c.getGreen()), shift (c.getBlue()), c.getAlpha()));
        }
}

// ------------------------------------------------------------------------------------------ face

void drawSurround (juce::Graphics& g)
{
    // A radial gradient of radius 280 about the window's centre. The corners lie about 282.8 px
    // away, so the edge colour is reached just before them. The fill covers the whole window and
    // makes the face opaque, which the later layers build on.
    juce::ColourGradient glow (kSurroundCentre, 200.0f, 200.0f, kSurroundEdge, 200.0f, 480.0f, true);
    g.setGradientFill (glow);
    g.fillRect (0.0f, 0.0f, kEditorSize, kEditorSize);
}

void drawPlate (juce::Graphics& g)
{
    const auto plate = platePath();

    // The shadow is painted for the whole shape, including the part beneath it, so it must come
    // before the fill that hides its inside.
    juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 16, { 0, 5 }).drawForPath (g, plate);

    g.setGradientFill (
        juce::ColourGradient (kPlateTop, 0.0f, kPlate.getY(), kPlateBottom, 0.0f, kPlate.getBottom(), false));
    g.fillPath (plate);

    // Soft light from the upper left.
    juce::ColourGradient light (juce::Colours::white.withAlpha (0.28f),
                                110.0f,
                                80.0f,
                                juce::Colours::white.withAlpha (0.0f),
                                110.0f,
                                330.0f,
                                true);
    // Laid over the base colour as a second fill of the same path: white at 28 % around (110, 80),
    // fading to nothing 250 px away.
    g.setGradientFill (light);
    g.fillPath (plate);
}

void drawPlateDetails (juce::Graphics& g)
{
    // Bevel: a bright upper rim and a darker lower one, just inside the edge.
    {
        juce::Path rim;
        // The 1.2 px stroke is centred on its path, so the path is moved in by half of that. The
        // rim then runs from the plate's edge to 1.2 px inside and doesn't spill over the outline
        // that the glow mask follows. Taking the same 0.6 off the corner radius keeps the curves
        // parallel.
        rim.addRoundedRectangle (kPlate.reduced (0.6f), kPlateCorner - 0.6f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.85f),
                                                 0.0f,
                                                 kPlate.getY(),
                                                 juce::Colour (0xFF9C866B).withAlpha (0.6f),
                                                 0.0f,
                                                 kPlate.getBottom(),
                                                 false));
        g.strokePath (rim, juce::PathStrokeType (1.2f));
    }

    // An engraved border line.
    {
        const auto r = kPlate.reduced (6.5f);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        // The light line goes down 0.6 px lower and before the dark one, which makes the border
        // look cut into the plate.
        g.drawRoundedRectangle (r.translated (0.0f, 0.6f), kPlateCorner - 6.0f, 0.7f);
        g.setColour (kInk.withAlpha (0.22f));
        g.drawRoundedRectangle (r, kPlateCorner - 6.0f, 0.7f);
    }

    // Four screws in the corners.
    const float inset = 19.0f;
    const juce::Point<float> screws[] = { { kPlate.getX() + inset, kPlate.getY() + inset },
                                          { kPlate.getRight() - inset, kPlate.getY() + inset },
                                          { kPlate.getX() + inset, kPlate.getBottom() - inset },
                                          { kPlate.getRight() - inset, kPlate.getBottom() - inset } };
    // Each screw's slot is turned 47 degrees further than the last, giving 20, 67, 114 and 161, so
    // that the four don't look stamped from one picture. The fixed steps also keep the output
    // repeatable.
    float slotAngle = 20.0f;
    for (auto c : screws)
    {
        juce::DropShadow (juce::Colours::black.withAlpha (0.35f), 3, { 0, 1 }).drawForPath (g, circle (c, 4.6f));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFE4D6BF),
                                                 c.x - 3.0f,
                                                 c.y - 4.0f,
                                                 juce::Colour (0xFF8B7459),
                                                 c.x + 3.0f,
                                                 c.y + 4.0f,
                                                 false));
        g.fillPath (circle (c, 4.6f));
        g.setColour (kInk.withAlpha (0.5f));
        g.strokePath (circle (c, 4.6f), juce::PathStrokeType (0.5f));
        const auto d = direction (slotAngle);
        g.setColour (juce::Colour (0xFF4E3B2B));
        // The unit vector is scaled by 3.3 both ways from the centre, so the slot is 6.6 px long
        // and ends inside the screw's radius of 4.6.
        g.drawLine (juce::Line<float> (c - d * 3.3f, c + d * 3.3f), 1.1f);
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.drawLine (juce::Line<float> (c - d * 3.3f + juce::Point<float> (0.0f, 0.7f),
                                       c + d * 3.3f + juce::Point<float> (0.0f, 0.7f)),
                    0.5f);
        slotAngle += 47.0f;
    }
}

// A recessed slot: dark floor, shadowed upper edge, a light lip below.
void drawRecess (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    juce::Path outline;
    outline.addRoundedRectangle (r, corner);

    g.setColour (juce::Colours::white.withAlpha (0.6f));
    // Drawn before the floor, which then hides the inner part of this stroke. Because of the
    // downward shift, what remains visible is mainly a light edge below the slot.
    g.strokePath (outline, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, 0.7f));

    g.setColour (kSlot);
    g.fillPath (outline);

    // The clip confines the shading to the slot and must be undone afterwards: without the
    // matching restoreState, the final outline and everything the caller draws next would be cut
    // to this shape.
    g.saveState();
    g.reduceClipRegion (outline);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f),
                                             0.0f,
                                             r.getY(),
                                             juce::Colours::transparentBlack,
                                             0.0f,
                                             r.getY() + 6.0f,
                                             false));
    g.fillRect (r);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The shift makes the inner shadow uneven. On the top edge the 1.6 px stroke reaches 1.4 px
    // into the slot; on the bottom edge only 0.2 px of it lies inside and the clip removes the
    // rest.
    g.strokePath (outline, juce::PathStrokeType (1.6f), juce::AffineTransform::translation (0.0f, 0.6f));
    g.restoreState();

    g.setColour (kInk.withAlpha (0.55f));
    g.strokePath (outline, juce::PathStrokeType (0.6f));
}

void drawThresholdFader (juce::Graphics& g)
{
    drawEngravedLabel (g, "THRESHOLD", { kTrackX - 32.0f, 128.0f, 64.0f, 10.0f }, labelFont(), kInk);

    // The slot runs 9 px past each end of the scale, from y = 160 to 303, so the -10 and -80
    // positions lie on the straight part of the track and not in its rounded ends.
    drawRecess (g, { kTrackX - 3.0f, kTrackTop - 9.0f, 6.0f, (kTrackBottom - kTrackTop) + 18.0f }, 3.0f);

    // Scale: a tick every 5 dB on both sides, numbers every 10 dB on the left.
    const float perDb = (kTrackBottom - kTrackTop) / 70.0f;
    for (int db = -10; db >= -80; db -= 5)
    {
        // Counts up from the bottom end: -80 gives 294, -10 gives 169 and -45 gives 294 - 35 *
        // 1.786 = 231.5. The 70 in perDb and the 80 here belong to the scale's range and must
        // change with it.
        const float y = kTrackBottom - (float) (db + 80) * perDb;
        // The remainder of a negative number is zero or negative in C++, so the test against 0
        // works: -15 % 10 is -5, a minor tick, and -20 % 10 is 0, a major one.
        const bool major = db % 10 == 0;
        const float len = major ? 6.0f : 3.5f;
        g.setColour (kInk.withAlpha (major ? 0.75f : 0.45f));
        // Ticks start 25 px from the track's middle and grow outwards. The handle picture is 87 px
        // wide and shown at half size, 21.75 px to each side, so it doesn't cover them.
        g.drawLine (kTrackX - 25.0f - len, y, kTrackX - 25.0f, y, 0.8f);
        g.drawLine (kTrackX + 25.0f, y, kTrackX + 25.0f + len, y, 0.8f);
        if (major)
            drawFittedLabel (g, juce::String (db), { kTrackX - 56.0f, y - 4.0f, 22.0f, 8.0f }, scaleFont(), kInkSoft);
    }
}

void drawKnob (juce::Graphics& g, juce::Point<float> c)
{
    // Scale dots along the 260-degree sweep.
    for (int k = 0; k <= 10; ++k)
    {
        // Eleven dots, 26 degrees apart, from -130 over 0 at the top to +130, which leaves the gap
        // at the bottom. These are the pointer's end positions, so the sweep and the dots have to
        // be changed together. The radius of 40 puts them 4.5 px outside the skirt.
        const auto p = c + direction (-130.0f + 26.0f * (float) k) * 40.0f;
        const bool major = k == 0 || k == 5 || k == 10;
        const float r = major ? 1.25f : 0.85f;
        g.setColour (kInk.withAlpha (major ? 0.8f : 0.5f));
        g.fillEllipse (p.x - r, p.y - r, 2.0f * r, 2.0f * r);
    }

    // The knob is built from the bottom up: skirt, grip lines, then the cap with its own shadow
    // falling on the grip. Each layer covers part of the one before, so the order can't be changed
    // freely.
    const auto skirt = circle (c, kKnobSkirtRadius);
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 8, { 0, 3 }).drawForPath (g, skirt);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF523E2F),
                                             c.x,
                                             c.y - kKnobSkirtRadius,
                                             juce::Colour (0xFF1A120D),
                                             c.x,
                                             c.y + kKnobSkirtRadius,
                                             false));
    g.fillPath (skirt);

    // Knurled grip around the skirt.
    for (int k = 0; k < 72; ++k)
    {
        // 72 lines at 5 degrees make a full turn. Each runs from radius 31 to 34.9, which is
        // between the cap's edge and the skirt's.
        const auto d = direction ((float) k * 5.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawLine (juce::Line<float> (c + d * (kKnobCapRadius + 1.0f), c + d * (kKnobSkirtRadius - 0.6f)), 0.55f);
    }
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.strokePath (circle (c, kKnobSkirtRadius - 0.4f), juce::PathStrokeType (0.8f));

    // The cap, lit from the upper left.
    const auto cap = circle (c, kKnobCapRadius);
    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 4, { 0, 1 }).drawForPath (g, cap);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF5E4737),
                                             c.x - 16.0f,
                                             c.y - 22.0f,
                                             juce::Colour (0xFF22180F),
                                             c.x + 16.0f,
                                             c.y + 24.0f,
                                             false));
    g.fillPath (cap);
    // The second point of a radial gradient sets only its radius, here 24 px, so this is a round
    // highlight centred up and to the left of the knob's middle.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f),
                                             c.x - 9.0f,
                                             c.y - 13.0f,
                                             juce::Colours::white.withAlpha (0.0f),
                                             c.x - 9.0f + 24.0f,
                                             c.y - 13.0f,
                                             true));
    g.fillPath (cap);
    // The white fades out 4 px below the centre, so only the upper part of the rim catches light.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.3f),
                                             c.x,
                                             c.y - kKnobCapRadius,
                                             juce::Colours::white.withAlpha (0.0f),
                                             c.x,
                                             c.y + 4.0f,
                                             false));
    g.strokePath (circle (c, kKnobCapRadius - 0.5f), juce::PathStrokeType (0.9f));
}

void drawKnobs (juce::Graphics& g)
{
    drawEngravedLabel (g, "ATTACK", { kAttackCentre.x - 30.0f, 128.0f, 60.0f, 10.0f }, labelFont(), kInk);
    drawEngravedLabel (g, "RELEASE", { kReleaseCentre.x - 30.0f, 303.0f, 60.0f, 10.0f }, labelFont(), kInk);
    drawKnob (g, kAttackCentre);
    drawKnob (g, kReleaseCentre);
}

void drawMeterSlot (juce::Graphics& g)
{
    drawEngravedLabel (g, "GR", { kMeterX - 15.0f, 128.0f, 30.0f, 10.0f }, labelFont(), kInk);

    // Lower edge of the last dot: 158 + 7 * 19 + 4 = 295. There is one pitch fewer than there are
    // dots. The recess then adds 6 px above the first dot and below the last.
    const float bottom = kMeterTop + kMeterPitch * (float) (kMeterDots - 1) + kMeterDot;
    drawRecess (g, { kMeterX - 12.0f, kMeterTop - 6.0f, 24.0f, bottom - kMeterTop + 12.0f }, 7.0f);

    // Unlit sockets under the meter's dots.
    for (int i = 0; i < kMeterDots; ++i)
    {
        // The dots are placed by their top edge, so half a dot is added to get the centre. A
        // socket is 5.4 px wide against a 4 px dot and shows as a thin ring around a dot drawn on
        // it.
        const float cy = kMeterTop + kMeterPitch * (float) i + kMeterDot * 0.5f;
        g.setColour (kSocket);
        g.fillEllipse (kMeterX - 2.7f, cy - 2.7f, 5.4f, 5.4f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawEllipse (kMeterX - 2.7f, cy - 2.7f, 5.4f, 5.4f, 0.5f);
    }

    // Decibels of reduction, one dot each.
    for (int db : { 0, 10, 20 })
    {
        // The marks for 0 and 10 point at the middle of dots 0 and 10, at y = 160 and 230. Dot 20
        // doesn't exist, as the indices end at 19, and the formula would give 300; the mark for 20
        // goes to the end of the column at 295 instead.
        const float y = db == 20 ? bottom : kMeterTop + kMeterPitch * (float) db + kMeterDot * 0.5f;
        g.setColour (kInk.withAlpha (0.6f));
        g.drawLine (kMeterX + 14.0f, y, kMeterX + 18.0f, y, 0.8f);
        drawFittedLabel (g, juce::String (db), { kMeterX + 20.0f, y - 4.0f, 14.0f, 8.0f }, scaleFont(), kInkSoft);
    }
}

void drawLogo (juce::Graphics& g)
{
    // Emblem: a little umbrella in a roundel.
    const juce::Point<float> c{ kLogoZone.getCentreX(), 61.0f };
    const float r = 13.0f;
    juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 3, { 0, 1 }).drawForPath (g, circle (c, r));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF5C4533),
                                             c.x - 6.0f,
                                             c.y - r,
                                             juce::Colour (0xFF2E2119),
                                             c.x + 6.0f,
                                             c.y + r,
                                             false));
    g.fillPath (circle (c, r));
    g.setColour (kCream.withAlpha (0.85f));
    g.strokePath (circle (c, r - 1.8f), juce::PathStrokeType (0.7f));

    const juce::Point<float> top{ c.x, c.y - 1.0f };
    const float span = 7.5f;
    juce::Path canopy;
    // The path goes from the left end over the dome to the right end, and the hem then brings it
    // back to the left, so that it closes into one shape to fill.
    canopy.startNewSubPath (top.x - span, top.y);
    canopy.quadraticTo (top.x - span, top.y - span * 0.95f, top.x, top.y - span * 0.95f);
    canopy.quadraticTo (top.x + span, top.y - span * 0.95f, top.x + span, top.y);
    // Scalloped hem.
    const int scallops = 3;
    for (int k = scallops - 1; k >= 0; --k)
    {
        // x0 is where the path already stands and x1 is the end of this arc. With a span of 7.5
        // around x = 200 the hem goes 207.5, 202.5, 197.5, 192.5, which is why k counts down.
        const float x0 = top.x - span + 2.0f * span * (float) (k + 1) / (float) scallops;
        const float x1 = top.x - span + 2.0f * span * (float) k / (float) scallops;
        canopy.quadraticTo ((x0 + x1) * 0.5f, top.y - 1.8f, x1, top.y);
    }
    canopy.closeSubPath();
    g.setColour (kCream);
    g.fillPath (canopy);

    juce::Path handle;
    // Starts 1 px above the hem's base line. The middle scallop rises by 0.9 px, half the height
    // of its control point, so a stick starting at the base line would leave a visible gap under
    // the canopy.
    handle.startNewSubPath (top.x, top.y - 1.0f);
    handle.lineTo (top.x, top.y + 6.0f);
    handle.quadraticTo (top.x, top.y + 8.2f, top.x - 1.8f, top.y + 8.2f);
    handle.quadraticTo (top.x - 3.4f, top.y + 8.2f, top.x - 3.4f, top.y + 6.6f);
    g.strokePath (handle, juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto zone = kLogoZone.reduced (1.5f, 0.0f);
    drawEngravedLabel (g,
                       "BRELLIX",
                       { zone.getX(), 76.5f, zone.getWidth(), 9.0f },
                       makeFont ("DejaVu Sans", 8.0f, true, 0.06f),
                       kInk);
    drawFittedLabel (g,
                     "AUDIO",
                     { zone.getX(), 85.5f, zone.getWidth(), 7.0f },
                     makeFont ("DejaVu Sans", 6.4f, false, 0.45f),
                     kInkSoft);
}

void drawProductName (juce::Graphics& g)
{
    const auto font = makeFont ("DejaVu Serif", 14.0f, true, 0.28f);
    const juce::String name ("QUILLMAR");
    const juce::Rectangle<float> box{ 100.0f, 320.0f, 200.0f, 16.0f };
    drawEngravedLabel (g, name, box, font, kInk);

    // Half the measured width of the name at its full font height, taken from the same font that
    // the label is given. The rules beside the name begin 8 px beyond it, so they follow if the
    // font or its kerning changes.
    const float half = quillmar::compat::stringWidth (font, name) * 0.5f;
    const float y = box.getCentreY() + 0.5f;
    for (float sign : { -1.0f, 1.0f })
    {
        // With a half width of 60, for example, the right rule goes from 268 to 312 and the left
        // one from 132 to 88. The ink is strongest next to the name and fades to nothing at the
        // outer end.
        const float inner = 200.0f + sign * (half + 8.0f);
        const float outer = 200.0f + sign * 112.0f;
        g.setGradientFill (
            juce::ColourGradient (kInk.withAlpha (0.55f), inner, y, kInk.withAlpha (0.0f), outer, y, false));
        // On the left the inner end has the larger x, so the ends are sorted to keep the
        // rectangle's width positive.
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (juce::jmin (inner, outer),
                                                                y - 0.35f,
                                                                juce::jmax (inner, outer),
                                                                y + 0.35f));
    }

    drawFittedLabel (g,
                     "NOISE GATE",
                     { 140.0f, 337.0f, 120.0f, 7.0f },
                     makeFont ("DejaVu Sans", 6.4f, false, 0.5f),
                     kInkSoft);
}

juce::Image renderFace()
{
    auto face = blankImage (kFaceSize, kFaceSize);
    const auto toFace = juce::AffineTransform::scale (kFaceScale);

    {
        juce::Graphics g (face);
        g.addTransform (toFace);
        drawSurround (g);
    }
    // Grain works on the picture's own pixels and goes in between two drawing passes: after the
    // surround, before the plate and its shadow. Each pass has its own context, which starts
    // without a transform, so the scale is added anew every time.
    addGrain (face, {}, 2, 0x5107);

    {
        juce::Graphics g (face);
        g.addTransform (toFace);
        drawPlate (g);
    }
    {
        // Grain only where the plate fully covers the picture.
        auto coverage = blankImage (kFaceSize, kFaceSize);
        juce::Graphics g (coverage);
        g.addTransform (toFace);
        g.setColour (juce::Colours::white);
        g.fillPath (platePath());
        // The plate gets a stronger grain with its own seed, so its pattern doesn't repeat the
        // surround's. It is applied before the details are drawn, which keeps lettering, ticks and
        // knobs free of noise.
        addGrain (face, coverage, 3, 0x9a1e);
    }

    {
        juce::Graphics g (face);
        g.addTransform (toFace);
        drawPlateDetails (g);
        drawLogo (g);
        drawThresholdFader (g);
        drawKnobs (g);
        drawMeterSlot (g);
        drawProductName (g);
    }
    return face;
}

// ------------------------------------------------------------------------------- other pictures

juce::Image renderGlowMask()
{
    auto mask = blankImage (kMaskSize, kMaskSize);
    juce::Graphics g (mask);
    g.setColour (juce::Colours::white);
    // Only moved, not scaled: the plate's corner at (37, 37) goes to (0, 0), and one mask pixel is
    // one editor pixel. Outside the rounded corners the mask stays transparent.
    g.fillPath (platePath(), juce::AffineTransform::translation (-kPlate.getX(), -kPlate.getY()));
    return mask;
}

juce::Image renderPointer()
{
    // Drawn at twice the size it is shown at: the line runs from 17 to 29 editor pixels out.
    auto img = blankImage (159, 159);
    juce::Graphics g (img);
    // The exact middle of the 159 px square, so that turning the picture about its centre turns
    // the line about the knob's. The widest stroke reaches 57 + 4.25 = 61.25 px from there, less
    // than 79.5, so no angle cuts it off.
    const juce::Point<float> c{ 79.5f, 79.5f };
    const auto d = direction (kPointerRestDegrees);
    // At rest the line points to the lower left and ends near (36.5, 116.9). The radii of 35 and
    // 57 are halved on screen to 17.5 and 28.5, within the cap's 30; the rounded stroke ends add a
    // little to both.
    const juce::Line<float> line (c + d * 35.0f, c + d * 57.0f);

    juce::Path p;
    p.startNewSubPath (line.getStart());
    p.lineTo (line.getEnd());

    // Three strokes of one path, from wide to narrow: a dark halo, the cream line and a bright
    // core. Any other order would bury the narrower ones.
    g.setColour (juce::Colour (0xFF0E0906).withAlpha (0.45f));
    g.strokePath (p, juce::PathStrokeType (8.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (kCream);
    g.strokePath (p, juce::PathStrokeType (4.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.strokePath (p, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return img;
}

juce::Image renderThresholdHandle()
{
    // A fader cap, drawn at twice the size it is shown at; its centre line marks the value.
    auto img = blankImage (87, 79);
    juce::Graphics g (img);
    // The body leaves a margin for the shadow and is centred in the picture: 5 + 77 / 2 = 43.5 and
    // 6 + 67 / 2 = 39.5, half of 87 and 79. The value line therefore lies at the picture's middle,
    // and an off-centre body would make the handle point beside its value.
    const juce::Rectangle<float> body{ 5.0f, 6.0f, 77.0f, 67.0f };
    const float corner = 9.0f;
    const float cy = body.getCentreY();

    juce::Path outline;
    outline.addRoundedRectangle (body, corner);
    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 5, { 0, 3 }).drawForPath (g, outline);

    juce::ColourGradient
        fill (juce::Colour (0xFF6E5441), 0.0f, body.getY(), juce::Colour (0xFF241912), 0.0f, body.getBottom(), false);
    // Two close stops around the middle turn the shade from dark to lighter within about 4 px,
    // which suggests a crease where the value line sits.
    fill.addColour (0.47, juce::Colour (0xFF3A2A1F));
    fill.addColour (0.53, juce::Colour (0xFF4A382A));
    g.setGradientFill (fill);
    g.fillPath (outline);

    // Grip ridges above and below the centre line.
    for (float offset : { 10.0f, 16.0f, 22.0f, 28.0f })
        for (float sign : { -1.0f, 1.0f })
        {
            // The offsets are mirrored about the centre line. The farthest, 28, stays inside the
            // body's half height of 33.5, and the nearest, 10, keeps clear of the dark band, which
            // reaches 3.2 px either way.
            const float y = cy + sign * offset;
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.fillRect (body.getX() + 6.0f, y - 1.0f, body.getWidth() - 12.0f, 1.2f);
            g.setColour (juce::Colours::white.withAlpha (0.16f));
            g.fillRect (body.getX() + 6.0f, y + 0.2f, body.getWidth() - 12.0f, 1.0f);
        }

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (body.getX() + 1.0f, cy - 3.2f, body.getWidth() - 2.0f, 6.4f);
    g.setColour (kCream);
    g.fillRoundedRectangle (body.getX() + 2.0f, cy - 2.2f, body.getWidth() - 4.0f, 4.4f, 1.5f);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f),
                                             0.0f,
                                             body.getY(),
                                             juce::Colours::white.withAlpha (0.0f),
                                             0.0f,
                                             body.getBottom(),
                                             false));
    juce::Path rim;
    rim.addRoundedRectangle (body.reduced (0.8f), corner - 0.8f);
    g.strokePath (rim, juce::PathStrokeType (1.4f));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
    return img;
}

bool writePng (const juce::Image& img, const juce::File& file)
{
    // juce::FileOutputStream opens an existing file at its end, so without this a second run would
    // append the new picture after the old one and readers would still see the old.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // The stream is tested first, so nothing is encoded when the file could not be opened.
    const bool ok = out.openedOk() && png.writeImageToStream (img, out);
    out.flush();
    if (!ok)
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
    return ok;
}
} // namespace

// Returns 2 for a wrong number of arguments, 1 when a font, the directory or a picture fails, and
// 0 otherwise. The fonts are checked before anything is written, so a missing font leaves existing
// pictures untouched.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: quillmar_artwork <output directory>\n";
        return 2;
    }

    // Must exist before the first font is used and outlive the images. As it is declared first in
    // main, it is destroyed after them.
    juce::ScopedJuceInitialiser_GUI juce;

    for (auto [family, bold] :
         { std::pair{ "DejaVu Sans", false }, std::pair{ "DejaVu Sans", true }, std::pair{ "DejaVu Serif", true } })
        if (!fontDraws (family, bold))
        {
            std::cerr << "the font " << family << (bold ? " Bold" : "")
                      << " draws nothing (install fonts-dejavu-core)\n";
            return 1;
        }

    // A relative argument is resolved against the working directory, while getChildFile returns an
    // absolute one as it is. An output directory that already exists counts as success below.
    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (!dir.createDirectory())
    {
        std::cerr << "cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }

    // Rendered once and written under two names, so the attack and release pointers are identical.
    const auto pointer = renderPointer();
    // The chain stops at the first picture that fails: later ones are neither written nor
    // replaced, and those already written stay.
    const bool ok = writePng (renderFace(), dir.getChildFile ("QUILLMAR_face.png")) &&
                    writePng (renderGlowMask(), dir.getChildFile ("QUILLMAR_glow_mask.png")) &&
                    writePng (pointer, dir.getChildFile ("knob_line_quillmar_attack.png")) &&
                    writePng (pointer, dir.getChildFile ("knob_line_quillmar_release.png")) &&
                    writePng (renderThresholdHandle(), dir.getChildFile ("thresh_slider_handle_quillmar.png"));
    return ok ? 0 : 1;
}
