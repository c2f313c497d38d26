#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A transparent layer over the whole editor that draws an animated halo around the face: an
// ambient glow (the opening flash, then breathing while audio passes) and a glow that follows
// the pointer. The face shape is cut out of the glow with a distance mask built from a mask
// picture, so the halo fades in over a few pixels outside the shape's edge.
class GlowOverlay : public juce::Component, public juce::Timer
{
public:
    struct GlowSettings
    {
        float maskOffsetX = 0.0f;
        float maskOffsetY = 0.0f;
        juce::Colour outerColour{ juce::Colours::white };
        juce::Colour midColour{ 0xFFFFF5EE };
        float breathStep = 0.14f;
        float introStep = 0.12f;
        float riseSmoothing = 0.05f;
        float fallSmoothing = 0.25f;
        float pointerLevel = 0.2f;
        float pointerRadius = 0.25f;
        float maxIntensity = 0.75f;
        float minIntensity = 0.0f;
        int featherRadius = 8;
        int frameRate = 30;
    };

    explicit GlowOverlay (const GlowSettings& settings);
    ~GlowOverlay() override;

    // Takes a handle to the picture (no pixel copy); its pixels with alpha above 0 form the shape.
    void setMaskImage (const juce::Image& newMaskImage);
    void startIntro();
    void setBreathing (bool shouldBreathe);
    // Fractions of the overlay's width and height; clamped to 0..1.
    void setPointerPosition (float x, float y);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    void renderGlow();
    void applyMask();
    void buildDistanceMask();
    void fillDistanceMask();

    GlowSettings glowSettings;
    juce::Image maskImage;
    juce::Image glowImage;
    float breathPhase = 0.0f;
    float ambientIntensity = 0.0f;
    float pointerIntensity = 0.0f;
    float pointerX = 0.5f;
    float pointerY = 0.5f;
    bool introActive = false;
    float introPhase = 0.0f;
    bool breathing = false;
    juce::Image distanceMask;
    bool distanceMaskValid = false;

    // Built once with all their stops; each paint only moves the centres and sets the colours,
    // so no frame allocates colour storage of its own.
    juce::ColourGradient ambientGradient;
    juce::ColourGradient pointerGradient;
    // Where the distance mask is above 0, i.e. where any glow can remain after masking: the
    // gradients need not be computed on the shape itself.
    juce::RectangleList<int> glowArea;

    friend struct GlowOverlayTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowOverlay)
};
