#pragma once

// The check that a saved block passes before its XML reaches JUCE's parser.
namespace quillmarState
{
// Deepest element level a restored block may hold (the root is level 1). The processor itself
// writes two levels; anything this deep is already far beyond a real state.
constexpr int maxNesting = 64;

// Most attributes a restored block may hold in all. JUCE's XML writer looks up every attribute
// among those already written, so saving an element with many of them takes quadratic time
// (100 000 took 40 s); a state has six.
constexpr int maxAttributes = 4096;

// True when the block has JUCE's binary XML header and its text is safe to hand to JUCE's
// parser. False for a null block, a block without the header, and text that would overflow
// the parser's stack, trip its entity handling or take too long to save again; such blocks
// are ignored like any other block that does not hold a state. Text that passes may still
// fail to parse.
bool isSafeToParse (const void* data, int sizeInBytes);
} // namespace quillmarState
