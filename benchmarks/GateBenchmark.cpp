// Cost of the gate per sample frame: the shipping gate (quillmar::Gate) against the plain
// per-sample reference, at 48 kHz in blocks of 512, for mono, stereo, 6 and 64 channels, on three
// signals; the same gate through the plug-in's processBlock; and the floor of a loop that only
// scales the buffer. Prints a table of ns per frame and the speed-up at the end.
//
// Run: build/<dir>/benchmarks/GateBenchmark [--benchmark_filter=REGEX] [--benchmark_repetitions=N]

#include "processor/Gate.h"
#include "processor/PluginProcessor.h"
#include "support/ReferenceGate.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocksPerSource = 94; // the source loops after this many blocks
constexpr int kSourceLength = kBlock * kBlocksPerSource;
constexpr int kChannelCounts[] = { 1, 2, 6, 64 };
// The parameters' defaults, which the processor runs with.
constexpr quillmar::Gate::Parameters kParameters{ -68.0f, 26.0f, 200.0f };

enum class Signal
{
    steadyOpen,
    closedSilence,
    gatingBursts
};

const char* signalName (Signal s)
{
    switch (s)
    {
        case Signal::steadyOpen:
            return "steady-open";
        case Signal::closedSilence:
            return "closed-silence";
        case Signal::gatingBursts:
            return "gating-bursts";
    }
    return "?";
}

// Seconds of signal run through the gate before timing, so that each case is in its settled
// state: the open gain has reached unity, the closed gain its floor.
double prerollSeconds (Signal s) { return s == Signal::gatingBursts ? 1.0 : 5.0; }

// Every signal repeats exactly after kSourceLength samples, so looping it is seamless.
juce::AudioBuffer<float> makeSource (Signal signal, int channels)
{
    juce::AudioBuffer<float> source (channels, kSourceLength);
    source.clear();
    if (signal == Signal::closedSilence)
        return source;

    const double cycles = 441.0; // about 440 Hz
    const int burstPeriod = kSourceLength / 4;
    const int burstLength = burstPeriod / 5;
    juce::Random noise (1234);

    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = source.getWritePointer (ch);
        const double phase = 0.3 * ch;
        for (int i = 0; i < kSourceLength; ++i)
        {
            const auto tone =
                (float) (0.1 * std::sin (juce::MathConstants<double>::twoPi * cycles * i / kSourceLength + phase));
            if (signal == Signal::steadyOpen)
            {
                out[i] = tone;
                continue;
            }

            // 50 ms tone bursts at -20 dBFS every 250 ms, over a noise floor at about -80 dBFS.
            const int pos = i % burstPeriod;
            const float floorNoise = 0.0001f * (2.0f * noise.nextFloat() - 1.0f);
            out[i] = pos < burstLength ? tone : floorNoise;
        }
    }
    return source;
}

// One buffer per block, as a host hands them over (channels of one block side by side),
// refilled from the looping source.
struct Stream
{
    Stream (Signal signal, int channels) : source (makeSource (signal, channels))
    {
        for (int b = 0; b < kBlocksPerSource; ++b)
            blocks.emplace_back (channels, kBlock);
        refill();
    }

    void refill()
    {
        for (int b = 0; b < kBlocksPerSource; ++b)
            for (int ch = 0; ch < source.getNumChannels(); ++ch)
                blocks[(size_t) b].copyFrom (ch, 0, source, ch, b * kBlock, kBlock);
    }

    juce::AudioBuffer<float> source;
    std::vector<juce::AudioBuffer<float>> blocks;
};

struct ShippingGate
{
    explicit ShippingGate (int numChannels) : channels (numChannels) { gate.prepare (kSampleRate); }

    void process (juce::AudioBuffer<float>& block)
    {
        gate.process (block.getArrayOfWritePointers(), channels, block.getNumSamples(), kParameters);
    }

    int channels;
    quillmar::Gate gate;
};

// The shipping gate as a host runs it, with the processor's play-head query and parameter loads.
struct ThroughProcessor
{
    explicit ThroughProcessor (int channels)
    {
        const auto set = juce::AudioChannelSet::discreteChannels (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (!processor.setBusesLayout (layout))
            std::abort();
        processor.prepareToPlay (kSampleRate, kBlock);
    }

    void process (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); }

    QUILLMARAudioProcessor processor;
    juce::MidiBuffer midi;
};

struct PlainReference
{
    explicit PlainReference (int numChannels) : channels (numChannels) { gate.prepare (kSampleRate); }

    void process (juce::AudioBuffer<float>& block)
    {
        gate.process (block.getArrayOfWritePointers(), channels, block.getNumSamples(), kParameters);
    }

    int channels;
    ReferenceGate gate;
};

// Only scales the buffer in place, up and back down by exact powers of two.
struct ScaleOnly
{
    explicit ScaleOnly (int) {}

    void process (juce::AudioBuffer<float>& block)
    {
        juce::ScopedNoDenormals noDenormals;
        block.applyGain (gain);
        gain = gain > 1.0f ? 0.5f : 2.0f;
    }

    float gain = 0.5f;
};

// Kept apart from the warm-up so that an instruction counter can collect only this, e.g.
//   valgrind --tool=callgrind --toggle-collect='*timedLoop*' GateBenchmark --benchmark_filter=shipping/steady-open/2$
template <typename Gate>
__attribute__ ((noinline)) void timedLoop (benchmark::State& state, Stream& stream, Gate& gate, int firstBlock)
{
    int b = firstBlock;
    for (auto _ : state)
    {
        if (b == kBlocksPerSource)
        {
            state.PauseTiming();
            stream.refill();
            b = 0;
            state.ResumeTiming();
        }
        gate.process (stream.blocks[(size_t) b++]);
        benchmark::ClobberMemory();
    }
}

template <typename Gate>
void runGate (benchmark::State& state, Signal signal)
{
    const int channels = (int) state.range (0);
    Stream stream (signal, channels);
    Gate gate (channels);

    const auto prerollBlocks = (int) (prerollSeconds (signal) * kSampleRate / kBlock);
    for (int b = 0; b < prerollBlocks; ++b)
    {
        if (b % kBlocksPerSource == 0)
            stream.refill();
        gate.process (stream.blocks[(size_t) (b % kBlocksPerSource)]);
    }

    timedLoop (state, stream, gate, prerollBlocks % kBlocksPerSource);
    state.SetItemsProcessed (state.iterations() * kBlock);
}

// Keeps CPU ns per frame of every run (steadier than wall time on a busy machine) and prints
// the comparison table at the end.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
                nsPerFrame[run.run_name.function_name + "/" + run.run_name.args] =
                    run.cpu_accumulated_time * 1.0e9 / ((double) run.iterations * kBlock);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nCPU ns per frame at 48 kHz, block %d (reference / shipping = speed-up)\n", kBlock);
        std::printf ("%-16s %8s %12s %12s %10s %12s %12s\n",
                     "signal",
                     "channels",
                     "reference",
                     "shipping",
                     "speed-up",
                     "processor",
                     "scale floor");
        for (auto signal : { Signal::steadyOpen, Signal::closedSilence, Signal::gatingBursts })
            for (int channels : kChannelCounts)
            {
                const std::string args = std::to_string (channels);
                const double ref = find ("reference/" + std::string (signalName (signal)) + "/" + args);
                const double ship = find ("shipping/" + std::string (signalName (signal)) + "/" + args);
                const double wrapped = find ("processor/" + std::string (signalName (signal)) + "/" + args);
                const double floor = find ("scale-floor/" + args);
                if (ref <= 0.0 && ship <= 0.0)
                    continue;
                std::printf ("%-16s %8d %12.3f %12.3f %9.2fx %12.3f %12.3f\n",
                             signalName (signal),
                             channels,
                             ref,
                             ship,
                             ship > 0.0 ? ref / ship : 0.0,
                             wrapped,
                             floor);
            }
    }

private:
    double find (const std::string& key) const
    {
        const auto it = nsPerFrame.find (key);
        return it == nsPerFrame.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> nsPerFrame;
};

void registerAll()
{
    for (auto signal : { Signal::steadyOpen, Signal::closedSilence, Signal::gatingBursts })
    {
        const std::string name = signalName (signal);
        auto* ship =
            benchmark::RegisterBenchmark (("shipping/" + name).c_str(),
                                          [signal] (benchmark::State& s) { runGate<ShippingGate> (s, signal); });
        auto* ref =
            benchmark::RegisterBenchmark (("reference/" + name).c_str(),
                                          [signal] (benchmark::State& s) { runGate<PlainReference> (s, signal); });
        auto* wrapped =
            benchmark::RegisterBenchmark (("processor/" + name).c_str(),
                                          [signal] (benchmark::State& s) { runGate<ThroughProcessor> (s, signal); });
        for (int channels : kChannelCounts)
        {
            ship->Arg (channels);
            ref->Arg (channels);
            wrapped->Arg (channels);
        }
    }

    auto* floor =
        benchmark::RegisterBenchmark ("scale-floor",
                                      [] (benchmark::State& s) { runGate<ScaleOnly> (s, Signal::steadyOpen); });
    for (int channels : kChannelCounts)
        floor->Arg (channels);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    registerAll();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
