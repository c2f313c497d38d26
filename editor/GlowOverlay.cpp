#include "editor/GlowOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr float visibleIntensity = 0.001f;
constexpr float pointerMoveThreshold = 0.01f;

// Ambient stops after the first colour, in the order they are added; 1.0 comes last so that
// it lands behind the gradient's own end colour.
constexpr double ambientStops[] = { 0.1, 0.25, 0.4, 0.55, 0.7, 1.0 };
constexpr double pointerStops[] = { 0.15, 0.3, 0.5, 0.7 };

// Larger feather radii only cost time and overflow the window arithmetic; nothing that size is
// ever drawn.
constexpr int maxFeatherRadius = 1 << 15;
// Offsets far outside any picture behave alike; keeps the pixel arithmetic inside int.
constexpr float maxMaskOffset = 1.0e8f;

int truncatedOffset (float offset) { return static_cast<int> (juce::jlimit (-maxMaskOffset, maxMaskOffset, offset)); }
} // namespace

GlowOverlay::GlowOverlay (const GlowSettings& settings)
    : glowSettings (settings),
      ambientGradient (juce::Colours::white, 0.0f, 0.0f, settings.outerColour, 1.0f, 0.0f, true),
      pointerGradient (juce::Colours::white, 0.0f, 0.0f, settings.outerColour, 1.0f, 0.0f, true)
{
    for (auto position : ambientStops)
        ambientGradient.addColour (position, glowSettings.outerColour);
    for (auto position : pointerStops)
        pointerGradient.addColour (position, glowSettings.outerColour);

    setInterceptsMouseClicks (false, false);
    setOpaque (false);

    if (glowSettings.frameRate > 0)
        startTimerHz (glowSettings.frameRate);
}

GlowOverlay::~GlowOverlay() { stopTimer(); }

void GlowOverlay::setMaskImage (const juce::Image& newMaskImage)
{
    maskImage = newMaskImage;
    distanceMaskValid = false;
}

void GlowOverlay::startIntro()
{
    introActive = true;
    introPhase = 0.0f;
}

void GlowOverlay::setBreathing (bool shouldBreathe) { breathing = shouldBreathe; }

void GlowOverlay::setPointerPosition (float x, float y)
{
    const float newX = juce::jlimit (0.0f, 1.0f, x);
    const float newY = juce::jlimit (0.0f, 1.0f, y);

    // Compared with the last position taken over, so a slow drift still arrives.
    if (std::abs (newX - pointerX) > pointerMoveThreshold || std::abs (newY - pointerY) > pointerMoveThreshold)
    {
        pointerX = newX;
        pointerY = newY;
    }
}

void GlowOverlay::timerCallback()
{
    const auto& s = glowSettings;

    if (introActive)
    {
        introPhase += s.introStep;
        if (introPhase >= juce::MathConstants<float>::pi)
        {
            introActive = false;
            introPhase = 0.0f;
        }
    }

    if (breathing)
    {
        breathPhase += s.breathStep;
        if (breathPhase >= juce::MathConstants<float>::twoPi)
            breathPhase -= juce::MathConstants<float>::twoPi;
    }

    // The opening flash takes precedence over breathing.
    float target = 0.0f;
    if (introActive)
        target = std::sin (introPhase) * s.maxIntensity;
    else if (breathing)
        target = s.minIntensity + (std::sin (breathPhase) + 1.0f) * 0.5f * (s.maxIntensity - s.minIntensity);

    // The pointer glow is always on; only its position follows the mouse.
    pointerIntensity = pointerIntensity + (s.pointerLevel - pointerIntensity) * s.riseSmoothing;

    const float factor = ambientIntensity > target ? s.fallSmoothing : s.riseSmoothing;
    ambientIntensity = ambientIntensity + (target - ambientIntensity) * factor;

    repaint();
}

void GlowOverlay::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // An empty size keeps the previous picture. A software image: every paint reads and
    // rewrites its pixels directly.
    if (w >= 1 && h >= 1)
        glowImage = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

void GlowOverlay::paint (juce::Graphics& g)
{
    if ((ambientIntensity < visibleIntensity && pointerIntensity < visibleIntensity) || !glowImage.isValid())
        return;

    renderGlow();
    applyMask();

    g.setOpacity (1.0f);
    g.drawImageAt (glowImage, 0, 0);
}

void GlowOverlay::renderGlow()
{
    if (!glowImage.isValid())
        return;

    glowImage.clear (glowImage.getBounds(), juce::Colours::transparentBlack);

    const auto& s = glowSettings;
    const float w = static_cast<float> (glowImage.getWidth());
    const float h = static_cast<float> (glowImage.getHeight());
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;
    const float m = juce::jmax (w, h);
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    juce::Graphics g (glowImage);

    // Masking clears the shape's pixels whatever is drawn there, and they are cleared already.
    if (maskImage.isValid() && distanceMaskValid && distanceMask.getBounds() == glowImage.getBounds())
        g.reduceClipRegion (glowArea);

    const float a = ambientIntensity;
    if (a > visibleIntensity)
    {
        ambientGradient.point1 = { cx, cy };
        ambientGradient.point2 = { cx + 0.95f * m, cy };
        ambientGradient.setColour (0, juce::Colours::white.withAlpha (a));
        ambientGradient.setColour (1, juce::Colours::white.withAlpha (0.85f * a));
        ambientGradient.setColour (2, s.midColour.withAlpha (0.6f * a));
        ambientGradient.setColour (3, s.midColour.withAlpha (0.35f * a));
        ambientGradient.setColour (4, s.outerColour.withAlpha (0.2f * a));
        ambientGradient.setColour (5, s.outerColour.withAlpha (0.1f * a));
        ambientGradient.setColour (6, s.outerColour.withAlpha (0.0f));
        ambientGradient.setColour (7, s.outerColour.withAlpha (0.05f * a));
        g.setGradientFill (ambientGradient);
        g.fillRect (area);
    }

    const float b = pointerIntensity;
    if (b > visibleIntensity)
    {
        const float px = w * pointerX;
        const float py = h * pointerY;
        pointerGradient.point1 = { px, py };
        pointerGradient.point2 = { px + s.pointerRadius * m, py };
        pointerGradient.setColour (0, juce::Colours::white.withAlpha (b));
        pointerGradient.setColour (1, juce::Colours::white.withAlpha (0.75f * b));
        pointerGradient.setColour (2, s.midColour.withAlpha (0.45f * b));
        pointerGradient.setColour (3, s.outerColour.withAlpha (0.15f * b));
        pointerGradient.setColour (4, s.outerColour.withAlpha (0.03f * b));
        pointerGradient.setColour (5, s.outerColour.withAlpha (0.0f));
        g.setGradientFill (pointerGradient);
        // Beyond its radius the pointer glow is fully transparent and leaves every pixel as it
        // is, so only the square around it needs filling.
        const float r = std::abs (s.pointerRadius * m);
        g.fillRect (juce::Rectangle<float> (px - r, py - r, 2.0f * r, 2.0f * r)
                        .getSmallestIntegerContainer()
                        .expanded (1)
                        .toFloat()
                        .getIntersection (area));
    }
}

void GlowOverlay::applyMask()
{
    if (!glowImage.isValid() || !maskImage.isValid())
        return;

    if (!distanceMaskValid || !distanceMask.isValid() || distanceMask.getWidth() != glowImage.getWidth() ||
        distanceMask.getHeight() != glowImage.getHeight())
        buildDistanceMask();

    if (!distanceMask.isValid())
        return;

    const juce::Image::BitmapData glow (glowImage, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData mask (distanceMask, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < glow.height; ++y)
    {
        auto* glowPixel = glow.getLinePointer (y);
        const auto* maskPixel = mask.getLinePointer (y);

        for (int x = 0; x < glow.width; ++x, glowPixel += glow.pixelStride, maskPixel += mask.pixelStride)
        {
            const auto m = static_cast<juce::uint32> (*maskPixel);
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

    distanceMask = juce::Image (juce::Image::SingleChannel, width, height, false, juce::SoftwareImageType());
    fillDistanceMask();

    // The runs off the shape, row by row; a run repeated on the next row grows downward.
    glowArea.clear();
    std::vector<juce::Rectangle<int>> open, row;
    const juce::Image::BitmapData mask (distanceMask, juce::Image::BitmapData::readOnly);
    for (int y = 0; y <= height; ++y)
    {
        row.clear();
        if (y < height)
        {
            const auto* line = mask.getLinePointer (y);
            for (int x = 0; x < width;)
            {
                if (line[x * mask.pixelStride] == 0)
                {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < width && line[x * mask.pixelStride] != 0)
                    ++x;
                row.emplace_back (start, y, x - start, 1);
            }
        }

        const bool same =
            row.size() == open.size() && std::equal (row.begin(),
                                                     row.end(),
                                                     open.begin(),
                                                     [] (const auto& r, const auto& o)
                                                     { return r.getX() == o.getX() && r.getWidth() == o.getWidth(); });
        if (same)
        {
            for (auto& o : open)
                o.setHeight (o.getHeight() + 1);
            continue;
        }

        for (const auto& o : open)
            glowArea.addWithoutMerging (o);
        open.swap (row);
    }

    distanceMaskValid = true;
}

void GlowOverlay::fillDistanceMask()
{
    const int width = distanceMask.getWidth();
    const int height = distanceMask.getHeight();
    const int maskWidth = maskImage.getWidth();
    const int maskHeight = maskImage.getHeight();
    const int feather = juce::jmin (glowSettings.featherRadius, maxFeatherRadius);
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
                if (src.pixelFormat == juce::Image::ARGB)
                    row[x] = reinterpret_cast<const juce::PixelARGB*> (pixel)->getAlpha() > 0 ? 1 : 0;
                else if (src.pixelFormat == juce::Image::SingleChannel)
                    row[x] = *pixel > 0 ? 1 : 0;
                else
                    row[x] = src.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;
            }
        }
    }

    const auto isShape = [&] (int mx, int my)
    {
        return mx >= shapeX0 && mx < shapeX1 && my >= shapeY0 && my < shapeY1 &&
               shape[static_cast<size_t> (my - shapeY0) * static_cast<size_t> (shapeW) +
                     static_cast<size_t> (mx - shapeX0)] != 0;
    };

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
            const int sweepX0 = juce::jmin (posX0, shapeX0), sweepX1 = juce::jmax (posX1, shapeX1);
            std::vector<int> gap (static_cast<size_t> (posW) * static_cast<size_t> (shapeH), none);
            std::vector<int> fromLeft (static_cast<size_t> (sweepX1 - sweepX0));

            for (int my = shapeY0; my < shapeY1; ++my)
            {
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

                        const auto s = static_cast<std::int64_t> (g) * g + static_cast<std::int64_t> (j) * j;
                        if (best < 0 || s < best)
                            best = s;
                    }

                    if (best < 0)
                        continue;

                    const float d = std::sqrt (static_cast<float> (best));
                    if (d <= featherF)
                        writeMask (mx, my, static_cast<juce::uint8> (static_cast<int> (d / featherF * 255.0f)));
                }
            }
        }
    }
}
