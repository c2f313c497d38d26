#include "editor/GRMeter.h"

#include <cmath>

namespace
{
// Full scale of the column, whatever the number of dots.
constexpr float fullScaleDb = 20.0f;
// A moving value closer than this to its target is not worth a repaint.
constexpr float repaintThresholdDb = 0.01f;
} // namespace

GRMeter::GRMeter() { startTimer (33); }

GRMeter::~GRMeter() { stopTimer(); }

void GRMeter::setGainReduction (float newReductionDb) { inputDb = newReductionDb; }

void GRMeter::setNumSegments (int newNumSegments)
{
    numSegments = newNumSegments;
    resized();
    repaint();
}

void GRMeter::resized() {}

void GRMeter::timerCallback()
{
    const float target = std::abs (inputDb);
    // Rise quickly, fall at half the distance per tick.
    const float factor = target > displayDb ? 0.8f : 0.5f;
    displayDb = displayDb + (target - displayDb) * factor;

    if (std::abs (displayDb - target) > repaintThresholdDb)
        repaint();
}

float GRMeter::segmentFill (int index) const
{
    const float level = juce::jlimit (0.0f, 1.0f, displayDb / fullScaleDb);
    const float f = static_cast<float> (numSegments) * level - static_cast<float> (index);
    return f < 0.0f ? 0.0f : juce::jmin (f, 1.0f);
}

void GRMeter::paint (juce::Graphics& g)
{
    const float cx = static_cast<float> (getWidth()) * 0.5f;
    const juce::Colour haloColour = juce::Colours::white.withAlpha (0.3f);

    for (int i = 0; i < numSegments; ++i)
    {
        const float y = static_cast<float> (i) * segmentSpacing;
        const float f = segmentFill (i);

        juce::Colour colour = dotFullColour;
        if (f < 0.1f)
            colour = dotOffColour;
        else if (f < 0.4f)
            colour = dotLowColour;
        else if (f < 0.7f)
            colour = dotMidColour;
        else
        {
            g.setColour (haloColour);
            g.fillEllipse (cx - dotSize * 0.5f - 1.0f, y - 1.0f, dotSize + 2.0f, dotSize + 2.0f);
        }

        g.setColour (colour);
        g.fillEllipse (cx - dotSize * 0.5f, y, dotSize, dotSize);
    }
}
