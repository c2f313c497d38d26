// What the open window costs: one full paint of the editor with its meter and glow at 400 x 400,
// and one idle frame (the three 33 ms timers, then that paint), which at 30 frames a second is the
// share of one core that an open, idle window takes.

#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <memory>

namespace
{
struct OpenEditor
{
    OpenEditor()
    {
        editor.reset (dynamic_cast<QUILLMARAudioProcessorEditor*> (processor.createEditor()));
        for (int i = 0; i < editor->getNumChildComponents(); ++i)
        {
            auto* child = editor->getChildComponent (i);
            if (auto* g = dynamic_cast<GlowOverlay*> (child))
                glow = g;
            if (auto* m = dynamic_cast<GRMeter*> (child))
                meter = m;
        }
    }

    // One tick of each of the window's timers, as the message thread runs them.
    void tick()
    {
        static_cast<juce::Timer&> (*editor).timerCallback();
        static_cast<juce::Timer&> (*meter).timerCallback();
        static_cast<juce::Timer&> (*glow).timerCallback();
    }

    void paint()
    {
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    QUILLMARAudioProcessor processor;
    std::unique_ptr<QUILLMARAudioProcessorEditor> editor;
    GlowOverlay* glow = nullptr;
    GRMeter* meter = nullptr;
    juce::Image frame{ juce::Image::ARGB, 400, 400, true };
};

// Times the loop's frames and reports them as the share of one core that 30 of them a second take.
template <typename Frame>
void runFrames (benchmark::State& state, Frame&& frame)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (auto _ : state)
        frame();
    const auto msPerFrame = (juce::Time::getMillisecondCounterHiRes() - start) / (double) state.iterations();
    state.counters["core_percent_at_30fps"] = msPerFrame * 30.0 / 1000.0 * 100.0;
}

void EditorFullPaint (benchmark::State& state)
{
    OpenEditor open;
    // Past the opening sweep and flash, with the glow breathing and following the pointer.
    open.processor.signalPresent.store (true);
    for (int i = 0; i < 60; ++i)
        open.tick();
    open.paint(); // builds the glow's distance mask once

    runFrames (state,
               [&]
               {
                   open.paint();
                   benchmark::DoNotOptimize (open.frame.getPixelAt (200, 200));
               });
}

void EditorIdleFrame (benchmark::State& state)
{
    OpenEditor open;
    for (int i = 0; i < 60; ++i)
        open.tick();
    open.paint();

    runFrames (state,
               [&]
               {
                   open.tick();
                   open.paint();
                   benchmark::DoNotOptimize (open.frame.getPixelAt (200, 200));
               });
}

// Opening the window: construction and the first paint, which builds the glow's distance mask.
void EditorOpenAndFirstPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QUILLMARAudioProcessor processor;
    juce::Image frame (juce::Image::ARGB, 400, 400, true);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        // One glow tick lights the pointer glow, so the paint renders and masks it.
        if (auto* glow = dynamic_cast<GlowOverlay*> (editor->getChildComponent (editor->getNumChildComponents() - 1)))
            static_cast<juce::Timer&> (*glow).timerCallback();
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (0, 0));
    }
}
// The two halves of a full paint: the editor's own drawing and the glow over it.
void EditorOwnPaintOnly (benchmark::State& state)
{
    OpenEditor open;
    for (int i = 0; i < 60; ++i)
        open.tick();
    for (auto _ : state)
    {
        juce::Graphics g (open.frame);
        open.editor->paint (g);
    }
}

void GlowPaintOnly (benchmark::State& state)
{
    OpenEditor open;
    open.processor.signalPresent.store (true);
    for (int i = 0; i < 60; ++i)
        open.tick();
    for (auto _ : state)
    {
        juce::Graphics g (open.frame);
        open.glow->paint (g);
    }
}
} // namespace

BENCHMARK (EditorFullPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (EditorIdleFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (EditorOpenAndFirstPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (EditorOwnPaintOnly)->Unit (benchmark::kMicrosecond);
BENCHMARK (GlowPaintOnly)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
