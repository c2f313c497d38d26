#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A vertical column of dots showing the gate's gain reduction: one dot per decibel with the
// default 20 dots, lit from the top down. The value is smoothed on the meter's own timer.
class GRMeter : public juce::Component, public juce::Timer
{
public:
    GRMeter();
    ~GRMeter() override;

    // A gain reduction in dB; taken up by the next timer tick. A negative value shows like its
    // positive counterpart.
    void setGainReduction (float newReductionDb);
    void setNumSegments (int newNumSegments);

    // One smoothing step, repainting only the dots whose look it changed. The meter's own timer
    // calls it; an owner that runs a timer of its own may stop the meter's and call this instead.
    void advance();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    // Lit fraction, 0 to 1, of the dot with the given index.
    float segmentFill (int index) const;
    static float segmentFill (float db, int segments, int index);
    // What a dot with this lit fraction looks like: 0 off, 1 low, 2 mid, 3 full with its halo.
    static int dotLook (float fill);
    // Where dot i and its halo draw, widened for the anti-aliased edge.
    juce::Rectangle<int> dotArea (int index) const;

    juce::Colour dotOffColour{ juce::Colour (0xFF6C4C28).withAlpha (0.08f) };
    juce::Colour dotMidColour{ 0xFFE6D1B5 };
    juce::Colour dotLowColour{ juce::Colour (0xFFE6D1B5).withAlpha (0.62f) };
    juce::Colour dotFullColour{ juce::Colours::white };

    float inputDb = 0.0f;
    float displayDb = 0.0f;
    int numSegments = 20;
    float segmentSpacing = 7.0f;
    float dotSize = 4.0f;

    friend struct GRMeterTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GRMeter)
};
