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

// Reads the processor's private gate state.
struct QuillmarTestAccess
{
    static const float* ring (const QUILLMARAudioProcessor& p) { return p.detectorRing; }
    static int ringIndex (const QUILLMARAudioProcessor& p) { return p.ringIndex; }
    static double ringSum (const QUILLMARAudioProcessor& p) { return p.ringSum; }
    static float currentGainDb (const QUILLMARAudioProcessor& p) { return p.currentGainDb; }
    static bool gateOpen (const QUILLMARAudioProcessor& p) { return p.gateOpen; }
    static int holdCounter (const QUILLMARAudioProcessor& p) { return p.holdCounter; }
    static float attackCoeff (const QUILLMARAudioProcessor& p) { return p.attackCoeff; }
    static float releaseCoeff (const QUILLMARAudioProcessor& p) { return p.releaseCoeff; }
    static double currentSampleRate (const QUILLMARAudioProcessor& p) { return p.currentSampleRate; }
};

// The whole gate state at one moment, for comparing two moments or two processors.
struct GateSnapshot
{
    std::array<float, QUILLMARAudioProcessor::kDetectorRingSize> ring{};
    int ringIndex = 0;
    double ringSum = 0.0;
    float currentGainDb = 0.0f;
    bool gateOpen = false;
    int holdCounter = 0;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    std::array<float, QUILLMARAudioProcessor::kMaxPublishedChannels> gainReductionDb{};
    double currentSampleRate = 0.0;

    static GateSnapshot of (const QUILLMARAudioProcessor& p)
    {
        GateSnapshot s;
        std::copy_n (QuillmarTestAccess::ring (p), s.ring.size(), s.ring.begin());
        s.ringIndex = QuillmarTestAccess::ringIndex (p);
        s.ringSum = QuillmarTestAccess::ringSum (p);
        s.currentGainDb = QuillmarTestAccess::currentGainDb (p);
        s.gateOpen = QuillmarTestAccess::gateOpen (p);
        s.holdCounter = QuillmarTestAccess::holdCounter (p);
        s.attackCoeff = QuillmarTestAccess::attackCoeff (p);
        s.releaseCoeff = QuillmarTestAccess::releaseCoeff (p);
        for (size_t ch = 0; ch < s.gainReductionDb.size(); ++ch)
            s.gainReductionDb[ch] = p.gainReductionDb[ch].load();
        s.currentSampleRate = QuillmarTestAccess::currentSampleRate (p);
        return s;
    }

    // Bitwise, so that NaNs and signed zeros count.
    bool operator== (const GateSnapshot& other) const
    {
        return std::memcmp (ring.data(), other.ring.data(), sizeof (float) * ring.size()) == 0 &&
               ringIndex == other.ringIndex && std::memcmp (&ringSum, &other.ringSum, sizeof (ringSum)) == 0 &&
               std::memcmp (&currentGainDb, &other.currentGainDb, sizeof (float)) == 0 && gateOpen == other.gateOpen &&
               holdCounter == other.holdCounter &&
               std::memcmp (&attackCoeff, &other.attackCoeff, sizeof (float)) == 0 &&
               std::memcmp (&releaseCoeff, &other.releaseCoeff, sizeof (float)) == 0 &&
               std::memcmp (gainReductionDb.data(),
                            other.gainReductionDb.data(),
                            sizeof (float) * gainReductionDb.size()) == 0 &&
               exactlySame (currentSampleRate, other.currentSampleRate);
    }
    bool operator!= (const GateSnapshot& other) const { return !operator== (other); }
};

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
