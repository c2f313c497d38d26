#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>

// Stands in for the window system under a top-level component: it takes every repaint request
// that reaches the component, from the component itself or from any child, and on flush()
// paints only those areas into a screen picture that persists from one flush to the next, the
// way a native window's peer does: one software context clipped to the requested region, and the
// component painted whole into it.
//
// The requests are caught as the framework hands them to a component's cached image, which it
// does for every repaint of a visible component before passing it on towards a peer. A top-level
// component painted through paintEntireComponent never draws through that cached image, so the
// component paints exactly as it would in a window.
class RepaintedScreen
{
public:
    explicit RepaintedScreen (juce::Component& c) : component (c)
    {
        component.setVisible (true);
        component.setCachedComponentImage (new Recorder (*this));
        screen = juce::Image (juce::Image::ARGB,
                              component.getWidth(),
                              component.getHeight(),
                              true,
                              juce::SoftwareImageType());
        // A window that has just appeared is painted whole.
        requested = component.getLocalBounds();
        flush();
        paints = 0;
    }

    ~RepaintedScreen() { component.setCachedComponentImage (nullptr); }

    // The areas asked for since the last flush.
    const juce::RectangleList<int>& pending() const { return requested; }

    // Paints what was asked for; false when nothing was.
    bool flush()
    {
        if (requested.isEmpty())
            return false;

        // As a window with transparency does, the areas start out clear.
        for (const auto& r : requested)
            screen.clear (r);

        {
            juce::LowLevelGraphicsSoftwareRenderer context (screen, {}, requested);
            juce::Graphics g (context);
            component.paintEntireComponent (g, true);
        }
        requested.clear();
        ++paints;
        return true;
    }

    const juce::Image& image() const { return screen; }

    // The component painted whole into a fresh picture, as if every area had been asked for.
    juce::Image paintEverything() const
    {
        juce::Image full (juce::Image::ARGB,
                          component.getWidth(),
                          component.getHeight(),
                          true,
                          juce::SoftwareImageType());
        juce::Graphics g (full);
        component.paintEntireComponent (g, true);
        return full;
    }

    // The bounds of the pixels in which two pictures of one size differ; empty when they are the same.
    static juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        juce::Rectangle<int> area;
        for (int y = 0; y < da.height; ++y)
        {
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (da.width * da.pixelStride)) == 0)
                continue;
            for (int x = 0; x < da.width; ++x)
                if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) != 0)
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        }
        return area;
    }

    int paints = 0;

private:
    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder (RepaintedScreen& s) : owner (s) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (owner.component.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            owner.requested.add (area.getIntersection (owner.component.getLocalBounds()));
            return true;
        }
        void releaseResources() override {}
        RepaintedScreen& owner;
    };

    juce::Component& component;
    juce::Image screen;
    juce::RectangleList<int> requested;
};
