#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <optional>
#include <string>

// Saved-state blocks for the state tests, the benchmark and the fuzzer's seeds.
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

inline const std::string attack7 = "<PARAM id=\"attack\" value=\"7.0\"/>";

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

inline std::string repeat (const std::string& s, size_t times)
{
    std::string out;
    out.reserve (s.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += s;
    return out;
}

// A root holding the given children, with the declaration in front.
inline std::string withRoot (const std::string& children, const std::string& tag = "QuillmarParameters")
{
    return declaration + "<" + tag + ">" + children + "</" + tag + ">";
}

// Unknown elements nested inside the root so that the deepest sits at the given level
// (the root is level 1), after the attack's element.
inline std::string nestedToLevel (int level)
{
    const auto levels = static_cast<size_t> (level > 1 ? level - 1 : 0);
    return withRoot (attack7 + repeat ("<n>", levels) + repeat ("</n>", levels));
}

// The attack's element and unknown elements of a name each, up to the given number of distinct
// names in all (the root's, "PARAM", "id" and "value" among them).
inline std::string namesInAll (int count)
{
    std::string children = attack7;
    for (int i = 0; i < count - 4; ++i)
        children += "<n" + std::to_string (i) + "/>";
    return withRoot (children);
}

// An unknown element with the given number of distinct attributes; the names start with the
// given prefix, so that elements can differ in all their names.
inline std::string elementWithAttributes (int count, const std::string& prefix = "a")
{
    std::string element = "<many";
    for (int i = 0; i < count; ++i)
        element += " " + prefix + std::to_string (i) + "=\"\"";
    return element + "/>";
}

// The three parameters' elements, as the processor writes them for these values.
inline const std::string threeParameters = "<PARAM id=\"attack\" value=\"7.0\"/>"
                                           "<PARAM id=\"release\" value=\"200.0\"/>"
                                           "<PARAM id=\"threshold\" value=\"-68.0\"/>";

// The three parameters' elements and then empty unknown elements, so that the root holds the
// given number of elements in all (the root included).
inline std::string elementsInAll (int count)
{
    return withRoot (threeParameters + repeat ("<k/>", static_cast<size_t> (count - 4)));
}

// A block whose text is exactly what the processor saves after reading it: the three parameters
// and an unknown attribute that fills the text to the given size, counting each of the three
// values as the given room instead of its own length.
inline std::string savedTextOfSize (size_t bytes, size_t valueRoom)
{
    const auto frame = withRoot (threeParameters + "<e a=\"\"/>");
    const size_t valueBytes = std::string ("7.0200.0-68.0").size();
    return withRoot (threeParameters + "<e a=\"" +
                     std::string (bytes + valueBytes - 3 * valueRoom - frame.size(), 'x') + "\"/>");
}

// A readable block whose XML text is exactly the given number of bytes: the attack's element
// and a comment that fills the rest.
inline std::string textOfSize (size_t bytes)
{
    const auto frame = withRoot (attack7 + "<!---->");
    return withRoot (attack7 + "<!--" + std::string (bytes - frame.size(), 'x') + "-->");
}

// The C library's locale taken from the environment, as GTK and Qt hosts do at start, with the
// environment naming a German UTF-8 locale. Both are restored at the end of the scope.
class UserLocale
{
public:
    UserLocale()
    {
        previousLocale = std::setlocale (LC_ALL, nullptr);
        if (const auto* value = std::getenv ("LC_ALL"))
            previousEnvironment = value;

        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8" })
        {
            ::setenv ("LC_ALL", name, 1);
            if (std::setlocale (LC_ALL, "") != nullptr && std::strcmp (nl_langinfo (CODESET), "UTF-8") == 0)
            {
                active = true;
                return;
            }
        }
        restore();
    }

    ~UserLocale()
    {
        if (active)
            restore();
    }

    UserLocale (const UserLocale&) = delete;
    UserLocale& operator= (const UserLocale&) = delete;

    bool active = false;

private:
    std::string previousLocale;
    std::optional<std::string> previousEnvironment;

    void restore()
    {
        if (previousEnvironment.has_value())
            ::setenv ("LC_ALL", previousEnvironment->c_str(), 1);
        else
            ::unsetenv ("LC_ALL");
        std::setlocale (LC_ALL, previousLocale.c_str());
    }
};
} // namespace stateBlocks
