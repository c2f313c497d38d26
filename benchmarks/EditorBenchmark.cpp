// What the open window costs. Each "Tick" benchmark runs one tick of the window's timer, which
// steps the meter and the glow, and then paints what the tick asked to repaint, the way a
// native window paints its dirty region: one software context clipped to the requested areas,
// the window painted whole into it. It reports
//   core_percent_at_30fps  the share of one core that 30 such ticks a second take
//   paints_per_second      how many of those 30 ticks a second paint anything at all
// for an idle window, a moving meter, the glow breathing while the meter moves, and the pointer
// moving over the window. The full-paint figures below them show what a whole repaint costs.
// The meter and the glow move on the window's one timer, so a tick paints at most once.

#include "editor/PluginEditor.h"
#include "support/RepaintedScreen.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>

namespace
{
juce::Point<int> scriptedPointer{ 390, 395 };

struct OpenEditor
{
    OpenEditor()
    {
        QUILLMARAudioProcessorEditor::pointerReader() = [] (const juce::Component&) { return scriptedPointer; };
        scriptedPointer = { 390, 395 };
        processor.hostTransportRunning.store (true);
        editor.reset (dynamic_cast<QUILLMARAudioProcessorEditor*> (processor.createEditor()));
        for (auto* child : editor->getChildren())
        {
            if (auto* g = dynamic_cast<GlowOverlay*> (child))
                glow = g;
            if (auto* m = dynamic_cast<GRMeter*> (child))
                meter = m;
        }
        screen = std::make_unique<RepaintedScreen> (*editor);
    }

    ~OpenEditor()
    {
        screen.reset();
        editor.reset();
        QUILLMARAudioProcessorEditor::pointerReader() = [] (const juce::Component& c)
        { return c.getMouseXYRelative(); };
    }

    // One tick of the window's timer with audio flowing, then the paint of what it asked for.
    void tick()
    {
        processor.processedBlocks.fetch_add (1);
        static_cast<juce::Timer&> (*editor).timerCallback();
        screen->flush();
    }

    // Past the opening sweep and flash, with the pointer glow settled.
    void settle()
    {
        for (int i = 0; i < 300; ++i)
            tick();
        screen->paints = 0;
    }

    void paintWhole()
    {
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    QUILLMARAudioProcessor processor;
    std::unique_ptr<QUILLMARAudioProcessorEditor> editor;
    std::unique_ptr<RepaintedScreen> screen;
    GlowOverlay* glow = nullptr;
    GRMeter* meter = nullptr;
    juce::Image frame{ juce::Image::ARGB, 400, 400, true };
};

// Times the loop's ticks and reports them as the share of one core that 30 of them a second
// take, and how many of those 30 paint.
template <typename Tick>
void runTicks (benchmark::State& state, OpenEditor& open, Tick&& tick)
{
    open.screen->paints = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (auto _ : state)
        tick();
    const auto ticks = (double) state.iterations();
    const auto msPerTick = (juce::Time::getMillisecondCounterHiRes() - start) / ticks;
    state.counters["core_percent_at_30fps"] = msPerTick * 30.0 / 1000.0 * 100.0;
    state.counters["paints_per_second"] = (double) open.screen->paints / ticks * 30.0;
}

// A gain reduction that keeps moving over most of the meter's range.
float movingReduction (int i)
{
    return 9.0f + 8.0f * std::sin ((float) i * 0.21f) + 2.0f * std::sin ((float) i * 1.3f);
}

void TickIdle (benchmark::State& state)
{
    OpenEditor open;
    open.settle();
    runTicks (state, open, [&] { open.tick(); });
}

// The meter moving at every tick, with or without the glow breathing.
void tickMeterMoving (benchmark::State& state, bool breathing)
{
    OpenEditor open;
    open.processor.signalPresent.store (breathing);
    open.settle();
    int i = 0;
    runTicks (state,
              open,
              [&]
              {
                  open.processor.gainReductionDb[0].store (movingReduction (i++));
                  open.tick();
              });
}

void TickMeterMoving (benchmark::State& state) { tickMeterMoving (state, false); }
void TickBreathingWithMeter (benchmark::State& state) { tickMeterMoving (state, true); }

// The pointer circles over the window, through the knobs and the fader, at about 280 pixels a
// second: two mouse moves per tick, as a pointer at 60 Hz sends them.
void TickPointerMoving (benchmark::State& state)
{
    OpenEditor open;
    open.settle();
    const auto now = juce::Time::getCurrentTime();
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    int i = 0;
    const auto moveTo = [&] (float angle)
    {
        const juce::Point<float> p (200.0f + 150.0f * std::cos (angle), 220.0f + 150.0f * std::sin (angle));
        scriptedPointer = p.roundToInt();
        open.editor->mouseMove (juce::MouseEvent (source,
                                                  p,
                                                  {},
                                                  juce::MouseInputSource::defaultPressure,
                                                  juce::MouseInputSource::defaultOrientation,
                                                  juce::MouseInputSource::defaultRotation,
                                                  juce::MouseInputSource::defaultTiltX,
                                                  juce::MouseInputSource::defaultTiltY,
                                                  open.editor.get(),
                                                  open.editor.get(),
                                                  now,
                                                  p,
                                                  now,
                                                  0,
                                                  false));
    };
    runTicks (state,
              open,
              [&]
              {
                  moveTo ((float) i * 0.06f);
                  moveTo ((float) i * 0.06f + 0.03f);
                  ++i;
                  open.tick();
              });
}

// A whole repaint of the window, with the glow breathing: what every tick cost before only the
// changed areas were repainted.
void WholePaintBreathing (benchmark::State& state)
{
    OpenEditor open;
    open.processor.signalPresent.store (true);
    open.settle();
    open.paintWhole();
    for (auto _ : state)
    {
        open.tick();
        open.paintWhole();
        benchmark::DoNotOptimize (open.frame.getPixelAt (200, 200));
    }
}

// Opening the window: construction and the first paint, which builds the glow's distance mask.
void OpenAndFirstPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QUILLMARAudioProcessor processor;
    juce::Image frame (juce::Image::ARGB, 400, 400, true);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        // One tick lights the pointer glow, so the paint renders and masks it.
        if (auto* timer = dynamic_cast<juce::Timer*> (editor.get()))
            timer->timerCallback();
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (0, 0));
    }
}

// The two halves of a whole paint: the editor's own drawing and the glow over it.
void EditorOwnPaintOnly (benchmark::State& state)
{
    OpenEditor open;
    open.settle();
    for (auto _ : state)
    {
        juce::Graphics g (open.frame);
        open.editor->paint (g);
    }
}

void GlowWholePaintBreathing (benchmark::State& state)
{
    OpenEditor open;
    open.processor.signalPresent.store (true);
    open.settle();
    for (auto _ : state)
    {
        juce::Graphics g (open.frame);
        open.glow->paint (g);
    }
}

} // namespace

BENCHMARK (TickIdle)->Unit (benchmark::kMicrosecond);
BENCHMARK (TickMeterMoving)->Unit (benchmark::kMicrosecond);
BENCHMARK (TickBreathingWithMeter)->Unit (benchmark::kMicrosecond);
BENCHMARK (TickPointerMoving)->Unit (benchmark::kMicrosecond);
BENCHMARK (WholePaintBreathing)->Unit (benchmark::kMicrosecond);
BENCHMARK (OpenAndFirstPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (EditorOwnPaintOnly)->Unit (benchmark::kMicrosecond);
BENCHMARK (GlowWholePaintBreathing)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
