/*
 * Drives a plug-in editor by hand in unit tests, with no message loop, real mouse or waiting for a
 * timer. The fixture owns a processor and at most one editor; its helpers call the editor's mouse
 * handlers and timer callback directly, so each effect is complete when the helper returns. An
 * accessor struct hands out the editor's internals by reference, and a listener counts what
 * parameter changes send out. Plain test pictures can stand in for the real ones, so drawn shapes
 * can be read from pixels.
 */
#pragma once

#include "editor/PluginEditor.h"
#include "support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>
#include <vector>

// Reads and replaces the editor's private parts.
struct EditorTestAccess
{
    using Editor = QUILLMARAudioProcessorEditor;

    // These references point into the editor itself, so they dangle once it is reset or reopened.
    static juce::Slider& thresholdSlider (Editor& e) { return e.thresholdSlider; }
    static juce::Slider& attackSlider (Editor& e) { return e.attackSlider; }
    static juce::Slider& releaseSlider (Editor& e) { return e.releaseSlider; }
    static juce::Label& attackLabel (Editor& e) { return e.attackValueLabel; }
    static juce::Label& releaseLabel (Editor& e) { return e.releaseValueLabel; }
    static juce::Label& thresholdLabel (Editor& e) { return e.thresholdValueLabel; }
    static GRMeter& meter (Editor& e) { return e.reductionMeter; }
    // The editor keeps ownership; the pointer is null if the editor has no glow layer.
    static GlowOverlay* glow (Editor& e) { return e.glowLayer.get(); }

    // The hover flags come back as writable references so a test can force a state, while the drag
    // flags below are copies and can only be read.
    static bool& hoverAttack (Editor& e) { return e.hoverAttack; }
    static bool& hoverRelease (Editor& e) { return e.hoverRelease; }
    static bool& hoverThreshold (Editor& e) { return e.hoverThreshold; }
    static bool draggingAttack (const Editor& e) { return e.draggingAttack; }
    static bool draggingRelease (const Editor& e) { return e.draggingRelease; }
    static bool draggingThreshold (const Editor& e) { return e.draggingThreshold; }

    static bool introRunning (const Editor& e) { return e.introRunning; }
    static int introFrame (const Editor& e) { return e.introFrame; }

    // Assigning through these references swaps the picture the editor holds.
    static juce::Image& faceImage (Editor& e) { return e.faceImage; }
    static juce::Image& thresholdHandleImage (Editor& e) { return e.thresholdHandleImage; }
    static juce::Image& attackPointerImage (Editor& e) { return e.attackPointerImage; }
    static juce::Image& releasePointerImage (Editor& e) { return e.releasePointerImage; }
    static juce::Image& glowMaskImage (Editor& e) { return e.glowMaskImage; }
};

// Records what reaches the host: every value change and gesture of the three parameters.
struct HostParameterLog : juce::AudioProcessorParameter::Listener
{
    // Listening starts here, so values set before construction are not logged. Build the log after
    // the set-up calls to setParameter. The processor must outlive it, because the destructor
    // unregisters through the stored reference.
    explicit HostParameterLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~HostParameterLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // Only the parameter's index is kept, not the value. The call arrives on whichever thread
    // changed the parameter, and the vector has no lock.
    void parameterValueChanged (int index, float) override { changes.push_back (index); }
    // Begin and end both count, so one complete gesture adds 2.
    void parameterGestureChanged (int, bool) override { ++gestures; }

    juce::AudioProcessor& processor;
    std::vector<int> changes;
    int gestures = 0;
};

// A mouse event on the component at the given point, as the mouse source would send it.
inline juce::MouseEvent mouseEventOn (
    juce::Component& component, juce::Point<float> at, juce::Point<float> downAt, bool dragged, bool buttonDown)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             at,
                             juce::ModifierKeys (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0),
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             downAt,
                             now,
                             1,
                             dragged);
}

// A processor with its editor, the link opener replaced by a recorder, and the editor's
// handlers and timer driven by hand.
class EditorTest : public JuceTest
{
protected:
    using Editor = QUILLMARAudioProcessorEditor;

    void SetUp() override
    {
        // The opener is shared by all editors, so the previous one is saved before the
        // replacement, whose lambda captures this fixture and must not outlive it.
        savedOpener = Editor::linkOpener();
        Editor::linkOpener() = [this] (const juce::URL& url) { openedLinks.push_back (url.toString (false)); };
    }

    void TearDown() override
    {
        // The editor goes first, while the recorder is still installed.
        editor.reset();
        Editor::linkOpener() = savedOpener;
    }

    Editor& open()
    {
        // The old editor is destroyed before its successor is built, so references from an earlier
        // open() are invalid afterwards.
        editor.reset();
        auto* made = processor.createEditor();
        editor.reset (dynamic_cast<Editor*> (made));
        if (editor == nullptr)
            delete made;
        return *editor;
    }

    // An editor whose opening sweep has run out.
    Editor& openSettled()
    {
        open();
        // The sweep still runs after 14 ticks and ends on the 15th.
        tick (15);
        return *editor;
    }

    void tick (int times = 1)
    {
        // Calling through the Timer base works whatever access the editor gives its override.
        for (int i = 0; i < times; ++i)
            static_cast<juce::Timer&> (*editor).timerCallback();
    }

    juce::MouseEvent event (float x, float y, juce::Point<float> downAt, bool dragged) const
    {
        return mouseEventOn (*editor, { x, y }, downAt, dragged, true);
    }

    void move (float x, float y) { editor->mouseMove (event (x, y, { x, y }, false)); }
    void down (float x, float y)
    {
        // Kept as the press position for later drag() and up() calls: down (200, 182) then drag
        // (200, 170) reports a drag of 12 pixels upward.
        pressedAt = { x, y };
        editor->mouseDown (event (x, y, pressedAt, false));
    }
    void drag (float x, float y) { editor->mouseDrag (event (x, y, pressedAt, true)); }
    void up (float x, float y) { editor->mouseUp (event (x, y, pressedAt, true)); }
    void leave (float x, float y) { editor->mouseExit (event (x, y, { x, y }, false)); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    void setParameter (const char* id, float value)
    {
        auto& p = parameter (id);
        // The host interface takes 0 to 1, so the real-unit value is normalised first. Listeners
        // are notified, as for a host change.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // The raw value is in real units, such as milliseconds or dB, not 0 to 1.
    float parameterValue (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // The editor's own drawing, without its children.
    juce::Image renderEditorOnly()
    {
        // Cleared to transparent, so pixels the editor leaves unpainted have alpha 0.
        juce::Image image (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }

    static bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        // Rows are compared one at a time because a line may be padded beyond its pixels. At 4
        // bytes per ARGB pixel, a 400-pixel row compares 1600 bytes. Both images need the same
        // pixel format.
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) !=
                0)
                return false;
        return true;
    }

    // Declared before the editor so that it is destroyed after it.
    QUILLMARAudioProcessor processor;
    std::unique_ptr<Editor> editor;
    std::vector<juce::String> openedLinks;
    juce::Point<float> pressedAt;

private:
    Editor::LinkOpener savedOpener;
};

// Pictures with plain known colours, so that drawn geometry can be read back from pixels.
namespace testPictures
{
inline juce::Image solid (int w, int h, juce::Colour colour)
{
    // No initial clearing is needed, since the next call fills every pixel.
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

// A 159 x 159 pointer: a bar from the centre straight up, so an unturned pointer points at 12 o'clock.
inline juce::Image pointer (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 159, 159, true);
    // Covers x 74 to 85 and y 8 to 79, ending at the middle row of 0 to 158.
    image.clear ({ 74, 8, 12, 72 }, colour);
    return image;
}
} // namespace testPictures
