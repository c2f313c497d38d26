// Costs of the editor's animated parts at the window's size: building the glow's distance mask,
// one paint of the glow and one paint of the meter.

#include "editor/GRMeter.h"
#include "editor/GlowOverlay.h"

#include <benchmark/benchmark.h>

struct GlowOverlayTestAccess
{
    static void buildDistanceMask (GlowOverlay& o) { o.buildDistanceMask(); }
    static void setIntensities (GlowOverlay& o, float ambient, float pointer)
    {
        o.ambientIntensity = ambient;
        o.pointerIntensity = pointer;
    }
};

struct GRMeterTestAccess
{
    static void setDisplayDb (GRMeter& m, float v) { m.displayDb = v; }
};

namespace
{
// A face-like mask picture: a large rounded shape with a notch, soft at its edge.
juce::Image makeFaceMask()
{
    juce::Image mask (juce::Image::ARGB, 326, 326, true);
    juce::Graphics g (mask);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (8.0f, 8.0f, 310.0f, 310.0f, 60.0f);
    g.setColour (juce::Colours::transparentBlack);
    g.fillEllipse (130.0f, -30.0f, 66.0f, 66.0f);
    return mask;
}

GlowOverlay::GlowSettings windowSettings()
{
    GlowOverlay::GlowSettings s;
    s.maskOffsetX = 37.0f;
    s.maskOffsetY = 37.0f;
    s.featherRadius = 8;
    s.frameRate = 30;
    return s;
}

void distanceMaskBuild (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    GlowOverlay overlay (windowSettings());
    overlay.setBounds (0, 0, 400, 400);
    overlay.setMaskImage (makeFaceMask());

    for (auto _ : state)
        GlowOverlayTestAccess::buildDistanceMask (overlay);
}

void glowPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    GlowOverlay overlay (windowSettings());
    overlay.setBounds (0, 0, 400, 400);
    overlay.setMaskImage (makeFaceMask());
    overlay.setPointerPosition (0.3f, 0.7f);
    GlowOverlayTestAccess::setIntensities (overlay, 0.45f, 0.2f);

    juce::Image window (juce::Image::ARGB, 400, 400, true);
    juce::Graphics g (window);
    overlay.paint (g); // the first paint builds the distance mask

    for (auto _ : state)
    {
        overlay.paint (g);
        benchmark::ClobberMemory();
    }
}

void meterPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    GRMeter meter;
    meter.setBounds (0, 0, 20, 140);
    GRMeterTestAccess::setDisplayDb (meter, 12.5f);

    juce::Image window (juce::Image::ARGB, 20, 140, true);
    juce::Graphics g (window);

    for (auto _ : state)
    {
        meter.paint (g);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (distanceMaskBuild)->Unit (benchmark::kMillisecond);
BENCHMARK (glowPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (meterPaint)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
