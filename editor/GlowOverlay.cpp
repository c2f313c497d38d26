/*
 * Animates a halo in two halves, stepping and painting. The setters only store state; advance()
 * moves the phases, eases the two intensities and requests repaints where the resulting look
 * differs from the last one. paint() first rebuilds the distance mask and tile grid if they are
 * stale, then fills the ambient glow into glowImage, blends the pointer glow over it, scales the
 * alpha by the mask and draws the picture. prepareGradients() has to run before currentLook() or
 * the region form of renderGlow(), because both read the gradients it sets. distanceMaskValid,
 * coverValid and wholeAreaChanged carry the news of a changed mask or size from the setters to
 * these two halves.
 */
#include "editor/GlowOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// At this intensity the strongest stop has an alpha of about 0.26 out of 255, which is stored as
// 0, so skipping the glow below it changes no pixel.
constexpr float visibleIntensity = 0.001f;
// A fraction of the overlay's size, not pixels: on a width of 800 the pointer has to move more
// than 8 pixels sideways to count.
constexpr float pointerMoveThreshold = 0.01f;
// Side of the tiles in which the overlay tracks where glow can show and what a paint renders.
constexpr int tileSize = 16;
// What masking does in a tile: cuts everything away, cuts some of it, or leaves it all.
constexpr juce::uint8 tileHidden = 0, tileMasked = 1, tileClear = 2;

// Ambient stops after the first colour, in the order they are added; 1.0 comes last so that
// it lands behind the gradient's own end colour.
constexpr double ambientStops[] = { 0.1, 0.25, 0.4, 0.55, 0.7, 1.0 };
// With the two colours given to the constructor this makes 6 stops, and the ambient gradient has
// 8. The indices in prepareGradients() and the array sizes in Look rest on these counts, so a stop
// added here has to be added there too.
constexpr double pointerStops[] = { 0.15, 0.3, 0.5, 0.7 };

// Larger feather radii only cost time and overflow the window arithmetic; nothing that size is
// ever drawn.
constexpr int maxFeatherRadius = 1 << 15;
// Offsets far outside any picture behave alike; keeps the pixel arithmetic inside int.
constexpr float maxMaskOffset = 1.0e8f;

// Cuts towards zero, so 2.7 becomes 2 and -2.7 becomes -2. The limit comes before the cast because
// converting a float beyond int's range is undefined.
int truncatedOffset (float offset) { return static_cast<int> (juce::jlimit (-maxMaskOffset, maxMaskOffset, offset)); }
} // namespace

GlowOverlay::GlowOverlay (const GlowSettings& settings)
    : glowSettings (settings),
      ambientGradient (juce::Colours::white, 0.0f, 0.0f, settings.outerColour, 1.0f, 0.0f, true),
      pointerGradient (juce::Colours::white, 0.0f, 0.0f, settings.outerColour, 1.0f, 0.0f, true)
{
    for (auto position : ambientStops)
        ambientGradient.addColour (position, glowSettings.outerColour);
    // Copied only after all the stops are in: fillAmbient() later overwrites the colours by index
    // and relies on finding the same stops at the same positions.
    ambientTableSource = ambientGradient;
    for (auto position : pointerStops)
        pointerGradient.addColour (position, glowSettings.outerColour);

    // Clicks go through to whatever lies beneath, so the overlay does not track the mouse itself;
    // the position has to come in through setPointerPosition().
    setInterceptsMouseClicks (false, false);
    setOpaque (false);

    // A rate of 0 or less starts no timer, and the halo then moves only when the owner calls
    // advance().
    if (glowSettings.frameRate > 0)
        startTimerHz (glowSettings.frameRate);
}

// Stops the callbacks while the members that advance() uses still exist.
GlowOverlay::~GlowOverlay() { stopTimer(); }

void GlowOverlay::setMaskImage (const juce::Image& newMaskImage)
{
    // Nothing is rebuilt or repainted here: the next advance() requests the full repaint, and that
    // paint rebuilds mask and tiles. An invalid image switches masking off, since paint() then
    // builds no mask and updateCover() marks every tile clear.
    maskImage = newMaskImage;
    distanceMaskValid = false;
    coverValid = false;
    wholeAreaChanged = true;
}

void GlowOverlay::startIntro()
{
    // Restarting midway causes no jump, because only the phase returns to 0; ambientIntensity
    // keeps its value and eases towards the new target.
    introActive = true;
    introPhase = 0.0f;
}

// Switching off leaves breathPhase where it is, so breathing later resumes at the same point of
// its cycle while the intensity fades through the smoothing in advance().
void GlowOverlay::setBreathing (bool shouldBreathe) { breathing = shouldBreathe; }

void GlowOverlay::setPointerPosition (float x, float y)
{
    // Clamped before the comparison, so a pointer moving about outside the overlay counts as
    // resting on its edge and causes no repaints.
    const float newX = juce::jlimit (0.0f, 1.0f, x);
    const float newY = juce::jlimit (0.0f, 1.0f, y);

    // Compared with the last position taken over, so a slow drift still arrives.
    if (std::abs (newX - pointerX) > pointerMoveThreshold || std::abs (newY - pointerY) > pointerMoveThreshold)
    {
        pointerX = newX;
        pointerY = newY;
    }
}

void GlowOverlay::timerCallback() { advance(); }

// Steps are counted, not timed: phases and smoothing move by fixed amounts per call, so calling
// this at another rate changes the speed of the animation.
void GlowOverlay::advance()
{
    const auto& s = glowSettings;

    if (introActive)
    {
        // The flash is half a sine wave, from 0 up to 1 and back. With a step of 0.12 the phase
        // passes pi on the 27th call, about 0.9 seconds at 30 calls a second.
        introPhase += s.introStep;
        if (introPhase >= juce::MathConstants<float>::pi)
        {
            introActive = false;
            introPhase = 0.0f;
        }
    }

    if (breathing)
    {
        // Subtracting a full turn instead of resetting to 0 keeps the overshoot, so the rhythm
        // does not drift. One subtraction is enough as long as the step is smaller than a full
        // turn.
        breathPhase += s.breathStep;
        if (breathPhase >= juce::MathConstants<float>::twoPi)
            breathPhase -= juce::MathConstants<float>::twoPi;
    }

    // The opening flash takes precedence over breathing.
    float target = 0.0f;
    // Breathing maps the sine's -1..1 onto minIntensity..maxIntensity: with 0 and 0.75, phase 0
    // gives 0.375. With neither active the target stays 0 and the ambient glow dies away.
    if (introActive)
        target = std::sin (introPhase) * s.maxIntensity;
    else if (breathing)
        target = s.minIntensity + (std::sin (breathPhase) + 1.0f) * 0.5f * (s.maxIntensity - s.minIntensity);

    // The pointer glow is always on; only its position follows the mouse.
    pointerIntensity = pointerIntensity + (s.pointerLevel - pointerIntensity) * s.riseSmoothing;

    // Each call covers a fixed share of the remaining distance. With the default factors a rise
    // from 0 towards 0.75 starts with 0.0375, while a fall from 0.75 towards 0 starts with 0.1875,
    // so the glow fades faster than it builds.
    const float factor = ambientIntensity > target ? s.fallSmoothing : s.riseSmoothing;
    ambientIntensity = ambientIntensity + (target - ambientIntensity) * factor;

    // The intensities creep on long after their colour bytes have settled: compare what would
    // be drawn, not the numbers.
    prepareGradients();
    const auto look = currentLook();

    // Tested first because a new size or mask can also uncover places where old glow has to
    // disappear, which a repaint limited to the cover would miss.
    if (wholeAreaChanged)
    {
        wholeAreaChanged = false;
        repaint();
    }
    else if (!look.sameAmbient (shownLook))
    {
        // Covers a pointer change in the same step as well, since the pointer's area lies inside
        // these bounds.
        repaintWhereGlowShows (getLocalBounds());
    }
    else if (!look.samePointer (shownLook))
    {
        // Both areas are needed: the old one to erase the glow where it was, the new one to draw
        // it where it is now.
        if (shownLook.pointerShown)
            repaintWhereGlowShows (shownLook.pointerArea);
        if (look.pointerShown)
            repaintWhereGlowShows (look.pointerArea);
    }

    shownLook = look;
}

bool GlowOverlay::Look::sameAmbient (const Look& other) const
{
    // Colours are compared only while the glow is shown, so changes to a hidden glow cause no
    // repaint.
    return ambientShown == other.ambientShown &&
           (!ambientShown || std::equal (std::begin (ambientColours), std::end (ambientColours), other.ambientColours));
}

bool GlowOverlay::Look::samePointer (const Look& other) const
{
    // The centre is compared besides the area, because a move of less than a pixel can leave the
    // rounded area the same and still shift the colours within it.
    return pointerShown == other.pointerShown &&
           (!pointerShown ||
            (pointerCentre == other.pointerCentre && pointerArea == other.pointerArea &&
             std::equal (std::begin (pointerColours), std::end (pointerColours), other.pointerColours)));
}

void GlowOverlay::prepareGradients()
{
    const auto& s = glowSettings;
    // Measured on the picture rather than the component, since the component may have shrunk to an
    // empty size while the earlier picture is kept.
    const float w = static_cast<float> (glowImage.getWidth());
    const float h = static_cast<float> (glowImage.getHeight());
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;
    const float m = juce::jmax (w, h);

    const float a = ambientIntensity;
    ambientGradient.point1 = { cx, cy };
    // For a radial gradient point2 only sets the radius. The corners are at most about 0.71 of the
    // longer side from the centre, so at 0.95 the whole picture lies inside the ambient radius.
    ambientGradient.point2 = { cx + 0.95f * m, cy };
    ambientGradient.setColour (0, juce::Colours::white.withAlpha (a));
    ambientGradient.setColour (1, juce::Colours::white.withAlpha (0.85f * a));
    ambientGradient.setColour (2, s.midColour.withAlpha (0.6f * a));
    ambientGradient.setColour (3, s.midColour.withAlpha (0.35f * a));
    ambientGradient.setColour (4, s.outerColour.withAlpha (0.2f * a));
    ambientGradient.setColour (5, s.outerColour.withAlpha (0.1f * a));
    ambientGradient.setColour (6, s.outerColour.withAlpha (0.0f));
    ambientGradient.setColour (7, s.outerColour.withAlpha (0.05f * a));

    const float b = pointerIntensity;
    const float px = w * pointerX;
    const float py = h * pointerY;
    pointerGradient.point1 = { px, py };
    // The radius follows the longer side: 0.25 on an overlay of 800 by 600 gives 200 pixels.
    pointerGradient.point2 = { px + s.pointerRadius * m, py };
    pointerGradient.setColour (0, juce::Colours::white.withAlpha (b));
    pointerGradient.setColour (1, juce::Colours::white.withAlpha (0.75f * b));
    pointerGradient.setColour (2, s.midColour.withAlpha (0.45f * b));
    pointerGradient.setColour (3, s.outerColour.withAlpha (0.15f * b));
    pointerGradient.setColour (4, s.outerColour.withAlpha (0.03f * b));
    // The last stop has to stay fully transparent: currentLook() limits the fill to the square
    // around the radius, and any colour left here would show up as that square's outline.
    pointerGradient.setColour (5, s.outerColour.withAlpha (0.0f));
}

GlowOverlay::Look GlowOverlay::currentLook() const
{
    Look look;
    // Without a picture the default look reports both glows as hidden, so advance() sees no
    // difference to repaint.
    if (!glowImage.isValid())
        return look;

    look.ambientShown = ambientIntensity > visibleIntensity;
    look.pointerShown = pointerIntensity > visibleIntensity;

    // Reading the colours back as bytes is what lets the animation come to rest: intensities of
    // 0.2 and 0.2005 both give the first stop an alpha of 51 and so count as the same look.
    for (int i = 0; i < 8; ++i)
        look.ambientColours[i] = ambientGradient.getColour (i).getARGB();
    for (int i = 0; i < 6; ++i)
        look.pointerColours[i] = pointerGradient.getColour (i).getARGB();

    // Beyond its radius the pointer glow is fully transparent and leaves every pixel as it is,
    // so only the square around it is ever filled.
    const auto centre = pointerGradient.point1;
    const float r = std::abs (pointerGradient.point2.x - centre.x);
    look.pointerCentre = centre;
    // Rounded outward and widened by a pixel so that no soft edge is cut off. A centre of (400,
    // 300) with radius 200 gives x 199 to 601 and y 99 to 501, before the cut to the picture.
    look.pointerArea = juce::Rectangle<float> (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r)
                           .getSmallestIntegerContainer()
                           .expanded (1)
                           .getIntersection (glowImage.getBounds());
    return look;
}

void GlowOverlay::repaintWhereGlowShows (juce::Rectangle<int> area)
{
    // Between a change of mask or size and the next paint the tiles describe the old state, so the
    // area is repainted whole.
    if (!coverValid)
    {
        repaint (area);
        return;
    }

    // Each piece is requested separately; one rectangle around them all would bring back the parts
    // of the face the cover leaves out.
    for (const auto& r : cover)
        if (const auto part = r.getIntersection (area); !part.isEmpty())
            repaint (part);
}

void GlowOverlay::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // An empty size keeps the previous picture. A software image: every paint reads and
    // rewrites its pixels directly.
    if (w >= 1 && h >= 1)
    {
        // Created cleared, which matters because uncovered tiles are drawn without ever being
        // rendered. The distance mask needs no flag here, as paint() notices that its bounds no
        // longer match.
        glowImage = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        coverValid = false;
        wholeAreaChanged = true;
    }
}

void GlowOverlay::paint (juce::Graphics& g)
{
    if ((ambientIntensity < visibleIntensity && pointerIntensity < visibleIntensity) || !glowImage.isValid())
        return;

    // buildDistanceMask() finishes with updateCover(), so the check after this one only has work
    // to do when the mask itself was still good or there is no mask picture.
    if (maskImage.isValid() &&
        (!distanceMaskValid || !distanceMask.isValid() || distanceMask.getBounds() != glowImage.getBounds()))
        buildDistanceMask();
    if (!coverValid)
        updateCover();

    // Only the part being painted is rendered; the rest of the picture may be out of date.
    collectRenderRegion (g);
    if (renderRegion.isEmpty())
        return;

    // Set again although advance() has done so, because the pointer may have moved since that
    // step.
    prepareGradients();
    // Rendering has to precede masking each time. The mask scales what is already there, so
    // masking the same pixels twice would take an alpha of 200 under a mask value of 128 to 100
    // and then to 50.
    renderGlow (renderRegion);
    applyMask (renderRegion);

    g.setOpacity (1.0f);
    g.drawImageAt (glowImage, 0, 0);
}

// Needs a current tile grid, which paint() ensures beforehand. Neighbouring tiles of a row are
// joined: tiles 3 to 5 of row 2 become one rectangle at (48, 32), 48 wide and 16 high.
void GlowOverlay::collectRenderRegion (const juce::Graphics& g)
{
    renderRegion.clear();
    const auto clip = g.getClipBounds().getIntersection (glowImage.getBounds());
    if (clip.isEmpty())
        return;

    // The right and bottom edges are exclusive, hence the -1: a clip ending at 32 stops at tile 1
    // and does not take in tile 2.
    const int tx0 = clip.getX() / tileSize, tx1 = (clip.getRight() - 1) / tileSize;
    const int ty0 = clip.getY() / tileSize, ty1 = (clip.getBottom() - 1) / tileSize;
    const auto bounds = glowImage.getBounds();

    for (int ty = ty0; ty <= ty1; ++ty)
    {
        int runStart = -1;
        // Runs one column past the end so that a run reaching the last tile is closed too; the
        // test below fails on that column before it would read a tile.
        for (int tx = tx0; tx <= tx1 + 1; ++tx)
        {
            // The clip bounds are only a box around the clip region, so each tile is also tested
            // against the region itself.
            const bool wanted = tx <= tx1 && coveredTiles[static_cast<size_t> (ty * tileColumns + tx)] != tileHidden &&
                                g.clipRegionIntersects ({ tx * tileSize, ty * tileSize, tileSize, tileSize });
            if (wanted && runStart < 0)
                runStart = tx;
            if (!wanted && runStart >= 0)
            {
                renderRegion.addWithoutMerging (
                    juce::Rectangle<int> (runStart * tileSize, ty * tileSize, (tx - runStart) * tileSize, tileSize)
                        .getIntersection (bounds));
                runStart = -1;
            }
        }
    }
}

void GlowOverlay::renderGlow()
{
    if (glowImage.isValid())
    {
        // This form sets the gradients itself, whereas the region form takes them as its caller
        // left them.
        prepareGradients();
        renderGlow (juce::RectangleList<int> (glowImage.getBounds()));
    }
}

void GlowOverlay::renderGlow (const juce::RectangleList<int>& region)
{
    if (!glowImage.isValid())
        return;

    // Either branch replaces every pixel of the region. Otherwise the pointer glow would be
    // blended onto the remains of the previous frame and grow brighter with each paint.
    if (ambientIntensity > visibleIntensity)
    {
        fillAmbient (region);
    }
    else
    {
        const juce::Image::BitmapData pixels (glowImage, juce::Image::BitmapData::readWrite);
        for (const auto& r : region)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                std::memset (pixels.getPixelPointer (r.getX(), y),
                             0,
                             static_cast<size_t> (r.getWidth() * pixels.pixelStride));
    }

    juce::Graphics g (glowImage);
    // Pixels outside the region still hold finished, masked glow. Without this clip the pointer's
    // square would be blended onto them a second time.
    g.reduceClipRegion (region);

    if (pointerIntensity > visibleIntensity)
    {
        g.setGradientFill (pointerGradient);
        g.fillRect (currentLook().pointerArea.toFloat());
    }
}

// The ambient gradient filled over the region, exactly as the framework's software renderer
// fills it over transparent pixels: the same table of colours and the same choice of entry for
// each pixel; blending over a transparent pixel leaves the table's colour itself.
void GlowOverlay::fillAmbient (const juce::RectangleList<int>& region)
{
    // The renderer samples at pixel centres by moving the gradient half a pixel, and scales
    // the colours by the context's opacity (1 here).
    const auto half = juce::AffineTransform().translated (-0.5f, -0.5f);
    // A centre at 400 becomes 399.5, so whole pixel numbers can be used below: pixel 0 is 399.5
    // away, just as its middle at 0.5 is from 400.
    auto centre = ambientGradient.point1;
    auto edge = ambientGradient.point2;
    centre.applyTransform (half);
    edge.applyTransform (half);

    const int width = glowImage.getWidth();
    const int height = glowImage.getHeight();
    const int numColours = ambientGradient.getNumColours();
    // Three entries per pixel of radius, at most 256 for each interval between stops: a radius of
    // 500 gives 1500 entries, one of 700 is held at 7 * 256 = 1792. That also keeps every index
    // within 16 bits.
    const int tableSize =
        juce::jlimit (1, juce::jmax (1, (numColours - 1) << 8), 3 * (int) centre.getDistanceFrom (edge));

    // The index depends on geometry alone, so it is rebuilt after a change of size but not when
    // only the colours change.
    if (centre != ambientIndexCentre || edge != ambientIndexEdge || glowImage.getBounds() != ambientIndexBounds ||
        ambientTable.size() != static_cast<size_t> (tableSize))
    {
        ambientIndexCentre = centre;
        ambientIndexEdge = edge;
        ambientIndexBounds = glowImage.getBounds();
        ambientTable.assign (static_cast<size_t> (tableSize), juce::PixelARGB());
        ambientIndex.resize (static_cast<size_t> (width) * static_cast<size_t> (height));

        const int lastEntry = tableSize - 1;
        const double gx1 = centre.x, gy1 = centre.y;
        const auto diff = centre - edge;
        const double maxDist = diff.x * diff.x + diff.y * diff.y;
        // Turns a distance into a table entry: with a radius of 760 and 1792 entries the factor is
        // about 2.36, and a pixel 100 away gets entry 236. The radius cannot be 0 here, since the
        // picture is at least one pixel wide and high.
        const double invScale = lastEntry / std::sqrt (maxDist);

        for (int y = 0; y < height; ++y)
        {
            double dy = y - gy1;
            dy *= dy;
            auto* row = ambientIndex.data() + static_cast<size_t> (y) * static_cast<size_t> (width);
            for (int x = 0; x < width; ++x)
            {
                double d = x - gx1;
                d *= d;
                d += dy;
                row[x] =
                    static_cast<juce::uint16> (d >= maxDist ? lastEntry : juce::roundToInt (std::sqrt (d) * invScale));
            }
        }
    }

    for (int i = 0; i < numColours; ++i)
        ambientTableSource.setColour (i, ambientGradient.getColour (i).withMultipliedAlpha (1.0f));
    // The table holds premultiplied colours, the form in which the picture stores its pixels, so
    // the entries can be copied in directly.
    ambientTableSource.createLookupTable (ambientTable.data(), tableSize);

    const juce::Image::BitmapData pixels (glowImage, juce::Image::BitmapData::readWrite);
    for (const auto& r : region)
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            auto* dest = pixels.getPixelPointer (r.getX(), y);
            const auto* index = ambientIndex.data() + static_cast<size_t> (y) * static_cast<size_t> (width) +
                                static_cast<size_t> (r.getX());
            for (int x = 0; x < r.getWidth(); ++x, dest += pixels.pixelStride)
                *reinterpret_cast<juce::PixelARGB*> (dest) = ambientTable[index[x]];
        }
}

void GlowOverlay::applyMask()
{
    if (!glowImage.isValid() || !maskImage.isValid())
        return;

    // Builds a missing or wrongly sized mask on demand, whereas the region form leaves the glow
    // uncut in that case.
    if (!distanceMaskValid || !distanceMask.isValid() || distanceMask.getWidth() != glowImage.getWidth() ||
        distanceMask.getHeight() != glowImage.getHeight())
        buildDistanceMask();

    applyMask (juce::RectangleList<int> (glowImage.getBounds()));
}

void GlowOverlay::applyMask (const juce::RectangleList<int>& region)
{
    if (!glowImage.isValid() || !maskImage.isValid() || !distanceMask.isValid() ||
        distanceMask.getBounds() != glowImage.getBounds())
        return;

    const juce::Image::BitmapData glow (glowImage, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData mask (distanceMask, juce::Image::BitmapData::readOnly);

    // Tiles that masking leaves alone are skipped whole, once the tiles are known.
    const bool tilesKnown = coverValid && distanceMaskValid &&
                            coveredTiles.size() == static_cast<size_t> (tileColumns) * static_cast<size_t> (tileRows);
    for (const auto& area : region)
    {
        // Without usable tiles the area is masked pixel by pixel, with the same result but more
        // work.
        if (!tilesKnown)
        {
            maskArea (glow, mask, area);
            continue;
        }
        // Visits each tile the area touches: x from 20 to 50 gives columns 1 to 3. The
        // intersection below keeps the masking inside the area, so no pixel outside it is scaled
        // again.
        for (int ty = area.getY() / tileSize; ty * tileSize < area.getBottom(); ++ty)
            for (int tx = area.getX() / tileSize; tx * tileSize < area.getRight(); ++tx)
                if (coveredTiles[static_cast<size_t> (ty * tileColumns + tx)] != tileClear)
                    maskArea (glow, mask, area.getIntersection ({ tx * tileSize, ty * tileSize, tileSize, tileSize }));
    }
}

void GlowOverlay::maskArea (const juce::Image::BitmapData& glow,
                            const juce::Image::BitmapData& mask,
                            juce::Rectangle<int> r)
{
    for (int y = r.getY(); y < r.getBottom(); ++y)
    {
        auto* glowPixel = glow.getPixelPointer (r.getX(), y);
        const auto* maskPixel = mask.getPixelPointer (r.getX(), y);

        for (int x = 0; x < r.getWidth(); ++x, glowPixel += glow.pixelStride, maskPixel += mask.pixelStride)
        {
            const auto m = static_cast<juce::uint32> (*maskPixel);
            // Full mask values are skipped rather than multiplied, which also spares these pixels
            // the rounding of the way to unpremultiplied colour and back.
            if (m == 255)
                continue;

            auto* pixel = reinterpret_cast<juce::PixelARGB*> (glowPixel);
            if (m == 0)
            {
                pixel->setARGB (0, 0, 0, 0);
                continue;
            }

            // The stored pixel is premultiplied: take the colour back out, scale its alpha and
            // premultiply again, with the framework's own rounding.
            auto colour = pixel->getUnpremultiplied();
            // The product is formed in 32 bits and divided before it is narrowed: 200 * 128 / 255
            // gives 100, rounded down.
            colour.setAlpha (static_cast<juce::uint8> (colour.getAlpha() * m / 255u));
            colour.premultiply();
            *pixel = colour;
        }
    }
}

void GlowOverlay::buildDistanceMask()
{
    if (!maskImage.isValid() || !glowImage.isValid())
        return;

    const int width = glowImage.getWidth();
    const int height = glowImage.getHeight();

    // Left uncleared, because fillDistanceMask() starts by writing every pixel.
    distanceMask = juce::Image (juce::Image::SingleChannel, width, height, false, juce::SoftwareImageType());
    fillDistanceMask();
    // Has to be set before updateCover(), which otherwise takes the picture for unmasked and marks
    // every tile clear.
    distanceMaskValid = true;
    updateCover();
}

void GlowOverlay::updateCover()
{
    if (!glowImage.isValid())
        return;

    const int width = glowImage.getWidth();
    const int height = glowImage.getHeight();
    // Rounds up so that a partial tile at the edge counts: a width of 100 gives 7 columns, the
    // last only 4 pixels wide.
    tileColumns = (width + tileSize - 1) / tileSize;
    tileRows = (height + tileSize - 1) / tileSize;
    coveredTiles.assign (static_cast<size_t> (tileColumns) * static_cast<size_t> (tileRows), tileClear);

    const bool masked = maskImage.isValid() && distanceMaskValid && distanceMask.getBounds() == glowImage.getBounds();
    if (masked)
    {
        const juce::Image::BitmapData mask (distanceMask, juce::Image::BitmapData::readOnly);
        for (int ty = 0; ty < tileRows; ++ty)
            for (int tx = 0; tx < tileColumns; ++tx)
            {
                const auto tile = juce::Rectangle<int> (tx * tileSize, ty * tileSize, tileSize, tileSize)
                                      .getIntersection (glowImage.getBounds());
                // One pass settles all three cases: all stays true only if each value is 255, and
                // any turns true at the first value above 0. A single differing pixel makes the
                // tile masked.
                bool any = false, all = true;
                for (int y = tile.getY(); y < tile.getBottom(); ++y)
                    for (int x = tile.getX(); x < tile.getRight(); ++x)
                    {
                        const auto m = *mask.getPixelPointer (x, y);
                        any = any || m != 0;
                        all = all && m == 255;
                    }
                coveredTiles[static_cast<size_t> (ty * tileColumns + tx)] = all   ? tileClear
                                                                            : any ? tileMasked
                                                                                  : tileHidden;
            }

        // Pixels outside the cover are never rendered again: they stay transparent.
        glowImage.clear (glowImage.getBounds(), juce::Colours::transparentBlack);
    }

    // The cover as runs of tiles, a run repeated on the next row growing downward.
    cover.clear();
    // open holds the rectangles still growing downward, row the runs of the current tile row.
    // Three rows that each cover tiles 0 to 4 end up as one rectangle of 80 by 48.
    std::vector<juce::Rectangle<int>> open, row;
    // The extra pass after the last row finds no runs, so it differs from whatever is still open
    // and moves that into the cover.
    for (int ty = 0; ty <= tileRows; ++ty)
    {
        row.clear();
        for (int tx = 0; ty < tileRows && tx < tileColumns;)
        {
            if (coveredTiles[static_cast<size_t> (ty * tileColumns + tx)] == tileHidden)
            {
                ++tx;
                continue;
            }
            const int start = tx;
            while (tx < tileColumns && coveredTiles[static_cast<size_t> (ty * tileColumns + tx)] != tileHidden)
                ++tx;
            row.emplace_back (start * tileSize, ty * tileSize, (tx - start) * tileSize, tileSize);
        }

        const bool same =
            row.size() == open.size() && std::equal (row.begin(),
                                                     row.end(),
                                                     open.begin(),
                                                     [] (const auto& r, const auto& o)
                                                     { return r.getX() == o.getX() && r.getWidth() == o.getWidth(); });
        if (same && !row.empty())
        {
            for (auto& o : open)
                o.setHeight (o.getHeight() + tileSize);
            continue;
        }

        // The row pattern has changed, so the open rectangles are finished. They were built from
        // whole tiles and are cut to the picture only now.
        for (const auto& o : open)
            cover.addWithoutMerging (o.getIntersection (glowImage.getBounds()));
        open.swap (row);
    }

    // The most runs a paint can find: every other tile of every row.
    renderRegion.clear();
    renderRegion.ensureStorageAllocated (tileRows * (tileColumns / 2 + 1));
    coverValid = true;
}

// Writes 0 on the shape, 255 beyond the feather and a value growing with the distance in between.
// The shape is first reduced to a table of ones and zeros, then distances are found along rows and
// combined across rows.
void GlowOverlay::fillDistanceMask()
{
    const int width = distanceMask.getWidth();
    const int height = distanceMask.getHeight();
    const int maskWidth = maskImage.getWidth();
    const int maskHeight = maskImage.getHeight();
    const int feather = juce::jmin (glowSettings.featherRadius, maxFeatherRadius);
    // A negative feather radius acts like 0: the shape is cut out with a hard edge.
    const int reach = juce::jmax (feather, 0);
    const int ox = truncatedOffset (glowSettings.maskOffsetX);
    const int oy = truncatedOffset (glowSettings.maskOffsetY);

    const juce::Image::BitmapData out (distanceMask, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        auto* line = out.getLinePointer (y);
        for (int x = 0; x < width; ++x)
            line[x * out.pixelStride] = 255;
    }

    // Everything below is in mask-picture coordinates; overlay pixel (x, y) shows mask (x - ox, y - oy).
    const int destX0 = -ox, destX1 = width - ox;
    const int destY0 = -oy, destY1 = height - oy;

    // The part of the mask picture that can reach the overlay.
    const int shapeX0 = juce::jmax (0, destX0 - reach), shapeX1 = juce::jmin (maskWidth, destX1 + reach);
    const int shapeY0 = juce::jmax (0, destY0 - reach), shapeY1 = juce::jmin (maskHeight, destY1 + reach);
    // No mask pixel lies within reach of the overlay, so the 255 written above stands and the glow
    // remains whole.
    if (shapeX0 >= shapeX1 || shapeY0 >= shapeY1)
        return;

    const int shapeW = shapeX1 - shapeX0;
    const int shapeH = shapeY1 - shapeY0;
    std::vector<juce::uint8> shape (static_cast<size_t> (shapeW) * static_cast<size_t> (shapeH));
    {
        const juce::Image::BitmapData src (maskImage, shapeX0, shapeY0, shapeW, shapeH);
        for (int y = 0; y < shapeH; ++y)
        {
            auto* row = shape.data() + static_cast<size_t> (y) * static_cast<size_t> (shapeW);
            const auto* pixel = src.getLinePointer (y);

            for (int x = 0; x < shapeW; ++x, pixel += src.pixelStride)
            {
                // Any alpha above 0 makes a pixel part of the shape, however faint. A picture
                // format without alpha reads as opaque, so its whole rectangle becomes the shape.
                if (src.pixelFormat == juce::Image::ARGB)
                    row[x] = reinterpret_cast<const juce::PixelARGB*> (pixel)->getAlpha() > 0 ? 1 : 0;
                else if (src.pixelFormat == juce::Image::SingleChannel)
                    row[x] = *pixel > 0 ? 1 : 0;
                else
                    row[x] = src.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;
            }
        }
    }

    // Positions outside the cut-out part of the mask count as empty, which lets the sweeps below
    // run past its edges.
    const auto isShape = [&] (int mx, int my)
    {
        return mx >= shapeX0 && mx < shapeX1 && my >= shapeY0 && my < shapeY1 &&
               shape[static_cast<size_t> (my - shapeY0) * static_cast<size_t> (shapeW) +
                     static_cast<size_t> (mx - shapeX0)] != 0;
    };

    // Does no range check of its own: callers have to keep mx and my within the destX and destY
    // limits.
    const auto writeMask = [&] (int mx, int my, juce::uint8 value)
    { out.getLinePointer (my + oy)[(mx + ox) * out.pixelStride] = value; };

    // The shape itself.
    for (int my = juce::jmax (shapeY0, destY0); my < juce::jmin (shapeY1, destY1); ++my)
        for (int mx = juce::jmax (shapeX0, destX0); mx < juce::jmin (shapeX1, destX1); ++mx)
            if (isShape (mx, my))
                writeMask (mx, my, 0);

    if (feather > 0)
    {
        // Positions of the mask rectangle widened by the feather that lie in the overlay.
        const int posX0 = juce::jmax (-feather, destX0), posX1 = juce::jmin (maskWidth + feather, destX1);
        const int posY0 = juce::jmax (-feather, destY0), posY1 = juce::jmin (maskHeight + feather, destY1);

        if (posX0 < posX1 && posY0 < posY1)
        {
            // For every mask row and position column: the horizontal distance to the nearest shape
            // pixel of that row, or feather + 1 when none lies within the feather. The nearest shape
            // pixel within the square window is then the smallest of gap² + j² over the rows
            // j = -feather..feather, which is exactly what a full window scan finds.
            const int none = feather + 1;
            const int posW = posX1 - posX0;
            // The sweep spans shape and positions together, so a shape pixel outside the overlay
            // but within the feather still passes its distance into it.
            const int sweepX0 = juce::jmin (posX0, shapeX0), sweepX1 = juce::jmax (posX1, shapeX1);
            std::vector<int> gap (static_cast<size_t> (posW) * static_cast<size_t> (shapeH), none);
            std::vector<int> fromLeft (static_cast<size_t> (sweepX1 - sweepX0));

            for (int my = shapeY0; my < shapeY1; ++my)
            {
                // Two sweeps give the distance to the nearest shape pixel on either side. With a
                // feather of 3 and a lone shape pixel in column 10, the first gives column 13 a 3
                // and column 14 the cap of 4; the second does the same for columns 7 and 6.
                int run = none;
                for (int mx = sweepX0; mx < sweepX1; ++mx)
                {
                    run = isShape (mx, my) ? 0 : juce::jmin (run + 1, none);
                    fromLeft[static_cast<size_t> (mx - sweepX0)] = run;
                }

                auto* row = gap.data() + static_cast<size_t> (my - shapeY0) * static_cast<size_t> (posW);
                run = none;
                for (int mx = sweepX1 - 1; mx >= sweepX0; --mx)
                {
                    run = isShape (mx, my) ? 0 : juce::jmin (run + 1, none);
                    if (mx >= posX0 && mx < posX1)
                        row[mx - posX0] = juce::jmin (run, fromLeft[static_cast<size_t> (mx - sweepX0)]);
                }
            }

            const float featherF = static_cast<float> (feather);

            for (int my = posY0; my < posY1; ++my)
            {
                // Limits the window to rows the table holds. Where none remains, j0 exceeds j1,
                // the loop does not run and the pixel keeps its 255.
                const int j0 = juce::jmax (-feather, shapeY0 - my);
                const int j1 = juce::jmin (feather, shapeY1 - 1 - my);

                for (int mx = posX0; mx < posX1; ++mx)
                {
                    if (isShape (mx, my))
                        continue;

                    std::int64_t best = -1;
                    for (int j = j0; j <= j1; ++j)
                    {
                        const int g = gap[static_cast<size_t> (my + j - shapeY0) * static_cast<size_t> (posW) +
                                          static_cast<size_t> (mx - posX0)];
                        if (g > feather)
                            continue;

                        // Needs 64 bits: at the largest feather both squares are 2^30, and their
                        // sum is one more than a 32-bit int can hold.
                        const auto s = static_cast<std::int64_t> (g) * g + static_cast<std::int64_t> (j) * j;
                        if (best < 0 || s < best)
                            best = s;
                    }

                    if (best < 0)
                        continue;

                    // The window is square but the feather round, so its corners are dropped by
                    // the comparison below. With a feather of 8, a gap of 3 and a row distance of
                    // 4 give d = 5 and the value 159; at d = 8 the value reaches 255 and meets the
                    // untouched glow.
                    const float d = std::sqrt (static_cast<float> (best));
                    if (d <= featherF)
                        writeMask (mx, my, static_cast<juce::uint8> (static_cast<int> (d / featherF * 255.0f)));
                }
            }
        }
    }
}
