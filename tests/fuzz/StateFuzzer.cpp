// libFuzzer target: arbitrary bytes as a saved state. Whatever the bytes, the processor must
// neither crash nor hang. A block that the reader refuses must leave the state exactly as it
// was; a tree that it returns must keep to its limits; and whatever the processor holds
// afterwards must save as a block that the reader takes and that a new processor reads back to
// the same parameter values, each finite and inside its range.

#include "processor/PluginProcessor.h"
#include "processor/PluginState.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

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

juce::MemoryBlock saved (QUILLMARAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

bool keepsToTheLimits (const juce::ValueTree& root)
{
    struct Level
    {
        juce::ValueTree tree;
        int depth;
    };
    int elements = 0;
    std::set<juce::String> names;
    std::vector<Level> pending{ { root, 1 } };
    while (!pending.empty())
    {
        const auto [tree, depth] = pending.back();
        pending.pop_back();
        if (depth > quillmarState::maxNesting || ++elements > quillmarState::maxElements ||
            tree.getNumProperties() > quillmarState::maxAttributesPerElement)
            return false;
        names.insert (tree.getType().toString());
        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.insert (tree.getPropertyName (i).toString());
        for (auto child : tree)
            pending.push_back ({ child, depth + 1 });
    }
    return static_cast<int> (names.size()) <= quillmarState::maxNames;
}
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
    const auto sizeInBytes = static_cast<int> (size);

    const auto tree = quillmarState::readBlock (data, sizeInBytes);
    if (tree.isValid() && !keepsToTheLimits (tree))
        fail ("the reader returned a tree past its limits");

    const auto before = saved (processor);
    processor.setStateInformation (data, sizeInBytes);
    const auto after = saved (processor);

    if (!tree.isValid() && after != before)
        fail ("a refused block changed the state");

    const auto* bytes = static_cast<const char*> (after.getData());
    if (after.getSize() < 9 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356 ||
        juce::ByteOrder::littleEndianInt (bytes + 4) != after.getSize() - 9 || bytes[after.getSize() - 1] != 0)
        fail ("the saved block does not have the binary XML form");

    if (!quillmarState::readBlock (after.getData(), static_cast<int> (after.getSize())).isValid())
        fail ("the reader refuses the block that the processor saved");

    QUILLMARAudioProcessor fresh;
    fresh.setStateInformation (after.getData(), static_cast<int> (after.getSize()));

    for (const auto& r : ranges)
    {
        const auto held = valueOf (processor, r.id);
        if (!std::isfinite (held) || held < r.low || held > r.high)
            fail ("a parameter value left its range");
        // Within float precision: the parameter state keeps a stored value that is that close
        // to the parameter's (the attack default's long form next to a plain 26).
        const auto readBack = valueOf (fresh, r.id);
        if (std::abs (readBack - held) > 4.0f * std::numeric_limits<float>::epsilon() * std::abs (held))
        {
            std::fprintf (stderr,
                          "%s: %.9g, read back as %.9g from\n%s\n",
                          r.id,
                          static_cast<double> (held),
                          static_cast<double> (readBack),
                          juce::String::fromUTF8 (bytes + 8, static_cast<int> (after.getSize()) - 9).toRawUTF8());
            fail ("the saved block reads back to other values");
        }
    }

    return 0;
}
