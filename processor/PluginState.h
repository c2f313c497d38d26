#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

// Reading a saved block that comes from the host. The text is parsed by expat, whose state
// lives on the heap, and the value tree is built straight from its callbacks: no host byte
// ever reaches JUCE's own XML parser, which recurses once per element and reads numbers,
// spaces and attribute names in ways a block can turn against it.
namespace quillmarState
{
// Limits on a block's XML, each far beyond anything this plug-in writes (a root, three
// elements of two attributes each, four names, about 200 bytes). They bound the time and memory a block
// can cost: every element and attribute name becomes a juce::Identifier in JUCE's global
// pool, and saving walks the whole tree again. A state is installed only if it saves again
// within them too (the parameters' elements that the block lacks included), so that every
// state read is one that reads back.
constexpr int maxNesting = 64;              // element levels, the root is level 1
constexpr int maxAttributesPerElement = 16; // a parameter's element always has a "value" when saved
constexpr int maxElements = 256;            // in the whole tree, the root included
// Distinct element and attribute names in the whole tree. JUCE's pool keeps every name it has
// seen in one sorted array, emptied of unused names only every 30 s: blocks full of names never
// seen before would make each restore slower than the one before.
constexpr int maxNames = 64;
constexpr int maxTextBytes = 1 << 20; // of XML text after the header, read or saved

// The room that each parameter's value takes when the text limit is checked on the text that a
// restored state saves as: the parameter state writes values in the parameters' ranges with at
// most 18 characters ("-79.90000152587891").
constexpr int valueTextRoom = 24;

// The tree that a saved block holds: JUCE's binary XML header (the magic number, then a
// length greater than 0), then well-formed XML within the limits above. Elements become
// trees with the tag as written, attributes become text properties, in their order; text,
// comments, CDATA and processing instructions are dropped. An invalid tree for anything
// else: a null or short block, another header, a document type (and with it any entity
// declaration), text that is not well-formed, or a limit exceeded.
juce::ValueTree readBlock (const void* data, int sizeInBytes);

// The number at the start of a text: leading blanks, a sign, then digits with an optional
// point and exponent, or "inf". Text that does not begin with a number reads as 0, and so
// does "nan". An exponent of any length reads as the number it denotes: too large for a
// double gives infinity, too small gives zero. The host's locale plays no part.
double numberAtStart (std::string_view text);
} // namespace quillmarState
