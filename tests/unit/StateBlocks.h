#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// Saved-state blocks for the state tests.
namespace stateBlocks
{
inline constexpr juce::uint32 magic = 0x21324356;

inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The text a new processor writes.
inline const std::string exampleText = declaration + "<QuillmarParameters>"
                                                     "<PARAM id=\"attack\" value=\"26.00000190734863\"/>"
                                                     "<PARAM id=\"release\" value=\"200.0\"/>"
                                                     "<PARAM id=\"threshold\" value=\"-68.0\"/>"
                                                     "</QuillmarParameters>";

// Magic, length field (the text's size unless given), text, zero byte.
inline juce::MemoryBlock
make (const std::string& text, std::optional<juce::uint32> lengthField = {}, juce::uint32 magicField = magic)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (static_cast<int> (magicField));
        out.writeInt (static_cast<int> (lengthField.value_or (static_cast<juce::uint32> (text.size()))));
        out.write (text.data(), text.size());
        out.writeByte (0);
    }
    return block;
}

// A root holding the given children, with the declaration in front.
inline std::string withRoot (const std::string& children, const std::string& tag = "QuillmarParameters")
{
    return declaration + "<" + tag + ">" + children + "</" + tag + ">";
}

// Unknown elements nested inside the root so that the deepest sits at the given level
// (the root is level 1).
inline std::string nestedToLevel (int level)
{
    std::string open, close;
    open.reserve (static_cast<size_t> (level) * 3);
    close.reserve (static_cast<size_t> (level) * 4);
    for (int i = 1; i < level; ++i)
    {
        open += "<n>";
        close += "</n>";
    }
    return withRoot ("<PARAM id=\"attack\" value=\"7.0\"/>" + open + close);
}
// An unknown element with the given number of distinct attributes.
inline std::string elementWithAttributes (int count)
{
    std::string element = "<many";
    for (int i = 0; i < count; ++i)
        element += " a" + std::to_string (i) + "=\"\"";
    return element + "/>";
}
} // namespace stateBlocks
