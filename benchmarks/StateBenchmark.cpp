// What restoring and then saving a state costs, for the block a new processor writes and for a
// block at each of the reader's limits: the deepest nesting, the most attributes on every element
// (all names distinct, each a new identifier in JUCE's pool), the most elements, and the most
// text, once dropped (a comment) and once kept (an attribute value). Each should stay well under
// 50 ms.

#include "processor/PluginProcessor.h"
#include "processor/PluginState.h"
#include "unit/StateBlocks.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
struct Block
{
    const char* name;
    std::string text;
    bool readsAttack7;
};

// The three parameters and the most elements with the most attributes each, the attributes'
// names beginning with the prefix.
std::string mostAttributes (const std::string& prefix)
{
    const auto elements = quillmarState::maxElements - 4; // beside the root and the three parameters
    std::string children = stateBlocks::threeParameters;
    for (int i = 0; i < elements; ++i)
        children += stateBlocks::elementWithAttributes (quillmarState::maxAttributesPerElement, prefix);
    return stateBlocks::withRoot (children);
}

std::vector<Block> blocks()
{
    using namespace stateBlocks;
    return {
        { "example", exampleText, false },
        { "deepest", nestedToLevel (quillmarState::maxNesting), true },
        { "mostAttributes", mostAttributes ("e"), true },
        { "mostElements", elementsInAll (quillmarState::maxElements), true },
        { "mostNames", namesInAll (quillmarState::maxNames), true },
        { "mostTextDropped", textOfSize (static_cast<size_t> (quillmarState::maxTextBytes)), true },
        { "mostTextKept",
          savedTextOfSize (static_cast<size_t> (quillmarState::maxTextBytes), quillmarState::valueTextRoom),
          true },
    };
}

bool holdsAttack7 (const QUILLMARAudioProcessor& p)
{
    return std::equal_to<float>() (p.apvts.getRawParameterValue ("attack")->load(), 7.0f);
}

bool readsAsExpected (const QUILLMARAudioProcessor& p, const Block& block)
{
    return !block.readsAttack7 || holdsAttack7 (p);
}

void restore (benchmark::State& state, const Block& block)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QUILLMARAudioProcessor p;
    p.apvts.getParameter ("attack")->setValueNotifyingHost (0.5f);
    const auto data = stateBlocks::make (block.text);
    for (auto _ : state)
        p.setStateInformation (data.getData(), static_cast<int> (data.getSize()));

    if (!readsAsExpected (p, block))
        state.SkipWithError ("the block was not read");
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (data.getSize()));
}

// As restoring the block with the most names, but with names that JUCE's identifier pool has
// never held, which each have to be added to it. The pool keeps names for up to 30 s after their
// last use, so a hundred such restores in a row are timed: the last ones add to a larger pool.
void restoreWithNewNames (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QUILLMARAudioProcessor p;
    int run = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::string children = stateBlocks::attack7;
        for (int i = 0; i < quillmarState::maxNames - 4; ++i)
            children += "<r" + std::to_string (run) + "n" + std::to_string (i) + "/>";
        ++run;
        const auto data = stateBlocks::make (stateBlocks::withRoot (children));
        p.apvts.getParameter ("attack")->setValueNotifyingHost (0.5f);
        state.ResumeTiming();
        p.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
    }
    if (!holdsAttack7 (p))
        state.SkipWithError ("the block was not read");
}

void saveAfterRestoring (benchmark::State& state, const Block& block)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QUILLMARAudioProcessor p;
    const auto data = stateBlocks::make (block.text);
    p.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
    if (!readsAsExpected (p, block))
        state.SkipWithError ("the block was not read");

    juce::MemoryBlock saved;
    for (auto _ : state)
        p.getStateInformation (saved);
    state.counters["savedBytes"] = static_cast<double> (saved.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    for (const auto& block : blocks())
    {
        benchmark::RegisterBenchmark ((std::string ("restore/") + block.name).c_str(), restore, block)
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((std::string ("save/") + block.name).c_str(), saveAfterRestoring, block)
            ->Unit (benchmark::kMillisecond);
    }

    benchmark::RegisterBenchmark ("restore/mostNamesAllNew", restoreWithNewNames)
        ->Unit (benchmark::kMillisecond)
        ->Iterations (100);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
