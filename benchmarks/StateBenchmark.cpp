// What saving and restoring costs, and what the check of a restored block's text adds to it:
// the check alone, then a whole restore, on the block a new processor writes and on a large
// block of ordinary content (10 000 unknown elements).

#include "processor/PluginProcessor.h"
#include "processor/PluginState.h"
#include "unit/StateBlocks.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
juce::MemoryBlock exampleBlock() { return stateBlocks::make (stateBlocks::exampleText); }

juce::MemoryBlock largeBlock()
{
    std::string children = "<PARAM id=\"attack\" value=\"7.0\"/>";
    for (int i = 0; i < 10000; ++i)
        children += i % 10 == 0 ? "<k note=\"a &amp; b\"/>" : "<k><!-- c -->text &amp; more</k>";
    return stateBlocks::make (stateBlocks::withRoot (children));
}

void check (benchmark::State& state, const juce::MemoryBlock& block)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (quillmarState::isSafeToParse (block.getData(), static_cast<int> (block.getSize())));
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (block.getSize()));
}

void restore (benchmark::State& state, const juce::MemoryBlock& block)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QUILLMARAudioProcessor p;
    for (auto _ : state)
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (block.getSize()));
}

void BM_CheckExample (benchmark::State& state) { check (state, exampleBlock()); }
void BM_RestoreExample (benchmark::State& state) { restore (state, exampleBlock()); }
void BM_CheckLarge (benchmark::State& state) { check (state, largeBlock()); }
void BM_RestoreLarge (benchmark::State& state) { restore (state, largeBlock()); }

void BM_Save (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    QUILLMARAudioProcessor p;
    juce::MemoryBlock block;
    for (auto _ : state)
        p.getStateInformation (block);
}
} // namespace

BENCHMARK (BM_CheckExample);
BENCHMARK (BM_RestoreExample);
BENCHMARK (BM_CheckLarge);
BENCHMARK (BM_RestoreLarge);
BENCHMARK (BM_Save);
BENCHMARK_MAIN();
