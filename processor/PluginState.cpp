#include "processor/PluginState.h"
#include "processor/Lv2ParameterAnnouncer.h"
#include "processor/NumberText.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace
{
// JUCE's binary wrapper: "VC2!" little-endian, then the text length, then the text.
constexpr juce::uint32 kXmlMagic = 0x21324356;

// JUCE's XML parser recurses once per open element and overflows the stack on deeply nested
// text (a few tens of thousands of levels), and its entity handling re-parses or runs past
// the end of some malformed references. A state is two levels deep and is written by JUCE
// itself, so the text is checked before it gets there. The walk follows the parser's own
// steps closely enough that it never sees fewer open elements than the parser would.
class StateTextCheck
{
public:
    StateTextCheck (const char* textToCheck, size_t numBytes) : text (textToCheck, numBytes) {}

    bool isSafe()
    {
        // JUCE steps over a broken UTF-8 sequence by its lead byte alone, which can step over
        // the terminating zero.
        if (!isValidUtf8())
            return false;

        skipSpaceAndComments();

        // A document type brings entity definitions, which JUCE expands recursively and
        // without bound. JUCE never writes one.
        if (startsWith (pos, "<!DOCTYPE"))
            return false;

        walkElements();
        return !rejected;
    }

private:
    std::string_view text;
    size_t pos = 0;
    int depth = 0;
    int attributes = 0;
    bool outOfData = false;
    bool rejected = false;
    bool skippedInstruction = false;
    std::vector<std::string_view> attributeNames; // of the current tag

    // Well-formed UTF-8: every sequence complete, shortest form, no surrogates, at most
    // U+10FFFF. JUCE's own check differs between versions and lets some broken ones pass.
    bool isValidUtf8() const
    {
        for (size_t i = 0; i < text.size();)
        {
            const auto lead = static_cast<unsigned char> (text[i]);
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra = 0;
            juce::uint32 codePoint = 0, smallest = 0;
            if (lead >= 0xC2 && lead <= 0xDF)
            {
                extra = 1;
                codePoint = lead & 0x1Fu;
                smallest = 0x80;
            }
            else if (lead >= 0xE0 && lead <= 0xEF)
            {
                extra = 2;
                codePoint = lead & 0x0Fu;
                smallest = 0x800;
            }
            else if (lead >= 0xF0 && lead <= 0xF4)
            {
                extra = 3;
                codePoint = lead & 0x07u;
                smallest = 0x10000;
            }
            else
            {
                return false;
            }

            if (text.size() - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const auto next = static_cast<unsigned char> (text[i + k]);
                if ((next & 0xC0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (next & 0x3Fu);
            }

            if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
                return false;

            i += extra + 1;
        }
        return true;
    }

    char at (size_t i) const { return i < text.size() ? text[i] : '\0'; }

    bool startsWith (size_t from, std::string_view prefix) const
    {
        return from <= text.size() && text.substr (from, prefix.size()) == prefix;
    }

    bool startsWithIgnoringCase (size_t from, std::string_view lowerCasePrefix) const
    {
        for (size_t i = 0; i < lowerCasePrefix.size(); ++i)
        {
            auto c = at (from + i);
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');
            if (c != lowerCasePrefix[i])
                return false;
        }
        return true;
    }

    // The characters JUCE allows in tag and attribute names, ASCII part.
    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == ':' || c == '.';
    }

    static bool isSpace (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // Whether JUCE treats a non-ASCII character as a space or a name character depends on the
    // locale, so the markup itself must be ASCII; JUCE writes it so.
    bool rejectNonAscii (char c)
    {
        if ((static_cast<unsigned char> (c) & 0x80) != 0)
            rejected = true;
        return rejected;
    }

    bool skipPast (size_t from, std::string_view terminator)
    {
        const auto found = text.find (terminator, from);
        if (found == std::string_view::npos)
        {
            outOfData = true;
            return false;
        }
        pos = found + terminator.size();
        return true;
    }

    // Spaces, comments and processing instructions, as the parser skips them between tokens.
    void skipSpaceAndComments()
    {
        for (;;)
        {
            while (pos < text.size() && isSpace (text[pos]))
                ++pos;

            if (pos >= text.size())
            {
                outOfData = true;
                return;
            }

            if (text[pos] != '<')
                return;

            if (startsWith (pos + 1, "!--"))
            {
                if (!skipPast (pos + 4, "-->"))
                    return;
                continue;
            }

            if (at (pos + 1) == '?')
            {
                skippedInstruction = true;
                if (!skipPast (pos + 2, "?>"))
                    return;
                continue;
            }

            return;
        }
    }

    // Only the references that JUCE writes: the five named ones and numeric ones. Anything
    // else JUCE would treat as an external entity, whose name may be parsed as markup.
    bool skipReference()
    {
        const auto start = pos + 1;

        for (const std::string_view named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWithIgnoringCase (start, named))
            {
                pos = start + named.size();
                return true;
            }
        }

        if (at (start) == '#')
        {
            const bool hex = at (start + 1) == 'x' || at (start + 1) == 'X';
            auto i = start + (hex ? 2u : 1u);
            const auto firstDigit = i;

            while (hex ? juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (at (i))) >= 0
                       : (at (i) >= '0' && at (i) <= '9'))
                ++i;

            const auto digits = i - firstDigit;
            if (digits > 0 && digits <= (hex ? 8u : 12u) && at (i) == ';')
            {
                pos = i + 1;
                return true;
            }
        }

        rejected = true;
        return false;
    }

    void skipQuoted()
    {
        const auto quote = text[pos++];

        for (;;)
        {
            const auto c = at (pos);
            if (c == '\0')
            {
                outOfData = true;
                return;
            }
            if (c == quote)
            {
                ++pos;
                return;
            }
            if (c == '&')
            {
                if (!skipReference())
                    return;
            }
            else
            {
                ++pos;
            }
        }
    }

    enum class TagResult
    {
        none,   // no element: the enclosing element's content ends here
        closed, // an element without content (or one the parser gave up on)
        opened  // an element whose content follows
    };

    // One opening tag, as the parser reads it: name, attributes, then "/>" or ">".
    TagResult readTag()
    {
        skipSpaceAndComments();
        if (outOfData || at (pos) != '<')
            return TagResult::none;

        ++pos;
        if (rejectNonAscii (at (pos)))
            return TagResult::none;

        if (!isNameChar (at (pos)))
        {
            skipSpaceAndComments();
            if (rejectNonAscii (at (pos)) || !isNameChar (at (pos)))
                return TagResult::none;
        }

        if (depth + 1 > quillmarState::maxNesting)
        {
            rejected = true;
            return TagResult::none;
        }

        while (isNameChar (at (pos)))
            ++pos;

        attributeNames.clear();
        const auto result = readAttributes();

        // The same attribute twice is not XML; JUCE keeps both in the tree, reads the first and
        // writes the last, so the saved value would not be the parameter's.
        std::sort (attributeNames.begin(), attributeNames.end());
        if (std::adjacent_find (attributeNames.begin(), attributeNames.end()) != attributeNames.end())
        {
            rejected = true;
            return TagResult::none;
        }

        return result;
    }

    // The attributes of a tag, then its end, as the parser reads them.
    TagResult readAttributes()
    {
        for (;;)
        {
            skipSpaceAndComments();
            const auto c = at (pos);

            if (c == '/' && at (pos + 1) == '>')
            {
                pos += 2;
                return TagResult::closed;
            }

            if (c == '>')
            {
                ++pos;
                return TagResult::opened;
            }

            if (rejectNonAscii (c) || !isNameChar (c))
                return TagResult::closed;

            const auto nameStart = pos;
            while (isNameChar (at (pos)))
                ++pos;
            const auto name = text.substr (nameStart, pos - nameStart);

            skipSpaceAndComments();
            if (rejectNonAscii (at (pos)))
                return TagResult::none;
            if (at (pos) != '=')
                return TagResult::closed;

            ++pos;
            skipSpaceAndComments();
            if (at (pos) != '"' && at (pos) != '\'')
                return TagResult::closed;

            if (++attributes > quillmarState::maxAttributes)
            {
                rejected = true;
                return TagResult::none;
            }

            attributeNames.push_back (name);
            skipQuoted();
            if (rejected)
                return TagResult::none;
        }
    }

    enum class ContentResult
    {
        childTag, // a child element starts at pos
        ended     // this element's content is over
    };

    ContentResult readContent()
    {
        for (;;)
        {
            const auto beforeSpace = pos;
            skippedInstruction = false;
            skipSpaceAndComments();
            if (outOfData)
                return ContentResult::ended;

            // Text after a processing instruction: the parser steps back to the instruction to
            // read the text, stops at its '<', skips it again and steps back again, forever.
            if (skippedInstruction && at (pos) != '<')
            {
                rejected = true;
                return ContentResult::ended;
            }

            if (at (pos) == '<')
            {
                if (at (pos + 1) == '/')
                {
                    const auto close = text.find ('>', pos);
                    if (close != std::string_view::npos)
                        pos = close + 1;
                    return ContentResult::ended;
                }

                if (startsWith (pos + 1, "![CDATA["))
                {
                    if (!skipPast (pos + 9, "]]>"))
                        return ContentResult::ended;
                    continue;
                }

                return ContentResult::childTag;
            }

            pos = beforeSpace;

            for (;;)
            {
                const auto c = at (pos);
                if (c == '<')
                {
                    if (!startsWith (pos + 1, "!--"))
                        break;
                    if (!skipPast (pos + 4, "-->"))
                        return ContentResult::ended;
                }
                else if (c == '\0')
                {
                    outOfData = true;
                    return ContentResult::ended;
                }
                else if (c == '&')
                {
                    if (!skipReference())
                        return ContentResult::ended;
                }
                else
                {
                    ++pos;
                }
            }
        }
    }

    // The parser's two mutually recursive steps (an element's tag, then its content), as a
    // loop that only counts how many elements are open.
    void walkElements()
    {
        bool inContent = false;

        while (!rejected)
        {
            if (!inContent)
            {
                const auto tag = readTag();
                if (tag == TagResult::opened)
                {
                    ++depth;
                    inContent = true;
                    continue;
                }

                // Without an element the enclosing content stops too.
                if (tag == TagResult::none && depth > 0)
                    --depth;

                if (depth == 0)
                    return;

                inContent = true;
                continue;
            }

            if (outOfData)
                return;

            if (readContent() == ContentResult::childTag)
            {
                inContent = false;
                continue;
            }

            if (--depth == 0)
                return;
        }
    }
};

// The text that getXmlFromBinary hands to the parser: from offset 8, as many bytes as the
// length field says and the block holds, up to the first zero byte. Nothing for a block
// that it would not parse at all.
std::optional<std::string_view> stateText (const void* data, int sizeInBytes)
{
    // JUCE reads the header of a null block.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kXmlMagic)
        return {};

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    const auto available = static_cast<size_t> (juce::jmin (sizeInBytes - 8, length));
    const auto* text = bytes + 8;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    return std::string_view{ text, zero != nullptr ? static_cast<size_t> (zero - text) : available };
}
// Recursion is safe here: the text check has limited the depth.
void removeText (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        removeText (*child);
}

std::vector<juce::String> parameterIds (const juce::AudioProcessor& processor)
{
    std::vector<juce::String> ids;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.push_back (ranged->paramID);
    return ids;
}

// The parameter state reads a value as a float and limits it to the range, but "nan" reads as
// a NaN that passes the limits and reaches processBlock, and a number beyond the float range
// does not fit a float at all. Both are put where the limits work on them: a NaN reads as 0,
// like any text that is not a number, and a huge number as the largest float of its sign.
// Other values stay as the block wrote them.
void keepValuesReadable (const juce::AudioProcessor& processor, juce::ValueTree& newState)
{
    for (const auto& id : parameterIds (processor))
    {
        auto node = newState.getChildWithProperty ("id", id);
        if (!node.isValid() || !node.hasProperty ("value"))
            continue;

        const auto value = static_cast<double> (node.getProperty ("value"));
        constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
        if (std::isnan (value))
            node.setProperty ("value", 0.0, nullptr);
        else if (std::abs (value) > largest)
            node.setProperty ("value", std::copysign (largest, value), nullptr);
    }
}

// The parameter state gives a parameter without a node in the new tree a fresh node, and with
// it its default value. A block that lacks a parameter leaves that parameter as it is: its
// node, with the current value, goes at the end, in the order of the IDs as the parameter
// state would append it.
void keepParametersTheBlockLacks (QUILLMARAudioProcessor& processor, juce::ValueTree& newState)
{
    auto missing = parameterIds (processor);
    missing.erase (std::remove_if (missing.begin(),
                                   missing.end(),
                                   [&] (const juce::String& id)
                                   { return newState.getChildWithProperty ("id", id).isValid(); }),
                   missing.end());
    std::sort (missing.begin(), missing.end());

    for (const auto& id : missing)
    {
        juce::ValueTree node ("PARAM");
        node.setProperty ("id", id, nullptr);
        node.setProperty ("value", processor.apvts.getRawParameterValue (id)->load(), nullptr);
        newState.appendChild (node, nullptr);
    }
}
} // namespace

bool quillmarState::isSafeToParse (const void* data, int sizeInBytes)
{
    const auto text = stateText (data, sizeInBytes);
    return text.has_value() && StateTextCheck (text->data(), text->size()).isSafe();
}

namespace
{
// The parameter state keeps its values as doubles, which JUCE turns into text through the host's
// C++ locale: under a decimal comma the block would hold "-55,5" and read back as -55. The copy
// gets the same text as JUCE writes under the classic locale.
void writeNumbersWithAPoint (juce::ValueTree tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        juce::String text;
        if (value.isDouble() && quillmar::numberText::asJuceWritesIt ((double) value, text))
            tree.setProperty (name, text, nullptr);
    }

    for (auto child : tree)
        writeNumbersWithAPoint (child);
}
} // namespace

void QUILLMARAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    writeNumbersWithAPoint (state);
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void QUILLMARAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const quillmar::Lv2ParameterAnnouncementOnExit announceRestoredValues (*this);
    if (!quillmarState::isSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // The comparison of hasTagName, which ignores letter case, but without its debug-build
    // assertion: a tag in other letter case is a state that this reader accepts.
    if (!xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    // A value tree has no text; JUCE's conversion drops text elements too, but asserts on
    // each in a debug build.
    removeText (*xml);

    auto newState = juce::ValueTree::fromXml (*xml);
    keepValuesReadable (*this, newState);
    keepParametersTheBlockLacks (*this, newState);
    apvts.replaceState (newState);
}
