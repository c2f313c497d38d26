#pragma once

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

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

// Every fixture holds JUCE's GUI/message machinery: the parameter state's timer needs it.
class JuceTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;
};

// Counts heap allocations of the whole program (operator new and malloc-family through new).
namespace allocationCounter
{
void start();
long stop(); // allocations since start()
} // namespace allocationCounter
