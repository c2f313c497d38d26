// libFuzzer target: arbitrary bytes as a saved state. Whatever the bytes, the processor must
// neither crash nor hang, and must afterwards still write a block that a new processor reads
// back to the same parameter values, each finite and inside its range.

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
struct Range
{
    const char* id;
    float low, high;
};

constexpr Range ranges[] = { { "threshold", -80.0f, -10.0f }, { "attack", 0.1f, 50.0f }, { "release", 5.0f, 500.0f } };

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

float valueOf (const QUILLMARAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Both live until the process ends and are never destroyed: at exit, JUCE's own statics may
    // already be gone.
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInit);
    // One processor for the whole run: what one input leaves behind meets the next one.
    static auto& processor = *new QUILLMARAudioProcessor();

    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    processor.setStateInformation (data, static_cast<int> (size));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto* bytes = static_cast<const char*> (saved.getData());
    if (saved.getSize() < 9 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356 ||
        juce::ByteOrder::littleEndianInt (bytes + 4) != saved.getSize() - 9 || bytes[saved.getSize() - 1] != 0)
        fail ("the saved block does not have the binary XML form");

    QUILLMARAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    for (const auto& r : ranges)
    {
        const auto before = valueOf (processor, r.id);
        if (!std::isfinite (before) || before < r.low || before > r.high)
            fail ("a parameter value left its range");
        // Within float precision: the parameter state keeps a stored value that is that close
        // to the parameter's (the attack default's long form next to a plain 26).
        const auto readBack = valueOf (fresh, r.id);
        if (std::abs (readBack - before) > 4.0f * std::numeric_limits<float>::epsilon() * std::abs (before))
        {
            std::fprintf (stderr,
                          "%s: %.9g, read back as %.9g from\n%s\n",
                          r.id,
                          static_cast<double> (before),
                          static_cast<double> (readBack),
                          juce::String::fromUTF8 (bytes + 8, static_cast<int> (saved.getSize()) - 9).toRawUTF8());
            fail ("the saved block reads back to other values");
        }
    }

    return 0;
}
