#pragma once

#include <cstdint>

// Tells the editor's timer whether processBlock still runs, from a counter that processBlock
// bumps once per block. A host that stops calling processBlock (it suspends processing when its
// transport stops, or bypasses the plug-in) leaves the values of its last block behind, the
// transport flag among them; once no block has come for kQuietTicksToStale ticks in a row they
// are stale.
class BlockWatch
{
public:
    // 12 ticks of 33 ms: at least 396 ms between the last block and the stale reading. That is
    // over twice the time between blocks of 8192 samples at 44.1 kHz (186 ms) and still covers
    // 16384-sample blocks (372 ms), so neither large buffers nor a late tick or block make the
    // meter flicker, while a stopped host lets it fall within half a second.
    static constexpr int kQuietTicksToStale = 12;

    // The counter's value when watching starts. Blocks that came before say nothing about now:
    // the values count as stale until the counter moves.
    explicit BlockWatch (std::uint32_t blockCountNow) noexcept : lastCount (blockCountNow) {}

    // Once per tick, with the counter's current value: true while a block came recently.
    bool blocksFlowing (std::uint32_t blockCount) noexcept
    {
        if (blockCount != lastCount)
        {
            lastCount = blockCount;
            quietTicks = 0;
        }
        else if (quietTicks < kQuietTicksToStale)
        {
            ++quietTicks;
        }
        return quietTicks < kQuietTicksToStale;
    }

private:
    std::uint32_t lastCount;
    int quietTicks = kQuietTicksToStale;
};
