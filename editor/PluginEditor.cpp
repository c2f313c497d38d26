#include "editor/PluginEditor.h"

#include "processor/JuceCompat.h"
#include "processor/NumberText.h"

#include "EmbeddedAssets.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <utility>

namespace
{
const juce::Rectangle<int> kLogoZone{ 180, 31, 40, 65 };

constexpr int kTimerMs = 33;
constexpr float kKnobDragRate = 0.005f;
constexpr float kThresholdJumpDistance = 20.0f;
constexpr float kBubbleHeight = 20.0f;
constexpr float kBubblePadding = 12.0f;
constexpr float kBubbleFontHeight = 12.0f;
constexpr float kPointerAngleStart = 0.017453292f; // 1 degree
constexpr float kPointerAngleSpan = 4.537856f;     // 260 degrees

constexpr int kIntroFrames = 15;
constexpr float kIntroOffsetThreshold = 10.5f;
constexpr float kIntroOffsetAttack = 7.5000005f;
constexpr float kIntroOffsetRelease = 75.0f;

const juce::Colour kBaseFill{ 0xFFFFFFFF };
const juce::Colour kMissingFaceFill{ 0xFFF0EBE5 };
const juce::Colour kMissingFaceText{ 0xFFFF0000 };
const juce::Colour kBubbleFill{ 0xD95A4632 };
constexpr float kBubbleCorner = 4.0f;

juce::Image loadPicture (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

// The fraction of its range that a slider's value stands for; the ranges have no skew.
float valueFraction (const juce::Slider& slider)
{
    const auto v = (double) (float) slider.getValue();
    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    return (float) ((v - minimum) / (maximum - minimum));
}

void prepareHiddenSlider (
    juce::Slider& slider, double minimum, double maximum, double value, juce::Slider::SliderStyle style)
{
    slider.setRange (minimum, maximum, (double) 0.1f);
    slider.setValue (value, juce::dontSendNotification);
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    if (style == juce::Slider::RotaryVerticalDrag)
        slider.setRotaryParameters (0.0f, juce::MathConstants<float>::twoPi, false);
}

void prepareValueLabel (juce::Component& editor, juce::Label& label)
{
    label.setFont (quillmar::compat::plainFont (kBubbleFontHeight));
    label.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    editor.addAndMakeVisible (label);
    label.setVisible (false);
    label.toFront (false);
}

void launchInDefaultBrowser (const juce::URL& url) { url.launchInDefaultBrowser(); }

juce::Point<int> realPointer (const juce::Component& window) { return window.getMouseXYRelative(); }

float pointerAngle (const juce::Slider& slider)
{
    return valueFraction (slider) * kPointerAngleSpan + kPointerAngleStart;
}
} // namespace

QUILLMARAudioProcessorEditor::LinkOpener& QUILLMARAudioProcessorEditor::linkOpener()
{
    static LinkOpener opener{ launchInDefaultBrowser };
    return opener;
}

QUILLMARAudioProcessorEditor::PointerReader& QUILLMARAudioProcessorEditor::pointerReader()
{
    static PointerReader reader{ realPointer };
    return reader;
}

QUILLMARAudioProcessorEditor::QUILLMARAudioProcessorEditor (QUILLMARAudioProcessor& p)
    : AudioProcessorEditor (p), processorRef (p)
{
    faceImage = loadPicture (EmbeddedAssets::QUILLMAR_face_png, EmbeddedAssets::QUILLMAR_face_pngSize);
    attackPointerImage =
        loadPicture (EmbeddedAssets::knob_line_quillmar_attack_png, EmbeddedAssets::knob_line_quillmar_attack_pngSize);
    releasePointerImage = loadPicture (EmbeddedAssets::knob_line_quillmar_release_png,
                                       EmbeddedAssets::knob_line_quillmar_release_pngSize);
    thresholdHandleImage = loadPicture (EmbeddedAssets::thresh_slider_handle_quillmar_png,
                                        EmbeddedAssets::thresh_slider_handle_quillmar_pngSize);

    // Runs resized() at once, before any child exists.
    setSize (400, 400);

    reductionMeter.setNumSegments (20);
    reductionMeter.setBounds (272, 158, 20, 140);
    addAndMakeVisible (reductionMeter);
    // The window's own timer steps the meter and the glow, so that each tick paints the window
    // once, not once for every timer.
    reductionMeter.stopTimer();

    // The sliders' own ranges and values never reach a parameter: the attachments replace both.
    prepareHiddenSlider (thresholdSlider, -80.0, -10.0, -50.0, juce::Slider::LinearVertical);
    addChildComponent (thresholdSlider);
    prepareHiddenSlider (attackSlider, (double) 0.1f, 50.0, 20.0, juce::Slider::RotaryVerticalDrag);
    addChildComponent (attackSlider);
    prepareHiddenSlider (releaseSlider, 5.0, 500.0, 200.0, juce::Slider::RotaryVerticalDrag);
    addChildComponent (releaseSlider);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    thresholdAttachment = std::make_unique<SliderAttachment> (processorRef.apvts, "threshold", thresholdSlider);
    attackAttachment = std::make_unique<SliderAttachment> (processorRef.apvts, "attack", attackSlider);
    releaseAttachment = std::make_unique<SliderAttachment> (processorRef.apvts, "release", releaseSlider);

    // The labels only carry the bubbles' texts and bounds; paint() draws the bubbles.
    prepareValueLabel (*this, attackValueLabel);
    prepareValueLabel (*this, releaseValueLabel);
    prepareValueLabel (*this, thresholdValueLabel);

    glowMaskImage = loadPicture (EmbeddedAssets::QUILLMAR_glow_mask_png, EmbeddedAssets::QUILLMAR_glow_mask_pngSize);

    GlowOverlay::GlowSettings settings;
    settings.maskOffsetX = 37.0f;
    settings.maskOffsetY = 37.0f;
    settings.outerColour = juce::Colour (0xFFFFFFFF);
    settings.midColour = juce::Colour (0xFFFFF5EE);
    settings.breathStep = 0.14f;
    settings.introStep = 0.12f;
    settings.riseSmoothing = 0.05f;
    settings.fallSmoothing = 0.25f;
    settings.pointerLevel = 0.2f;
    settings.pointerRadius = 0.25f;
    settings.maxIntensity = 0.75f;
    settings.minIntensity = 0.0f;
    settings.featherRadius = 8;
    settings.frameRate = 30;

    glowLayer = std::make_unique<GlowOverlay> (settings);
    glowLayer->setMaskImage (glowMaskImage);
    glowLayer->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*glowLayer);
    glowLayer->setBounds (0, 0, 400, 400);
    glowLayer->toFront (false);
    glowLayer->startIntro();
    glowLayer->stopTimer();

    // The controls sweep up into place; only the sliders move, never the parameters. The targets
    // are the parameters' own values, so that the timer can tell when one has been changed.
    introTargetThreshold = parameterValue ("threshold");
    introTargetAttack = parameterValue ("attack");
    introTargetRelease = parameterValue ("release");
    thresholdSlider.setValue (introTargetThreshold - kIntroOffsetThreshold, juce::dontSendNotification);
    attackSlider.setValue (introTargetAttack - kIntroOffsetAttack, juce::dontSendNotification);
    releaseSlider.setValue (introTargetRelease - kIntroOffsetRelease, juce::dontSendNotification);

    // An attachment moves its slider, with notification, whenever its parameter changes: the
    // sweep then stops at once instead of drawing the controls away from what was set.
    for (auto* slider : { &thresholdSlider, &attackSlider, &releaseSlider })
        slider->onValueChange = [this] { finishIntro(); };

    // The first paint draws everything; from then on only what changes is repainted.
    describeDrawing (shown);
    startTimer (kTimerMs);
}

QUILLMARAudioProcessorEditor::~QUILLMARAudioProcessorEditor()
{
    stopTimer();
    glowLayer.reset();

    // Each attachment detaches from its slider, which must still exist.
    thresholdAttachment.reset();
    attackAttachment.reset();
    releaseAttachment.reset();

    juce::ImageCache::releaseUnusedImages();
}

void QUILLMARAudioProcessorEditor::resized()
{
    reductionMeter.setVisible (true);
    thresholdSlider.setVisible (true);
    attackSlider.setVisible (true);
    releaseSlider.setVisible (true);

    if (glowLayer != nullptr)
    {
        glowLayer->setBounds (0, 0, getWidth(), getHeight());
        glowLayer->setVisible (true);
        glowLayer->toFront (false);
    }
}

//==============================================================================
// Drawing

void QUILLMARAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (kBaseFill);

    const auto bounds = getLocalBounds().toFloat();

    if (faceImage.isValid())
    {
        drawFace (g);
    }
    else
    {
        g.fillAll (kMissingFaceFill);
        g.setColour (kMissingFaceText);
        g.drawText ("BACKGROUND PNG NOT FOUND", bounds, juce::Justification::centred, true);
    }

    drawThresholdHandle (g);
    drawAttackPointer (g);
    drawReleasePointer (g);

    const auto drawBubble = [&g] (const juce::Label& label, bool wanted)
    {
        if (!wanted || !label.isVisible())
            return;

        const auto r = label.getBounds().toFloat();
        g.setColour (kBubbleFill);
        g.fillRoundedRectangle (r, kBubbleCorner);
        g.setColour (juce::Colours::white);
        g.setFont (quillmar::compat::plainFont (kBubbleFontHeight));
        g.drawText (label.getText(), r, juce::Justification::centred, true);
    };

    drawBubble (attackValueLabel, hoverAttack);
    drawBubble (releaseValueLabel, hoverRelease);
    drawBubble (thresholdValueLabel, hoverThreshold);
}

void QUILLMARAudioProcessorEditor::drawFace (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto frameWidth = juce::roundToInt (bounds.getWidth() * scale);
    const auto frameHeight = juce::roundToInt (bounds.getHeight() * scale);

    if (frameWidth <= 0 || frameHeight <= 0)
        return;

    if (faceFrameSource.getPixelData() != faceImage.getPixelData() || faceFrame.getWidth() != frameWidth ||
        faceFrame.getHeight() != frameHeight)
    {
        // Opaque, so kept without alpha: copying it out is then a plain copy, not a blend, with
        // the same pixels.
        faceFrame = juce::Image (juce::Image::RGB, frameWidth, frameHeight, false);
        juce::Graphics frame (faceFrame);
        frame.addTransform (juce::AffineTransform::scale (scale));
        frame.fillAll (kBaseFill);
        frame.drawImage (faceImage, bounds, juce::RectanglePlacement::stretchToFit);
        faceFrameSource = faceImage;
    }

    g.drawImage (faceFrame, bounds, juce::RectanglePlacement::stretchToFit);
}

juce::Rectangle<int> QUILLMARAudioProcessorEditor::handleTarget() const
{
    const auto f = valueFraction (thresholdSlider);
    const auto yCentre = thresholdTrackBottom - f * (thresholdTrackBottom - thresholdTrackTop);
    const auto halfWidth = (float) thresholdHandleImage.getWidth() * 0.5f;
    const auto halfHeight = (float) thresholdHandleImage.getHeight() * 0.5f;
    return { (int) (thresholdTrackX - halfWidth * 0.5f),
             (int) (yCentre - halfHeight * 0.5f),
             (int) halfWidth,
             (int) halfHeight };
}

void QUILLMARAudioProcessorEditor::drawThresholdHandle (juce::Graphics& g)
{
    if (!thresholdHandleImage.isValid())
        return;

    const auto target = handleTarget();
    g.drawImage (thresholdHandleImage,
                 target.getX(),
                 target.getY(),
                 target.getWidth(),
                 target.getHeight(),
                 0,
                 0,
                 thresholdHandleImage.getWidth(),
                 thresholdHandleImage.getHeight(),
                 false);
}

void QUILLMARAudioProcessorEditor::drawAttackPointer (juce::Graphics& g)
{
    drawPointer (g, attackPointerImage, attackSlider, attackKnobArea);
}

void QUILLMARAudioProcessorEditor::drawReleasePointer (juce::Graphics& g)
{
    drawPointer (g, releasePointerImage, releaseSlider, releaseKnobArea);
}

void QUILLMARAudioProcessorEditor::drawPointer (juce::Graphics& g,
                                                const juce::Image& picture,
                                                const juce::Slider& slider,
                                                juce::Rectangle<float> knobArea)
{
    if (!picture.isValid())
        return;

    g.drawImageTransformed (picture, pointerTransform (picture, slider, knobArea), false);
}

juce::AffineTransform QUILLMARAudioProcessorEditor::pointerTransform (const juce::Image& picture,
                                                                      const juce::Slider& slider,
                                                                      juce::Rectangle<float> knobArea)
{
    const auto angle = pointerAngle (slider);
    const auto w = (float) picture.getWidth();
    const auto h = (float) picture.getHeight();

    // Half size, centred on the origin, turned, then moved onto the knob's centre.
    return juce::AffineTransform::scale (0.5f)
        .translated (-w * 0.5f * 0.5f, -h * 0.5f * 0.5f)
        .rotated (angle)
        .translated (knobArea.getX() + knobArea.getWidth() * 0.5f, knobArea.getY() + knobArea.getHeight() * 0.5f);
}

void QUILLMARAudioProcessorEditor::describeDrawing (Drawn& d) const
{
    d.pictures[0] = faceImage;
    d.pictures[1] = thresholdHandleImage;
    d.pictures[2] = attackPointerImage;
    d.pictures[3] = releasePointerImage;

    // Each part's area takes in the anti-aliased pixels along its edges.
    d.handleArea = thresholdHandleImage.isValid() ? handleTarget().expanded (1) : juce::Rectangle<int>();

    const auto pointerArea = [] (const juce::Image& picture, const juce::Slider& slider, juce::Rectangle<float> area)
    {
        if (!picture.isValid())
            return juce::Rectangle<int>();
        return picture.getBounds()
            .toFloat()
            .transformedBy (pointerTransform (picture, slider, area))
            .getSmallestIntegerContainer()
            .expanded (1);
    };
    d.attackAngle = pointerAngle (attackSlider);
    d.attackArea = pointerArea (attackPointerImage, attackSlider, attackKnobArea);
    d.releaseAngle = pointerAngle (releaseSlider);
    d.releaseArea = pointerArea (releasePointerImage, releaseSlider, releaseKnobArea);

    const auto describeBubble = [] (Bubble& b, const juce::Label& label, bool wanted)
    {
        // The label's own changes repaint its area too, so they count even while no bubble shows.
        b.labelVisible = label.isVisible();
        b.drawn = wanted && b.labelVisible;
        b.area = label.getBounds().expanded (1);
        b.text = label.getText();
    };
    describeBubble (d.bubbles[0], attackValueLabel, hoverAttack);
    describeBubble (d.bubbles[1], releaseValueLabel, hoverRelease);
    describeBubble (d.bubbles[2], thresholdValueLabel, hoverThreshold);
}

void QUILLMARAudioProcessorEditor::repaintChangedParts()
{
    describeDrawing (now);

    if (!std::equal (std::begin (now.pictures), std::end (now.pictures), std::begin (shown.pictures)))
    {
        repaint();
        std::swap (shown, now);
        return;
    }

    juce::Rectangle<int> area;
    const auto moved = [&area] (juce::Rectangle<int> before, juce::Rectangle<int> after)
    {
        for (const auto& r : { before, after })
            if (!r.isEmpty())
                area = area.isEmpty() ? r : area.getUnion (r);
    };

    if (now.handleArea != shown.handleArea)
        moved (shown.handleArea, now.handleArea);
    if (!std::equal_to<float>() (now.attackAngle, shown.attackAngle) || now.attackArea != shown.attackArea)
        moved (shown.attackArea, now.attackArea);
    if (!std::equal_to<float>() (now.releaseAngle, shown.releaseAngle) || now.releaseArea != shown.releaseArea)
        moved (shown.releaseArea, now.releaseArea);

    for (size_t i = 0; i < std::size (now.bubbles); ++i)
    {
        const auto& a = shown.bubbles[i];
        const auto& b = now.bubbles[i];
        if (a.drawn != b.drawn || a.labelVisible != b.labelVisible || a.area != b.area || a.text != b.text)
            moved (a.area, b.area);
    }

    // The framework draws a scaled or turned picture in runs along each row, and a bubble's text
    // glyph by glyph; where a repainted area cuts through one, the pixels come out a shade
    // different from those of a whole repaint. So the area takes in every picture and shown
    // bubble it reaches whole, and goes out as one rectangle, which also takes in the repaints
    // that the labels ask for themselves.
    const juce::Rectangle<int> wholeParts[] = {
        now.handleArea,
        now.attackArea,
        now.releaseArea,
        now.bubbles[0].drawn ? now.bubbles[0].area : juce::Rectangle<int>(),
        now.bubbles[1].drawn ? now.bubbles[1].area : juce::Rectangle<int>(),
        now.bubbles[2].drawn ? now.bubbles[2].area : juce::Rectangle<int>(),
    };
    for (bool grew = !area.isEmpty(); grew;)
    {
        grew = false;
        for (const auto& part : wholeParts)
            if (part.intersects (area) && !area.contains (part))
            {
                area = area.getUnion (part);
                grew = true;
            }
    }

    if (!area.isEmpty())
        repaint (area);

    std::swap (shown, now);
}

//==============================================================================
// Mouse

float QUILLMARAudioProcessorEditor::handleCentreY (float thresholdValue) const
{
    const auto minimum = thresholdSlider.getMinimum();
    const auto maximum = thresholdSlider.getMaximum();
    const auto n = (float) (((double) thresholdValue - minimum) / (maximum - minimum));
    return thresholdTrackBottom - n * (thresholdTrackBottom - thresholdTrackTop);
}

float QUILLMARAudioProcessorEditor::thresholdAtHandleY (float centreY) const
{
    const auto minimum = (float) thresholdSlider.getMinimum();
    const auto maximum = (float) thresholdSlider.getMaximum();
    return (1.0f - (centreY - thresholdTrackTop) / (thresholdTrackBottom - thresholdTrackTop)) * (maximum - minimum) +
           minimum;
}

juce::Rectangle<float> QUILLMARAudioProcessorEditor::handleHoverArea() const
{
    const auto w = (float) thresholdHandleImage.getWidth();
    const auto h = (float) thresholdHandleImage.getHeight();
    const auto c = handleCentreY ((float) thresholdSlider.getValue());
    return { thresholdTrackX - w / 4.0f, c - h / 4.0f, w / 2.0f, h / 2.0f };
}

void QUILLMARAudioProcessorEditor::showValueText (juce::Label& label, const juce::Slider& slider, const char* unit)
{
    auto& text = bubbleTextOf (label);
    const auto value = slider.getValue();
    if (std::equal_to<double>() (value, text.value))
        return;

    text.value = value;
    label.setText (quillmar::numberText::oneDecimal ((float) value) + unit, juce::dontSendNotification);
    const auto font = quillmar::compat::plainFont (kBubbleFontHeight);
    text.width = std::ceil (quillmar::compat::stringWidth (font, label.getText())) + kBubblePadding;
}

QUILLMARAudioProcessorEditor::BubbleText& QUILLMARAudioProcessorEditor::bubbleTextOf (const juce::Label& label)
{
    if (&label == &attackValueLabel)
        return attackText;
    return &label == &releaseValueLabel ? releaseText : thresholdText;
}

void QUILLMARAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    const juce::Point<float> p ((float) e.x, (float) e.y);

    hoverAttack = attackKnobArea.contains (p);
    if (hoverAttack)
        showValueText (attackValueLabel, attackSlider, " ms");

    hoverRelease = releaseKnobArea.contains (p);
    if (hoverRelease)
        showValueText (releaseValueLabel, releaseSlider, " ms");

    hoverThreshold = handleHoverArea().contains (p);
    if (hoverThreshold)
        showValueText (thresholdValueLabel, thresholdSlider, " dB");

    setMouseCursor (kLogoZone.contains (e.x, e.y) ? juce::MouseCursor::PointingHandCursor
                                                  : juce::MouseCursor::NormalCursor);
    repaintChangedParts();
}

void QUILLMARAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const juce::Rectangle<float> thresholdHitBox{ thresholdTrackX - 35.0f,
                                                  thresholdTrackTop - 40.0f,
                                                  70.0f,
                                                  (thresholdTrackBottom - thresholdTrackTop) + 50.0f };

    // A press takes the controls over from the opening sweep: the drag starts from the
    // parameter's value, not from a value that was only drawn.
    if (attackKnobArea.contains (p) || releaseKnobArea.contains (p) || thresholdHitBox.contains (p))
        finishIntro();

    if (attackKnobArea.contains (p))
    {
        draggingAttack = true;
        lastDragY = p.y;
        hoverAttack = true;
        showValueText (attackValueLabel, attackSlider, " ms");
    }
    else if (releaseKnobArea.contains (p))
    {
        draggingRelease = true;
        lastDragY = p.y;
        hoverRelease = true;
        showValueText (releaseValueLabel, releaseSlider, " ms");
    }
    else if (thresholdHitBox.contains (p))
    {
        draggingThreshold = true;
        hoverThreshold = true;

        const auto c = handleCentreY ((float) thresholdSlider.getValue());
        lastDragY = p.y;

        // A press far from the handle moves it there first; a press on or near it grabs it
        // where it is.
        if (std::abs (p.y - c) > kThresholdJumpDistance)
        {
            const auto h = juce::jlimit (thresholdTrackTop, thresholdTrackBottom, p.y);
            thresholdSlider.setValue (thresholdAtHandleY (h), juce::sendNotificationSync);
            thresholdGrabY = h;
        }
        else
        {
            thresholdGrabY = c;
        }

        showValueText (thresholdValueLabel, thresholdSlider, " dB");
    }

    // A knob press may have ended the sweep or renewed a shown bubble's text.
    repaintChangedParts();
}

void QUILLMARAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;

    const auto dragKnob = [this, p] (juce::Slider& slider, juce::Label& label)
    {
        const auto v = (float) slider.getValue();
        const auto span = (float) slider.getMaximum() - (float) slider.getMinimum();
        slider.setValue (v + span * (lastDragY - p.y) * kKnobDragRate, juce::sendNotificationSync);
        lastDragY = p.y;
        showValueText (label, slider, " ms");
    };

    if (draggingAttack)
    {
        dragKnob (attackSlider, attackValueLabel);
    }
    else if (draggingRelease)
    {
        dragKnob (releaseSlider, releaseValueLabel);
    }
    else if (draggingThreshold)
    {
        // lastDragY stays at the press, so the handle keeps its offset from the pointer.
        const auto h = juce::jlimit (thresholdTrackTop, thresholdTrackBottom, (p.y - lastDragY) + thresholdGrabY);
        thresholdSlider.setValue (thresholdAtHandleY (h), juce::sendNotificationSync);
        showValueText (thresholdValueLabel, thresholdSlider, " dB");
    }

    // Also when nothing is dragged: like every handler, it leaves the window drawn as it stands,
    // a change from the host since the last tick included.
    repaintChangedParts();
}

void QUILLMARAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    // A click on the logo, like any button: the press must have begun there too, or the end of a
    // drag that happens to pass over the logo would open the page.
    if (kLogoZone.contains (e.x, e.y) && kLogoZone.contains (e.getMouseDownX(), e.getMouseDownY()))
        if (auto& open = linkOpener())
            open (juce::URL (logoLinkUrl));

    draggingAttack = false;
    draggingRelease = false;
    draggingThreshold = false;
    hoverAttack = false;
    hoverRelease = false;
    hoverThreshold = false;
    repaintChangedParts();
}

void QUILLMARAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    // No mouseMove comes once the pointer has left: without this the bubbles would stay on.
    hoverAttack = false;
    hoverRelease = false;
    hoverThreshold = false;
    repaintChangedParts();
}

//==============================================================================
// Timer

void QUILLMARAudioProcessorEditor::timerCallback()
{
    // The play head may only be asked inside processBlock, which records whether the
    // transport runs; no block yet (or no play head) reads as stopped, and so does a flag that
    // no block has renewed for a while (a host that stops processing, or bypasses).
    const auto blocksFlowing = blockWatch.blocksFlowing (processorRef.processedBlocks.load (std::memory_order_relaxed));
    float reduction = 0.0f;
    if (blocksFlowing && processorRef.hostTransportRunning.load (std::memory_order_relaxed))
        reduction = processorRef.gainReductionDb[0].load (std::memory_order_relaxed);
    reductionMeter.setGainReduction (reduction);
    reductionMeter.advance();

    // Before the bubbles, so that they show the values drawn in this frame.
    if (introRunning)
        stepIntro();

    // A shown bubble takes the control's value at every tick: the host may have changed it.
    const auto placeKnobBubble = [&] (juce::Label& label,
                                      const juce::Slider& slider,
                                      bool wanted,
                                      juce::Rectangle<float> area,
                                      const juce::Image& pointer)
    {
        if (!wanted)
        {
            label.setVisible (false);
            return;
        }

        showValueText (label, slider, " ms");
        const auto width = bubbleTextOf (label).width;
        const auto x = area.getCentreX() - width / 2.0f;
        const auto y = area.getCentreY() - (float) pointer.getHeight() / 4.0f - 9.0f;
        label.setBounds ((int) x, (int) y, (int) width, (int) kBubbleHeight);
        label.setVisible (true);
    };

    placeKnobBubble (attackValueLabel, attackSlider, hoverAttack, attackKnobArea, attackPointerImage);
    placeKnobBubble (releaseValueLabel, releaseSlider, hoverRelease, releaseKnobArea, releasePointerImage);

    if (hoverThreshold)
    {
        showValueText (thresholdValueLabel, thresholdSlider, " dB");
        const auto width = thresholdText.width;
        const auto c = handleCentreY ((float) thresholdSlider.getValue());
        const auto x = thresholdTrackX + (float) thresholdHandleImage.getWidth() / 4.0f - 15.0f;
        const auto y = c - (float) thresholdHandleImage.getHeight() / 4.0f - 13.0f;
        thresholdValueLabel.setBounds ((int) x, (int) y, (int) width, (int) kBubbleHeight);
        thresholdValueLabel.setVisible (true);
    }
    else
    {
        thresholdValueLabel.setVisible (false);
    }

    if (glowLayer != nullptr)
    {
        // The signal flag of the last block goes stale with the transport flag: no audio passes.
        glowLayer->setBreathing (blocksFlowing && processorRef.signalPresent.load (std::memory_order_relaxed));

        const auto m = pointerReader() (*this);
        const auto x = juce::jlimit (0.0f, 1.0f, (float) m.x / (float) getWidth());
        const auto y = juce::jlimit (0.0f, 1.0f, (float) m.y / (float) getHeight());
        glowLayer->setPointerPosition (x, y);
        glowLayer->advance();
    }

    repaintChangedParts();
}

void QUILLMARAudioProcessorEditor::stepIntro()
{
    // A parameter that changed since the sweep began ends it, also when the change reached only
    // the parameter so far (from another thread) or left its slider where the sweep had put it.
    const auto changed = [this] (const char* id, float target)
    { return !std::equal_to<float>() (parameterValue (id), target); };
    if (changed ("threshold", introTargetThreshold) || changed ("attack", introTargetAttack) ||
        changed ("release", introTargetRelease))
    {
        finishIntro();
        return;
    }

    ++introFrame;
    const auto t = (float) introFrame / (float) kIntroFrames;
    const auto e = 1.0f - (1.0f - t) * (1.0f - t);

    const auto sweep = [e] (juce::Slider& slider, float target, float offset)
    { slider.setValue ((target - offset) + e * offset, juce::dontSendNotification); };

    sweep (thresholdSlider, introTargetThreshold, kIntroOffsetThreshold);
    sweep (attackSlider, introTargetAttack, kIntroOffsetAttack);
    sweep (releaseSlider, introTargetRelease, kIntroOffsetRelease);

    if (introFrame >= kIntroFrames)
        finishIntro();
}

// Ends the sweep with every control at its parameter's current value; the parameters never see it.
void QUILLMARAudioProcessorEditor::finishIntro()
{
    if (!introRunning)
        return;

    introRunning = false;
    thresholdSlider.setValue (parameterValue ("threshold"), juce::dontSendNotification);
    attackSlider.setValue (parameterValue ("attack"), juce::dontSendNotification);
    releaseSlider.setValue (parameterValue ("release"), juce::dontSendNotification);
}

float QUILLMARAudioProcessorEditor::parameterValue (const char* parameterId) const
{
    // The parameter's own value: while its listeners hear of a change, the attachment among
    // them, the value tree state's raw copy may still hold the old one.
    const auto* parameter = processorRef.apvts.getParameter (parameterId);
    return parameter->convertFrom0to1 (parameter->getValue());
}
