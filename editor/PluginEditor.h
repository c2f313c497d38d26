#pragma once

#include "editor/BlockWatch.h"
#include "editor/GRMeter.h"
#include "editor/GlowOverlay.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>
#include <memory>

// The plug-in's 400 x 400 window. The face, the fader handle and the knob pointers are drawn
// from embedded pictures; three sliders that never get a size hold the values and pass every
// change made here to the parameters through their attachments.
class QUILLMARAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit QUILLMARAudioProcessorEditor (QUILLMARAudioProcessor&);
    ~QUILLMARAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void timerCallback() override;

    // The page that the logo on the face opens (a build setting).
    static constexpr const char* logoLinkUrl = QUILLMAR_LOGO_LINK_URL;

    // What a release over the logo calls. By default it opens the page in the default browser,
    // which forks a detached process: tests put a recorder here instead.
    using LinkOpener = std::function<void (const juce::URL&)>;
    static LinkOpener& linkOpener();

    // Where the timer finds the mouse pointer, relative to the given window. By default the
    // framework's reading of the real pointer, wherever it is; without a display there is no
    // pointer, so tests and benchmarks put a scripted one here.
    using PointerReader = std::function<juce::Point<int> (const juce::Component&)>;
    static PointerReader& pointerReader();

private:
    void drawThresholdHandle (juce::Graphics&);
    void drawAttackPointer (juce::Graphics&);
    void drawReleasePointer (juce::Graphics&);
    void drawPointer (juce::Graphics&, const juce::Image&, const juce::Slider&, juce::Rectangle<float> knobArea);
    void drawFace (juce::Graphics&);
    juce::Rectangle<int> handleTarget() const;
    static juce::AffineTransform
    pointerTransform (const juce::Image&, const juce::Slider&, juce::Rectangle<float> knobArea);

    // What paint() draws from the editor's state, as far as it can change while the window is
    // open. The timer and the mouse handlers repaint only what differs from the last one.
    struct Bubble
    {
        bool drawn = false;
        bool labelVisible = false;
        juce::Rectangle<int> area;
        juce::String text;
    };
    struct Drawn
    {
        juce::Image pictures[4];
        juce::Rectangle<int> handleArea;
        float attackAngle = 0.0f;
        juce::Rectangle<int> attackArea;
        float releaseAngle = 0.0f;
        juce::Rectangle<int> releaseArea;
        Bubble bubbles[3];
    };
    void describeDrawing (Drawn&) const;
    void repaintChangedParts();

    float handleCentreY (float thresholdValue) const;
    float thresholdAtHandleY (float centreY) const;
    juce::Rectangle<float> handleHoverArea() const;
    // Writes the slider's value into its bubble, unless the bubble already shows that value: the
    // timer asks at every tick, and a new text costs allocations.
    void showValueText (juce::Label&, const juce::Slider&, const char* unit);
    void stepIntro();
    void finishIntro();
    float parameterValue (const char* parameterId) const;

    QUILLMARAudioProcessor& processorRef;
    BlockWatch blockWatch{ processorRef.processedBlocks.load (std::memory_order_relaxed) };

    juce::Image faceImage;
    juce::Image attackPointerImage;
    juce::Image releasePointerImage;
    juce::Image thresholdHandleImage;

    juce::Rectangle<float> attackKnobArea{ 150.0f, 132.0f, 100.0f, 100.0f };
    juce::Rectangle<float> releaseKnobArea{ 150.0f, 212.0f, 100.0f, 100.0f };
    float thresholdTrackX = 124.0f;
    float thresholdTrackTop = 169.0f;
    float thresholdTrackBottom = 294.0f;

    bool draggingAttack = false;
    bool draggingRelease = false;
    bool draggingThreshold = false;
    float lastDragY = 0.0f;
    float thresholdGrabY = 0.0f;

    juce::Label attackValueLabel;
    juce::Label releaseValueLabel;
    juce::Label thresholdValueLabel;
    // The value that a bubble's text was last made from (NaN: none yet), and the width it takes.
    struct BubbleText
    {
        double value = std::numeric_limits<double>::quiet_NaN();
        float width = 0.0f;
    };
    BubbleText attackText, releaseText, thresholdText;
    BubbleText& bubbleTextOf (const juce::Label&);
    bool hoverAttack = false;
    bool hoverRelease = false;
    bool hoverThreshold = false;

    GRMeter reductionMeter;

    // Declared before the sliders they bind, so the destructor releases them explicitly.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> thresholdAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attackAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> releaseAttachment;

    juce::Slider thresholdSlider;
    juce::Slider attackSlider;
    juce::Slider releaseSlider;

    std::unique_ptr<GlowOverlay> glowLayer;
    juce::Image glowMaskImage;

    bool introRunning = true;
    int introFrame = 0;
    float introTargetThreshold = 0.0f;
    float introTargetAttack = 0.0f;
    float introTargetRelease = 0.0f;

    // The face as drawn over the white base, scaled once: rescaling the 826-pixel picture on
    // every frame would cost most of a frame's paint. Rebuilt when the picture or the size in
    // physical pixels changes.
    juce::Image faceFrame;
    juce::Image faceFrameSource;

    // What the window shows since the last repaint request, and the scratch record compared
    // with it; both are kept so that comparing allocates nothing.
    Drawn shown;
    Drawn now;

    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QUILLMARAudioProcessorEditor)
};
