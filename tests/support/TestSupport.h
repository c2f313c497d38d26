#pragma once

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <functional>
#include <locale>
#include <string>

// Exact comparison, for sample-exact checks (the project's warnings flag a plain == on floats).
template <typename Float>
bool exactlySame (Float a, Float b)
{
    return std::equal_to<Float>() (a, b);
}

// A buffer with every sample of every channel at value.
inline juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
    return buffer;
}

// Which part of two gate states differs bit for bit (so that NaNs and signed zeros count); empty
// when none does.
inline std::string gateStateDifference (const quillmar::Gate::State& a, const quillmar::Gate::State& b)
{
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof x) == 0; };
    if (!same (a.detectorRing, b.detectorRing))
        return "detector ring";
    if (a.ringIndex != b.ringIndex)
        return "ring index";
    if (!same (a.ringSum, b.ringSum))
        return "window sum";
    if (!same (a.currentGainDb, b.currentGainDb))
        return "gain";
    if (a.gateOpen != b.gateOpen)
        return "open flag";
    if (a.holdCounter != b.holdCounter)
        return "hold counter";
    if (!same (a.attackCoeff, b.attackCoeff) || !same (a.releaseCoeff, b.releaseCoeff))
        return "coefficients";
    if (!same (a.sampleRate, b.sampleRate))
        return "sample rate";
    return {};
}

inline bool sameGateState (const quillmar::Gate::State& a, const quillmar::Gate::State& b)
{
    return gateStateDifference (a, b).empty();
}

// A gate's state and the reductions it has published, at one moment: for checking that
// something left a gate exactly as it was.
struct GateSnapshot
{
    quillmar::Gate::State state;
    std::array<float, quillmar::Gate::kMaxPublishedChannels> gainReductionDb{};

    static GateSnapshot of (const quillmar::Gate& gate)
    {
        GateSnapshot s;
        s.state = gate.getState();
        for (size_t ch = 0; ch < s.gainReductionDb.size(); ++ch)
            s.gainReductionDb[ch] = gate.gainReductionDb[ch].load();
        return s;
    }

    static GateSnapshot of (const QUILLMARAudioProcessor& p) { return of (p.getGate()); }

    bool operator== (const GateSnapshot& other) const
    {
        return sameGateState (state, other.state) && std::memcmp (gainReductionDb.data(),
                                                                  other.gainReductionDb.data(),
                                                                  sizeof (float) * gainReductionDb.size()) == 0;
    }
    bool operator!= (const GateSnapshot& other) const { return !operator== (other); }
};

// Runs a whole buffer through a gate as one block.
inline void runGate (quillmar::Gate& gate, juce::AudioBuffer<float>& buffer, quillmar::Gate::Parameters parameters)
{
    gate.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), parameters);
}

// Processes samples [start, start + length) of a longer buffer as one block, in place.
inline void runGate (
    quillmar::Gate& gate, juce::AudioBuffer<float>& whole, int start, int length, quillmar::Gate::Parameters parameters)
{
    juce::AudioBuffer<float> view (whole.getArrayOfWritePointers(), whole.getNumChannels(), start, length);
    runGate (gate, view, parameters);
}

// Processes a whole buffer in blocks of blockSize samples (the last one may be shorter).
inline void runGateInBlocks (quillmar::Gate& gate,
                             juce::AudioBuffer<float>& whole,
                             int blockSize,
                             quillmar::Gate::Parameters parameters)
{
    for (int start = 0; start < whole.getNumSamples(); start += blockSize)
        runGate (gate, whole, start, juce::jmin (blockSize, whole.getNumSamples() - start), parameters);
}

// The parameters' defaults.
constexpr quillmar::Gate::Parameters kDefaultGateParameters{ -68.0f, 26.0f, 200.0f };

// Sets a parameter as a host does (normalised, then snapped by the range) and returns the plain
// value that processBlock will read.
inline float setParameter (QUILLMARAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    return p.apvts.getRawParameterValue (id)->load();
}

// The same channel set on the main input and output bus.
inline bool setMatchedLayout (juce::AudioProcessor& p, const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return p.setBusesLayout (layout);
}

inline void runBlock (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Processes samples [start, start + length) of a longer buffer as one block, in place.
inline void runBlock (juce::AudioProcessor& p, juce::AudioBuffer<float>& whole, int start, int length)
{
    juce::AudioBuffer<float> view (whole.getArrayOfWritePointers(), whole.getNumChannels(), start, length);
    runBlock (p, view);
}

// Processes a whole buffer in blocks of blockSize samples (the last one may be shorter).
inline void runInBlocks (juce::AudioProcessor& p, juce::AudioBuffer<float>& whole, int blockSize)
{
    for (int start = 0; start < whole.getNumSamples(); start += blockSize)
        runBlock (p, whole, start, juce::jmin (blockSize, whole.getNumSamples() - start));
}

// Every fixture holds JUCE's GUI/message machinery: the parameter state's timer needs it.
class JuceTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;
};

// Counts the heap allocations (operator new) that the calling thread makes between start() and stop().
namespace allocationCounter
{
void start();
long stop(); // allocations since start()
} // namespace allocationCounter

// Switches the C and C++ locales to one whose decimal separator is a comma, for one scope.
class CommaLocale
{
public:
    CommaLocale()
    {
        previousC = std::setlocale (LC_ALL, nullptr);
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8" })
        {
            if (std::setlocale (LC_ALL, name) == nullptr)
                continue;
            if (std::localeconv()->decimal_point[0] == ',')
            {
                try
                {
                    previousCpp = std::locale::global (std::locale (name));
                }
                catch (const std::runtime_error&)
                {
                }
                active = true;
                return;
            }
        }
        std::setlocale (LC_ALL, previousC.c_str());
    }

    ~CommaLocale()
    {
        if (active)
        {
            std::locale::global (previousCpp);
            std::setlocale (LC_ALL, previousC.c_str());
        }
    }

    bool active = false;

private:
    std::string previousC;
    std::locale previousCpp;
};
