#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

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

    // One animation step, repainting only where the halo's look changed: nothing while it
    // stands still. The overlay's own timer calls it; an owner that runs a timer of its own may
    // stop the overlay's and call this instead.
    void advance();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // What the next paint would draw, down to the colour bytes of the stops.
    struct Look
    {
        bool ambientShown = false;
        bool pointerShown = false;
        juce::uint32 ambientColours[8]{};
        juce::uint32 pointerColours[6]{};
        juce::Point<float> pointerCentre;
        juce::Rectangle<int> pointerArea;

        bool sameAmbient (const Look& other) const;
        bool samePointer (const Look& other) const;
    };

    void timerCallback() override;

    void prepareGradients();
    Look currentLook() const;
    void repaintWhereGlowShows (juce::Rectangle<int> area);

    void renderGlow();
    void renderGlow (const juce::RectangleList<int>& region);
    void applyMask();
    void applyMask (const juce::RectangleList<int>& region);
    static void
    maskArea (const juce::Image::BitmapData& glow, const juce::Image::BitmapData& mask, juce::Rectangle<int> area);
    void buildDistanceMask();
    void fillDistanceMask();
    void updateCover();
    void collectRenderRegion (const juce::Graphics& g);
    void fillAmbient (const juce::RectangleList<int>& region);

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
    // The overlay in square tiles; a tile is covered when some glow can remain in it after
    // masking. Paints render only covered tiles that they draw on, and a changed halo repaints
    // only covered tiles: on the face itself the glow is always cut away.
    std::vector<juce::uint8> coveredTiles;
    int tileColumns = 0;
    int tileRows = 0;
    bool coverValid = false;
    juce::RectangleList<int> cover;
    // The covered tiles that the current paint draws on; its storage is kept between paints.
    juce::RectangleList<int> renderRegion;

    Look shownLook;
    bool wholeAreaChanged = true;

    // The ambient glow stays where it is and only changes its colours, so for every pixel the
    // entry of the gradient's colour table that the framework would pick is worked out once;
    // each paint then fills the table and looks the pixels up.
    juce::ColourGradient ambientTableSource;
    std::vector<juce::uint16> ambientIndex;
    std::vector<juce::PixelARGB> ambientTable;
    juce::Point<float> ambientIndexCentre, ambientIndexEdge;
    juce::Rectangle<int> ambientIndexBounds;

    friend struct GlowOverlayTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowOverlay)
};
