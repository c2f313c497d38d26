#include "support/TestSupport.h"
#include "unit/StateBlocks.h"

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
using StateConcurrency = JuceTest;

struct Range
{
    const char* id;
    float low, high;
};

constexpr Range ranges[] = { { "threshold", -80.0f, -10.0f }, { "attack", 0.1f, 50.0f }, { "release", 5.0f, 500.0f } };

bool inRange (const QUILLMARAudioProcessor& p)
{
    for (const auto& r : ranges)
    {
        const auto v = p.apvts.getRawParameterValue (r.id)->load();
        if (!(v >= r.low && v <= r.high))
            return false;
    }
    return true;
}

// The state after the threads are done is whole: in range, it saves, and a new processor reads
// the same values from it.
void expectWhole (QUILLMARAudioProcessor& p)
{
    EXPECT_TRUE (inRange (p));
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    QUILLMARAudioProcessor copy;
    copy.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    for (const auto& r : ranges)
        EXPECT_FLOAT_EQ (copy.apvts.getRawParameterValue (r.id)->load(), p.apvts.getRawParameterValue (r.id)->load())
            << r.id;
}

std::string paramsText (float threshold, float attack, float release)
{
    return stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"" + std::to_string (attack) +
                                  "\"/><PARAM id=\"release\" value=\"" + std::to_string (release) +
                                  "\"/><PARAM id=\"threshold\" value=\"" + std::to_string (threshold) +
                                  "\"/><Extra note=\"kept\"/>");
}

// The host's threads at once: the audio thread runs blocks while a host thread saves, another
// restores, another automates parameters and the window reads the published values. The audio
// thread only reads the parameters' atomics, so nothing here may race or corrupt the state.
TEST_F (StateConcurrency, RestoringWhileAudioRunsIsSafe)
{
    QUILLMARAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    // Ready-made blocks for the restoring thread: two states, a foreign one and a hostile one.
    const std::vector<juce::MemoryBlock> blocks{
        stateBlocks::make (paramsText (-20.0f, 1.0f, 450.0f)),
        stateBlocks::make (paramsText (-75.0f, 45.0f, 10.0f)),
        stateBlocks::make (stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"3.0\"/>", "Other")),
        stateBlocks::make (stateBlocks::nestedToLevel (100000)),
    };

    // Read back on the saving thread only; the marker shows whether a block was taken.
    QUILLMARAudioProcessor reader;
    const auto marked = stateBlocks::make (stateBlocks::withRoot ("<Marker/>"));

    std::atomic<int> ready{ 0 };
    std::atomic<bool> go{ false }, othersDone{ false };
    std::atomic<int> badBlocks{ 0 }, badValues{ 0 }, badPublished{ 0 };

    auto startTogether = [&]
    {
        ready.fetch_add (1);
        while (!go.load())
            std::this_thread::yield();
    };

    std::vector<std::thread> threads;

    threads.emplace_back (
        [&]
        {
            startTogether();
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (1);
            for (int block = 0; block < 400; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, (block / 50) % 2 == 0 ? random.nextFloat() * 0.5f - 0.25f : 0.0f);

                const juce::ScopedLock lock (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }
        });

    threads.emplace_back (
        [&]
        {
            startTogether();
            for (int i = 0; i < 150; ++i)
            {
                juce::MemoryBlock saved;
                p.getStateInformation (saved);
                if (saved.getSize() < 9 || juce::ByteOrder::littleEndianInt (saved.getData()) != stateBlocks::magic ||
                    juce::ByteOrder::littleEndianInt (static_cast<const char*> (saved.getData()) + 4) !=
                        saved.getSize() - 9)
                    badBlocks.fetch_add (1);

                // A block that a processor wrote reads back into another one whole.
                reader.setStateInformation (marked.getData(), static_cast<int> (marked.getSize()));
                reader.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
                juce::MemoryBlock again;
                reader.getStateInformation (again);
                if (again != saved || !inRange (reader))
                    badBlocks.fetch_add (1);
            }
        });

    threads.emplace_back (
        [&]
        {
            startTogether();
            for (int i = 0; i < 150; ++i)
            {
                const auto& block = blocks[static_cast<size_t> (i) % blocks.size()];
                p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
            }
        });

    threads.emplace_back (
        [&]
        {
            startTogether();
            juce::Random random (2);
            auto& parameters = p.getParameters();
            for (int i = 0; i < 2000; ++i)
                parameters[i % parameters.size()]->setValueNotifyingHost (random.nextFloat());
        });

    threads.emplace_back (
        [&]
        {
            startTogether();
            while (!othersDone.load())
            {
                for (const auto& reduction : p.gainReductionDb)
                {
                    const auto db = reduction.load (std::memory_order_relaxed);
                    if (!std::isfinite (db) || db < -0.001f || db > 48.001f)
                        badPublished.fetch_add (1);
                }
                juce::ignoreUnused (p.signalPresent.load (std::memory_order_relaxed));
                if (!inRange (p))
                    badValues.fetch_add (1);
                std::this_thread::yield();
            }
        });

    while (ready.load() < static_cast<int> (threads.size()))
        std::this_thread::yield();
    go.store (true);

    for (size_t i = 0; i + 1 < threads.size(); ++i)
        threads[i].join();
    othersDone.store (true);
    threads.back().join();

    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_EQ (badValues.load(), 0);
    EXPECT_EQ (badPublished.load(), 0);

    expectWhole (p);
}

// Two host threads restoring the same instance at once, the tree's type changing letter case
// between the blocks: each restore compares its block's root with the type of the tree that the
// other one may be replacing at that moment.
TEST_F (StateConcurrency, TwoRestoresAtOnceAreSafe)
{
    QUILLMARAudioProcessor p;
    const std::vector<juce::MemoryBlock> blocks{
        stateBlocks::make (paramsText (-20.0f, 1.0f, 450.0f)),
        stateBlocks::make (stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"45.0\"/>", "quillmarparameters")),
    };

    std::atomic<bool> go{ false };
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2; ++t)
        threads.emplace_back (
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (size_t i = 0; i < 200; ++i)
                {
                    const auto& block = blocks[(i + t) % blocks.size()];
                    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
                }
            });
    go.store (true);
    for (auto& thread : threads)
        thread.join();

    expectWhole (p);
}
} // namespace
