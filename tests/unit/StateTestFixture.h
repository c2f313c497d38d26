#pragma once

#include "support/TestSupport.h"
#include "unit/StateBlocks.h"

#include <string>

struct StateValues
{
    float threshold, attack, release;
};

// Saving and restoring through the processor's own interface, as a host does.
class StateTestBase : public JuceTest
{
public:
    static juce::MemoryBlock save (QUILLMARAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    static void restore (QUILLMARAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    static float value (const QUILLMARAudioProcessor& p, const char* id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    static StateValues values (const QUILLMARAudioProcessor& p)
    {
        return { value (p, "threshold"), value (p, "attack"), value (p, "release") };
    }

    static void set (QUILLMARAudioProcessor& p, const char* id, float plain)
    {
        auto* parameter = p.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    static void set (QUILLMARAudioProcessor& p, StateValues v)
    {
        set (p, "threshold", v.threshold);
        set (p, "attack", v.attack);
        set (p, "release", v.release);
    }

    // The XML text of a block: between the header and the closing zero byte.
    static std::string textOf (const juce::MemoryBlock& block)
    {
        if (block.getSize() < 9)
            return {};
        return { static_cast<const char*> (block.getData()) + 8, block.getSize() - 9 };
    }

    static std::string bytesOf (const juce::MemoryBlock& block)
    {
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    static void expectValues (const QUILLMARAudioProcessor& p, StateValues expected)
    {
        EXPECT_EQ (value (p, "threshold"), expected.threshold);
        EXPECT_EQ (value (p, "attack"), expected.attack);
        EXPECT_EQ (value (p, "release"), expected.release);
    }

    // What the processor saves now reads back, into a new processor, to the values it holds.
    // Within float precision: the parameter state keeps a stored value that is that close to
    // the parameter's (the attack default's long form next to a plain 26).
    static void expectSavedBlockReadsBack (QUILLMARAudioProcessor& p)
    {
        QUILLMARAudioProcessor copy;
        restore (copy, save (p));
        EXPECT_FLOAT_EQ (value (copy, "threshold"), value (p, "threshold"));
        EXPECT_FLOAT_EQ (value (copy, "attack"), value (p, "attack"));
        EXPECT_FLOAT_EQ (value (copy, "release"), value (p, "release"));
    }
};
