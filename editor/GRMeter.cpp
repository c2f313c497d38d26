/*
 * Eases a displayed level towards the latest input and draws it as a column of dots. Setting a
 * reduction only stores it; the next advance(), from the 33 ms timer or an owner's call, moves the
 * level and asks for a repaint. Painting and the search for changed dots share the same fill and
 * look functions, so both agree on when a dot changes.
 */
#include "editor/GRMeter.h"

#include <cmath>

namespace
{
// Full scale of the column, whatever the number of dots.
constexpr float fullScaleDb = 20.0f;
} // namespace

GRMeter::GRMeter() { startTimer (33); }

GRMeter::~GRMeter() { stopTimer(); }

void GRMeter::setGainReduction (float newReductionDb) { inputDb = newReductionDb; }

void GRMeter::setNumSegments (int newNumSegments)
{
    numSegments = newNumSegments;
    resized();
    // The whole column is repainted because advance() only compares looks under one segment count.
    repaint();
}

void GRMeter::resized() {}

void GRMeter::timerCallback() { advance(); }

void GRMeter::advance()
{
    const float shownDb = displayDb;
    const float target = std::abs (inputDb);
    // Rise quickly, fall at half the distance per tick.
    const float factor = target > displayDb ? 0.8f : 0.5f;
    // With an input of 10 dB the level goes 0, 8, 9.6; back at 0 dB input it goes 10, 5, 2.5.
    displayDb = displayDb + (target - displayDb) * factor;

    // Only the dots about the edge of the lit run can change, and most steps change none.
    const float n = static_cast<float> (numSegments);
    const float lowLevel = juce::jlimit (0.0f, 1.0f, juce::jmin (shownDb, displayDb) / fullScaleDb);
    const float highLevel = juce::jlimit (0.0f, 1.0f, juce::jmax (shownDb, displayDb) / fullScaleDb);
    // From 0 to 8 dB with 20 dots this checks dots 0 to 9; the spare dot at each end absorbs
    // rounding.
    const int first = juce::jmax (0, static_cast<int> (std::floor (n * lowLevel)) - 1);
    const int last = juce::jmin (numSegments - 1, static_cast<int> (std::ceil (n * highLevel)) + 1);

    juce::Rectangle<int> changed;
    for (int i = first; i <= last; ++i)
        if (dotLook (segmentFill (shownDb, numSegments, i)) != dotLook (segmentFill (displayDb, numSegments, i)))
            changed = changed.isEmpty() ? dotArea (i) : changed.getUnion (dotArea (i));

    if (!changed.isEmpty())
        repaint (changed);
}

float GRMeter::segmentFill (int index) const { return segmentFill (displayDb, numSegments, index); }

float GRMeter::segmentFill (float db, int segments, int index)
{
    const float level = juce::jlimit (0.0f, 1.0f, db / fullScaleDb);
    // At 12.5 dB with 20 dots, dots 0 to 11 are full, dot 12 gets 0.5 and the rest 0.
    const float f = static_cast<float> (segments) * level - static_cast<float> (index);
    return f < 0.0f ? 0.0f : juce::jmin (f, 1.0f);
}

int GRMeter::dotLook (float fill) { return fill < 0.1f ? 0 : fill < 0.4f ? 1 : fill < 0.7f ? 2 : 3; }

juce::Rectangle<int> GRMeter::dotArea (int index) const
{
    const float cx = static_cast<float> (getWidth()) * 0.5f;
    const float y = static_cast<float> (index) * segmentSpacing;
    // Must cover the halo ellipse that paint() draws, or a dot that dims would leave halo pixels
    // behind.
    return juce::Rectangle<float> (cx - dotSize * 0.5f - 1.0f, y - 1.0f, dotSize + 2.0f, dotSize + 2.0f)
        .getSmallestIntegerContainer()
        .expanded (1);
}

void GRMeter::paint (juce::Graphics& g)
{
    const float cx = static_cast<float> (getWidth()) * 0.5f;
    const juce::Colour haloColour = juce::Colours::white.withAlpha (0.3f);

    for (int i = 0; i < numSegments; ++i)
    {
        const float y = static_cast<float> (i) * segmentSpacing;
        const int look = dotLook (segmentFill (i));
        if (look == 3)
        {
            g.setColour (haloColour);
            g.fillEllipse (cx - dotSize * 0.5f - 1.0f, y - 1.0f, dotSize + 2.0f, dotSize + 2.0f);
        }

        g.setColour (look == 0 ? dotOffColour : look == 1 ? dotLowColour : look == 2 ? dotMidColour : dotFullColour);
        g.fillEllipse (cx - dotSize * 0.5f, y, dotSize, dotSize);
    }
}
