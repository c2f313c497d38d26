// Random sequences of everything that can happen to an open window: ticks with and without
// blocks, the mouse anywhere, host changes, the gate's readings and the pointer. After every
// event the screen must be what a whole repaint draws, the controls must show their parameters
// once the opening sweep is over, shown bubbles must show current values, and the logo's link
// must open only for a click on the logo. A failing sequence is cut down to a short one and
// printed with its seed, so that it can be replayed.

#include "EditorTestSupport.h"
#include "processor/NumberText.h"
#include "support/RepaintedScreen.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Editor = QUILLMARAudioProcessorEditor;
using Access = EditorTestAccess;

// Small and fully defined, so that a seed gives the same sequence on every machine.
class Random
{
public:
    explicit Random (std::uint64_t seed) : state (seed) {}

    // The SplitMix64 generator: the state goes up by a fixed odd step and the result is mixed from
    // a copy of it. The arithmetic is unsigned, where overflow wraps by definition, so the same
    // seed gives the same numbers with any compiler.
    std::uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ull;
        auto z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // From 0 to n - 1. n must be above zero, since it is the divisor.
    int below (int n) { return (int) (next() % (std::uint64_t) n); }
    // The top 24 bits of a draw, divided by 2^24, give a fraction from 0 up to but not including
    // 1. A float holds 24 bits exactly, so the fraction itself never rounds up to 1.
    float between (float a, float b) { return a + (b - a) * (float) (next() >> 40) / (float) (1ull << 24); }
    bool chance (float p) { return between (0.0f, 1.0f) < p; }

private:
    std::uint64_t state;
};

// One step of a sequence, kept as plain data so that a list of them can be stored, cut and
// replayed without the generator. Fields that a kind does not use keep their defaults.
struct Event
{
    enum Kind
    {
        tick,
        move,
        down,
        drag,
        up,
        leave,
        host,
        reduction,
        signal,
        transport,
        pointer,
        settle,
    };
    Kind kind = tick;
    float x = 0.0f, y = 0.0f; // mouse and pointer positions
    // Also an index into the parameter arrays, so it stays within 0 to 2. Window::apply looks the
    // parameter up for every kind of event, and the default of 0 keeps that lookup valid.
    int which = 0;            // host: the parameter
    float value = 0.0f;       // host: normalised value; reduction: dB
    bool on = false;          // tick and settle: blocks come; signal, transport

    std::string text() const
    {
        const auto at = [this] { return " " + std::to_string (x) + ", " + std::to_string (y); };
        static const char* const ids[] = { "threshold", "attack", "release" };
        switch (kind)
        {
            case tick:
                return on ? "tick" : "tick without a block";
            case move:
                return "move" + at();
            case down:
                return "down" + at();
            case drag:
                return "drag" + at();
            case up:
                return "up" + at();
            case leave:
                return "exit" + at();
            case host:
                return std::string ("host sets ") + ids[which] + " to normalised " + std::to_string (value);
            case reduction:
                return "reduction " + std::to_string (value) + " dB";
            case signal:
                return on ? "signal on" : "signal off";
            case transport:
                return on ? "transport running" : "transport stopped";
            case pointer:
                return "pointer" + at();
            case settle:
                return on ? "300 still ticks with blocks" : "300 still ticks without blocks";
        }
        return {};
    }
};

const char* const parameterIds[] = { "threshold", "attack", "release" };
// The controls' places in window coordinates, repeated here by hand, so a change of layout has to
// be made here too. The knobs' boxes overlap: attack covers y from 132 to 232 and release from 212
// to 312, so a point at y 222 lies in both.
const juce::Rectangle<float> attackKnob{ 150.0f, 132.0f, 100.0f, 100.0f };
const juce::Rectangle<float> releaseKnob{ 150.0f, 212.0f, 100.0f, 100.0f };
const juce::Rectangle<float> thresholdHitBox{ 89.0f, 129.0f, 70.0f, 175.0f };
const juce::Rectangle<int> logoZone{ 180, 31, 40, 65 };

// One window on the stand-in screen, with the processor behind it. Events that the mouse
// cannot produce in the state it is in (a drag with no button down, a move with one down) are
// left out, so that any cut of a sequence still replays as something a user could do.
class Window
{
public:
    explicit Window (const std::vector<Event>& start)
    {
        // The opening events run while there is no editor yet, so that the window opens on values
        // that are already set. Only kinds that leave the editor alone may stand in this list: a
        // tick or a mouse event would go through a null pointer.
        for (const auto& e : start)
            apply (e);
        editor.reset (dynamic_cast<Editor*> (processor.createEditor()));
        screen = std::make_unique<RepaintedScreen> (*editor);
    }

    ~Window()
    {
        // The screen was built on the editor and the editor on the processor, so they go in the
        // opposite order.
        screen.reset();
        editor.reset();
    }

    bool buttonDown() const { return pressed; }
    float slider (int which)
    {
        auto* s = which == 0   ? &Access::thresholdSlider (*editor)
                  : which == 1 ? &Access::attackSlider (*editor)
                               : &Access::releaseSlider (*editor);
        return (float) s->getValue();
    }

    // Applies the event and returns what went wrong, or nothing.
    std::string run (const Event& e)
    {
        // An event that does not fit the button's state counts as passed and changes nothing. This
        // lets minimise cut out a press and leave its drags behind.
        if (!applicable (e))
            return {};
        if (auto wrong = apply (e); !wrong.empty())
            return wrong;
        return check (e);
    }

    // Public because the fixture's hooks use them through its current window: the pointer reader
    // returns the position and the link opener raises the count.
    juce::Point<int> pointerPosition{ 390, 395 };
    int linksOpened = 0;

private:
    bool applicable (const Event& e) const
    {
        if (e.kind == Event::move || e.kind == Event::down || e.kind == Event::leave)
            return !pressed;
        if (e.kind == Event::drag || e.kind == Event::up)
            return pressed;
        return true;
    }

    juce::MouseEvent mouseEvent (float x, float y, bool dragged) const
    {
        // While the button is down, the event carries the place of the press as its origin;
        // otherwise it carries its own position. So apply sets pressed and pressedAt before it
        // builds a press, and clears pressed only after it has built the release.
        return mouseEventOn (*editor, { x, y }, pressed ? pressedAt : juce::Point<float> (x, y), dragged, pressed);
    }

    void timerTick (bool block)
    {
        // The count goes up before the callback, so that the tick finds a block that came since
        // the last one. The callback is called directly, so no time has to pass and no message
        // loop has to run.
        if (block)
            processor.processedBlocks.fetch_add (1);
        static_cast<juce::Timer&> (*editor).timerCallback();
        ++ticks;
    }

    std::string apply (const Event& e)
    {
        auto* parameter = processor.apvts.getParameter (parameterIds[e.which]);
        switch (e.kind)
        {
            case Event::tick:
                timerTick (e.on);
                break;
            case Event::move:
                editor->mouseMove (mouseEvent (e.x, e.y, false));
                break;
            case Event::down:
                pressed = true;
                pressedAt = { e.x, e.y };
                editor->mouseDown (mouseEvent (e.x, e.y, false));
                break;
            case Event::drag:
                editor->mouseDrag (mouseEvent (e.x, e.y, true));
                break;
            case Event::up:
            {
                const auto before = linksOpened;
                editor->mouseUp (mouseEvent (e.x, e.y, true));
                pressed = false;
                const auto onLogo = [] (juce::Point<float> p) { return logoZone.contains (p.roundToInt()); };
                // One opening is due only if both the press and the release round to a point in
                // the logo's zone, which spans x from 180 to 219 and y from 31 to 95. Pressing at
                // 200, 60 and releasing there expects 1; releasing at 179, 60 expects 0.
                const auto expected = onLogo (pressedAt) && onLogo ({ e.x, e.y }) ? 1 : 0;
                if (linksOpened - before != expected)
                    return "the link opened " + std::to_string (linksOpened - before) + " times, not " +
                           std::to_string (expected);
                break;
            }
            case Event::leave:
                editor->mouseExit (mouseEvent (e.x, e.y, false));
                break;
            case Event::host:
            {
                const auto before = parameter->getValue();
                // The shown value has to be read before the parameter is set, because the slider
                // may follow at once. There is no slider yet while the opening events are applied;
                // the flag worked out from the 0 used then is never read, as check reads it only
                // after a host event has set it anew.
                const auto shownBefore = editor != nullptr ? slider (e.which) : 0.0f;
                parameter->setValueNotifyingHost (e.value);
                const auto after = parameter->convertFrom0to1 (parameter->getValue());
                // A change that moves the control away from what it shows ends the sweep at once.
                hostMovedAControl =
                    !exactlySame (before, parameter->getValue()) && std::abs (after - shownBefore) > 1.0e-4f;
                break;
            }
            case Event::reduction:
                processor.gainReductionDb[0].store (e.value);
                break;
            case Event::signal:
                processor.signalPresent.store (e.on);
                break;
            case Event::transport:
                processor.hostTransportRunning.store (e.on);
                break;
            case Event::pointer:
                pointerPosition = { (int) e.x, (int) e.y };
                break;
            case Event::settle:
                // The screen is painted once at the end, with everything that the ticks asked for.
                for (int i = 0; i < 300; ++i)
                    timerTick (e.on);
                break;
        }
        return {};
    }

    std::string check (const Event& e)
    {
        // The host's changes and the gate's readings show from the next tick on; ticks and mouse
        // events must leave the screen right.
        const bool drawnNow = e.kind == Event::tick || e.kind == Event::settle || e.kind == Event::move ||
                              e.kind == Event::down || e.kind == Event::drag || e.kind == Event::up ||
                              e.kind == Event::leave;
        if (drawnNow)
        {
            // Taken before the flush, which uses the pending area up; the failure message could
            // not name it afterwards.
            const auto pending = screen->pending().getBounds();
            screen->flush();
            const auto differing = RepaintedScreen::differingArea (screen->image(), screen->paintEverything());
            if (!differing.isEmpty())
                return "the screen differs from a whole repaint in " + differing.toString().toStdString() +
                       " (repainted " + pending.toString().toStdString() + ")";
        }

        const auto sweeping = Access::introRunning (*editor);
        // Ticks are counted from the window's opening, with or without blocks, so the sweep has to
        // be over by the fifteenth at the latest.
        if (sweeping && ticks >= 15)
            return "the sweep still runs after " + std::to_string (ticks) + " ticks";
        if (sweeping && e.kind == Event::down &&
            (attackKnob.contains (e.x, e.y) || releaseKnob.contains (e.x, e.y) || thresholdHitBox.contains (e.x, e.y)))
            return "a press on a control left the sweep running";
        // Checked right after the host's change, with no tick in between: the change itself has to
        // end the sweep. A host value equal to what the sweep shows at that moment moves nothing
        // and may leave it running.
        if (sweeping && e.kind == Event::host && hostMovedAControl)
            return "a change from the host left the sweep running";

        if (!sweeping)
            for (int i = 0; i < 3; ++i)
            {
                // This holds after a host event too. The slider's value has to follow its
                // parameter at once, although the picture of it may wait for the next tick. During
                // the sweep the two may differ, so nothing is compared then.
                const auto value = processor.apvts.getRawParameterValue (parameterIds[i])->load();
                if (std::abs (slider (i) - value) > 1.0e-4f)
                    return std::string ("the ") + parameterIds[i] + " control shows " + std::to_string (slider (i)) +
                           ", its parameter is " + std::to_string (value);
            }

        bool hovers[] = { Access::hoverThreshold (*editor),
                          Access::hoverAttack (*editor),
                          Access::hoverRelease (*editor) };
        if (e.kind == Event::leave && (hovers[0] || hovers[1] || hovers[2]))
            return "a bubble stays on after the pointer left";

        // A bubble takes its value at the tick; between ticks a host change may be newer.
        if (e.kind == Event::tick || e.kind == Event::settle)
        {
            juce::Label* labels[] = { &Access::thresholdLabel (*editor),
                                      &Access::attackLabel (*editor),
                                      &Access::releaseLabel (*editor) };
            for (int i = 0; i < 3; ++i)
            {
                // Only a bubble that is both hovered and visible is compared, so hovering alone
                // does not demand that a bubble is already shown.
                if (!hovers[i] || !labels[i]->isVisible())
                    continue;
                const auto expected = quillmar::numberText::oneDecimal (slider (i)) + (i == 0 ? " dB" : " ms");
                if (labels[i]->getText() != expected)
                    return std::string ("the ") + parameterIds[i] + " bubble shows \"" +
                           labels[i]->getText().toStdString() + "\", not \"" + expected.toStdString() + "\"";
            }
        }

        if (e.kind == Event::settle)
        {
            // With blocks and a signal the ambient glow keeps breathing, so repaints are expected
            // and the loop is skipped. Without blocks the window has to come to rest whatever the
            // signal flag says.
            const bool still = !e.on || !processor.signalPresent.load();
            for (int i = 0; still && i < 30; ++i)
            {
                // The flush above has emptied the pending area, and nothing is flushed in this
                // loop, so anything pending comes from one of these ticks.
                timerTick (e.on);
                if (!screen->pending().isEmpty())
                    return "a still tick asked for " + screen->pending().getBounds().toString().toStdString();
            }
            // The stored reduction is not reset when blocks stop, so the meter has to go dark
            // because no blocks come, not because the reading is zero. By now 330 ticks have
            // passed without one.
            if (!e.on && !meterIsDark())
                return "the meter still shows a reduction long after the last block";
        }
        return {};
    }

    bool meterIsDark()
    {
        // Compares the picture of the window's meter with that of a new one of the same size that
        // was never given a reading. The segment count has to match the editor's meter, or the two
        // would differ even when dark.
        auto& meter = Access::meter (*editor);
        GRMeter dark;
        dark.stopTimer();
        dark.setNumSegments (20);
        dark.setBounds (meter.getLocalBounds());
        const auto a = meter.createComponentSnapshot (meter.getLocalBounds(), false);
        const auto b = dark.createComponentSnapshot (dark.getLocalBounds(), false);
        return RepaintedScreen::differingArea (a, b).isEmpty();
    }

    // Declared before the editor, so that it is also destroyed after it.
    QUILLMARAudioProcessor processor;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<RepaintedScreen> screen;
    bool pressed = false;
    juce::Point<float> pressedAt;
    int ticks = 0;
    bool hostMovedAControl = false;
};

// Makes the events of one sequence: where the mouse goes is drawn from the places where
// something is (knobs, the threshold handle and track, the logo and their edges), the window's
// edges, and outside it.
class Generator
{
public:
    explicit Generator (std::uint64_t seed) : random (seed) {}

    std::vector<Event> start()
    {
        std::vector<Event> events;
        for (int i = 0; i < 3; ++i)
        {
            // Host, signal and transport events are the only kinds made here, because they are
            // applied before the window has an editor.
            Event e;
            e.kind = Event::host;
            e.which = i;
            e.value = hostValue (nullptr, i);
            events.push_back (e);
        }
        for (auto kind : { Event::signal, Event::transport })
        {
            Event e;
            e.kind = kind;
            e.on = random.chance (0.5f);
            events.push_back (e);
        }
        return events;
    }

    Event next (Window& w)
    {
        // The draws share one stream, so adding, removing or reordering a single draw changes
        // everything after it for a given seed, and the seeds chosen in the test would no longer
        // reach what they were chosen for. The window is read as well, for its button and its
        // sliders, so each event has to be run before the next is made.
        Event e;
        const auto mouse = [&e] (Event::Kind kind, juce::Point<float> p)
        {
            e.kind = kind;
            e.x = p.x;
            e.y = p.y;
        };
        // Blocks flow or stop in stretches of about 33 events on average, so that the window has
        // time to settle into either state. Single ticks still go against the stretch now and
        // then.
        if (random.chance (0.03f))
            blocksFlowing = !blocksFlowing;
        // Shares out of 100. With the button down: 40 drags, 12 releases and 14 ticks. With it up:
        // 18 moves, 10 presses, 4 exits and 34 ticks. The rest are the same for both: 7 host
        // changes, 6 reductions, 3 signal, 3 transport, 13 pointer and 2 settle.
        const auto roll = random.below (100);

        if (w.buttonDown() && roll < 40)
        {
            mouse (Event::drag,
                   random.chance (0.7f) ? juce::Point<float> (last.x + random.between (-12.0f, 12.0f),
                                                              last.y + random.between (-12.0f, 12.0f))
                                        : place (w, true));
        }
        else if (w.buttonDown() && roll < 52)
        {
            // Half of the releases come exactly where the mouse last was, so a press on the logo
            // often becomes a click there.
            mouse (Event::up, random.chance (0.5f) ? last : place (w, true));
        }
        else if (!w.buttonDown() && roll < 18)
        {
            mouse (Event::move, place (w, false));
        }
        else if (!w.buttonDown() && roll < 28)
        {
            mouse (Event::down, place (w, false));
        }
        else if (!w.buttonDown() && roll < 32)
        {
            mouse (Event::leave, place (w, true));
        }
        else if (roll < 66)
        {
            e.kind = Event::tick;
            e.on = blocksFlowing ? !random.chance (0.05f) : random.chance (0.03f);
        }
        else if (roll < 73)
        {
            e.kind = Event::host;
            e.which = random.below (3);
            e.value = hostValue (&w, e.which);
        }
        else if (roll < 79)
        {
            e.kind = Event::reduction;
            // 45 and -6.5 lie outside the 0 to 24 dB of the random draw, and 0.04 lies just above
            // zero.
            const float values[] = { 0.0f, 20.0f, 45.0f, -6.5f, 0.04f };
            e.value = random.chance (0.5f) ? values[random.below (5)] : random.between (0.0f, 24.0f);
        }
        else if (roll < 82)
        {
            e.kind = Event::signal;
            e.on = random.chance (0.6f);
        }
        else if (roll < 85)
        {
            e.kind = Event::transport;
            e.on = random.chance (0.6f);
        }
        else if (roll < 98)
        {
            e.kind = Event::pointer;
            const auto p = random.chance (0.4f) ? last : place (w, true);
            e.x = p.x;
            e.y = p.y;
        }
        else
        {
            e.kind = Event::settle;
            e.on = random.chance (0.5f);
        }

        // Exits and pointer events do not change this position, so small drags and releases in
        // place go on from the last real mouse position.
        if (e.kind == Event::move || e.kind == Event::down || e.kind == Event::drag || e.kind == Event::up)
            last = { e.x, e.y };
        return e;
    }

private:
    // Range ends, the default, the value the control shows (which may be a swept one), or any.
    float hostValue (Window* w, int which)
    {
        auto& apvts = probe.apvts;
        auto* parameter = apvts.getParameter (parameterIds[which]);
        switch (random.below (6))
        {
            case 0:
                return 0.0f;
            case 1:
                return 1.0f;
            case 2:
                return parameter->getDefaultValue();
            case 3:
                // Converts the value now on the control into a normalised one, so that during the
                // sweep the host may set just what is shown. The opening events have no window and
                // take a random value instead.
                if (w != nullptr)
                    return parameter->convertTo0to1 (w->slider (which));
                return random.between (0.0f, 1.0f);
            case 4:
                return random.chance (0.5f) ? 0.001f : 0.999f;
            default:
                return random.between (0.0f, 1.0f);
        }
    }

    juce::Point<float> place (Window& w, bool outsideToo)
    {
        juce::Point<float> p;
        // Kind 7, the default branch, is the one that lies outside the window. Drawing from 7
        // kinds gives 0 to 6 and leaves it out.
        const auto kinds = outsideToo ? 8 : 7;
        switch (random.below (kinds))
        {
            case 0:
                p = { random.between (150.0f, 250.0f), random.between (132.0f, 232.0f) };
                break;
            case 1:
                p = { random.between (150.0f, 250.0f), random.between (212.0f, 312.0f) };
                break;
            case 2:
            {
                // About the handle where the threshold control draws it.
                const auto f = (w.slider (0) + 80.0f) / 70.0f;
                p = { 124.0f + random.between (-14.0f, 14.0f), 294.0f - f * 125.0f + random.between (-14.0f, 14.0f) };
                break;
            }
            case 3:
                p = { random.between (85.0f, 163.0f), random.between (120.0f, 350.0f) };
                break;
            case 4:
            {
                // The logo, its edges included.
                p = { random.between (176.0f, 224.0f), random.between (27.0f, 100.0f) };
                if (random.chance (0.3f))
                    p.x = random.chance (0.5f) ? 179.5f + (float) random.below (2) : 219.5f + (float) random.below (2);
                break;
            }
            case 5:
            {
                // Along the window's edges.
                const float edges[] = { 0.0f, 0.4f, 1.0f, 398.0f, 399.0f, 399.6f };
                p = { random.between (0.0f, 399.0f), random.between (0.0f, 399.0f) };
                (random.chance (0.5f) ? p.x : p.y) = edges[random.below (6)];
                break;
            }
            case 6:
                p = { random.between (0.0f, 399.0f), random.between (0.0f, 399.0f) };
                break;
            default:
                // The height alone puts the point above or below the window, so x may take any
                // value.
                p = { random.between (-60.0f, 460.0f),
                      random.chance (0.5f) ? random.between (-60.0f, -1.0f) : random.between (400.0f, 460.0f) };
                break;
        }
        if (random.chance (0.6f))
            p = p.roundToInt().toFloat();
        // Limited after the rounding, which can turn 399.6 into 400.
        if (!outsideToo)
            p = { juce::jlimit (0.0f, 399.0f, p.x), juce::jlimit (0.0f, 399.0f, p.y) };
        return p;
    }

    Random random;
    QUILLMARAudioProcessor probe; // only for the parameters' ranges
    bool blocksFlowing = true;
    // The last position of a move, press, drag or release.
    juce::Point<float> last{ 200.0f, 200.0f };
};

class EditorRepaintRandom : public JuceTest
{
protected:
    void SetUp() override
    {
        // The opener and the reader are shared by all editors, so they are saved here and put back
        // in TearDown. The replacements hold this fixture and must not outlive it.
        savedOpener = Editor::linkOpener();
        savedPointer = Editor::pointerReader();
        Editor::linkOpener() = [this] (const juce::URL&)
        {
            if (current != nullptr)
                ++current->linksOpened;
        };
        Editor::pointerReader() = [this] (const juce::Component&)
        { return current != nullptr ? current->pointerPosition : juce::Point<int>(); };
    }

    void TearDown() override
    {
        Editor::linkOpener() = savedOpener;
        Editor::pointerReader() = savedPointer;
    }

    struct Failure
    {
        // The index into the list that was replayed, counting events that were skipped as not
        // applicable.
        size_t step = 0;
        std::string what;
    };

    // Replays a sequence on a new window; the first thing that went wrong, if anything did.
    std::optional<Failure> replay (const std::vector<Event>& start, const std::vector<Event>& events)
    {
        Window w (start);
        // Set once the window is built and cleared before it is destroyed, so the hooks never
        // reach a window that is half built or gone.
        current = &w;
        std::optional<Failure> failure;
        for (size_t i = 0; i < events.size() && !failure; ++i)
            if (auto wrong = w.run (events[i]); !wrong.empty())
                failure = Failure{ i, wrong };
        current = nullptr;
        return failure;
    }

    // Drops events while the sequence still fails, chunks first, within a budget of replays.
    std::vector<Event> minimise (const std::vector<Event>& start, std::vector<Event> events)
    {
        int budget = 400;
        // The chunk halves from half the first length down to 1, with one pass at each size, so
        // the result is short but not always the shortest possible. A list of one event gives a
        // chunk of 0 and is returned as it is.
        for (size_t chunk = events.size() / 2; chunk >= 1 && budget > 0; chunk /= 2)
        {
            for (size_t at = 0; at + chunk <= events.size() && budget > 0;)
            {
                auto shorter = events;
                shorter.erase (shorter.begin() + (std::ptrdiff_t) at, shorter.begin() + (std::ptrdiff_t) (at + chunk));
                --budget;
                // Any failure keeps the cut, even one with another message than the first.
                // Everything after the failing step goes as well: if a cut list fails at step 57,
                // 58 events remain. The position stays put then, because the events after the gap
                // have moved into it; it advances only when the chunk was needed.
                if (auto f = replay (start, shorter))
                    events.assign (shorter.begin(), shorter.begin() + (std::ptrdiff_t) f->step + 1);
                else
                    at += chunk;
            }
        }
        return events;
    }

    static std::string listing (const std::vector<Event>& start, const std::vector<Event>& events)
    {
        std::string s = "  opened after:";
        for (const auto& e : start)
            s += " [" + e.text() + "]";
        s += "\n";
        for (size_t i = 0; i < events.size(); ++i)
            s += "  " + std::to_string (i) + ": " + events[i].text() + "\n";
        return s;
    }

    Window* current = nullptr;

private:
    Editor::LinkOpener savedOpener;
    Editor::PointerReader savedPointer;
};
} // namespace

// For each seed, events are made and run one at a time on a live window and recorded up to the
// first failure. From then on only the recorded list is used, to cut it down and to replay it.
TEST_F (EditorRepaintRandom, RandomEventsLeaveTheWindowAsAWholeRepaintAndTheControlsAtTheirParameters)
{
#ifdef __SANITIZE_THREAD__
    constexpr int steps = 150; // every paint costs many times as much: the short cuts of the same sequences
#else
    constexpr int steps = 400;
#endif
    // Besides the first few, seeds whose sequences once reached a fault that the others miss.
    for (const std::uint64_t seed : { 1u, 2u, 3u, 132u, 239u, 308u })
    {
        Generator generate (seed);
        const auto start = generate.start();
        std::vector<Event> events;
        std::optional<Failure> failure;
        {
            // The inner scope closes this window before minimise opens others, so that one window
            // at a time is the current one.
            Window w (start);
            current = &w;
            for (int i = 0; i < steps && !failure; ++i)
            {
                events.push_back (generate.next (w));
                if (auto wrong = w.run (events.back()); !wrong.empty())
                    failure = Failure{ events.size() - 1, wrong };
            }
            current = nullptr;
        }
        if (!failure)
            continue;

        const auto shortest = minimise (start, events);
        // minimise returns only the events, so the short list runs once more to get its own
        // message, which may differ from the first one.
        const auto again = replay (start, shortest);
        // Does not end the test, so the remaining seeds still run. The step number refers to the
        // first listing, not to the shortened one.
        ADD_FAILURE() << "seed " << seed << ", step " << failure->step << ": " << failure->what << "\nevents:\n"
                      << listing (start, events) << "cut down to " << shortest.size() << " events"
                      << (again ? ", failing with: " + again->what : std::string (", which no longer fail")) << ":\n"
                      << listing (start, shortest);
    }
}
