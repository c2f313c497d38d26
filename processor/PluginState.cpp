#include "processor/PluginState.h"
#include "processor/Lv2ParameterAnnouncer.h"
#include "processor/NumberText.h"
#include "processor/PluginProcessor.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
// JUCE's binary wrapper: "VC2!" little-endian, then the text length, then the text.
constexpr juce::uint32 kXmlMagic = 0x21324356;

// The text that getXmlFromBinary would read: from offset 8, as many bytes as the length field
// says and the block holds, up to the first zero byte. Nothing for a block without the header.
std::optional<std::string_view> xmlText (const void* data, int sizeInBytes)
{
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

// Builds the value tree from expat's callbacks, and stops the parser at the first thing that
// it does not take.
class TreeBuilder
{
public:
    juce::ValueTree build (std::string_view text)
    {
        // UTF-8 whatever the declaration says, as JUCE reads a block.
        const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> owner (XML_ParserCreate ("UTF-8"),
                                                                                   &XML_ParserFree);
        if (owner == nullptr)
            return {};

        parser = owner.get();
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &TreeBuilder::startElement, &TreeBuilder::endElement);
        XML_SetStartDoctypeDeclHandler (parser, &TreeBuilder::startDoctype);

        const auto status = XML_Parse (parser, text.data(), static_cast<int> (text.size()), XML_TRUE);
        if (status != XML_STATUS_OK || refused)
            return {};
        return root;
    }

private:
    XML_Parser parser = nullptr;
    juce::ValueTree root;
    std::vector<juce::ValueTree> open; // the elements not yet closed, root first
    std::set<std::string> names;       // every element and attribute name met so far
    int elements = 0;
    bool refused = false;

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    // A document type brings entity declarations, and with them text that expands. A saved
    // state never has one.
    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of (userData).refuse();
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = of (userData);
        // A stopped parser may still report the element it was in.
        if (self.refused)
            return;

        int numAttributes = 0;
        while (attributes[2 * numAttributes] != nullptr)
            ++numAttributes;

        if (static_cast<int> (self.open.size()) >= quillmarState::maxNesting ||
            ++self.elements > quillmarState::maxElements || numAttributes > quillmarState::maxAttributesPerElement)
        {
            self.refuse();
            return;
        }

        // Counted before any of them becomes a juce::Identifier.
        self.names.insert (name);
        for (int i = 0; i < numAttributes; ++i)
            self.names.insert (attributes[2 * i]);
        if (static_cast<int> (self.names.size()) > quillmarState::maxNames)
        {
            self.refuse();
            return;
        }

        // expat gives non-empty names and no attribute twice. Every value stays text.
        juce::ValueTree element{ juce::Identifier (juce::String::fromUTF8 (name)) };
        for (int i = 0; i < numAttributes; ++i)
            element.setProperty (juce::Identifier (juce::String::fromUTF8 (attributes[2 * i])),
                                 juce::String::fromUTF8 (attributes[2 * i + 1]),
                                 nullptr);

        if (self.open.empty())
            self.root = element;
        else
            self.open.back().appendChild (element, nullptr);
        self.open.push_back (element);
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& self = of (userData);
        if (!self.refused)
            self.open.pop_back();
    }
};

// The tag comparison of hasTagName, each character by its upper-case form, but for the ASCII
// letters only: JUCE asks the C library, whose upper case follows the host's locale (under a
// Turkish one "i" becomes a dotted capital, and a dotless i becomes "I" almost anywhere).
bool sameIgnoringCase (const juce::Identifier& a, const juce::Identifier& b)
{
    const auto& x = a.toString();
    const auto& y = b.toString();
    const auto size = x.getNumBytesAsUTF8();
    if (size != y.getNumBytesAsUTF8())
        return false;

    auto upper = [] (char c) { return c >= 'a' && c <= 'z' ? static_cast<char> (c - 'a' + 'A') : c; };
    const auto* p = x.toRawUTF8();
    const auto* q = y.toRawUTF8();
    for (size_t i = 0; i < size; ++i)
        if (upper (p[i]) != upper (q[i]))
            return false;
    return true;
}

// The parameter state reads the "value" of every direct child whose "id" names a parameter, in
// the children's order, or the default where a child has none. Its number reader takes spaces by
// the host's locale, reads a NaN that the range does not limit and wraps a long exponent round to
// another number, and a double beyond the float range does not fit the float it becomes. Each
// such value is read here instead, and limited to the range as the parameter state would limit
// it; a child without a value gets the default, so that saving adds no attribute to it.
void readParameterValues (QUILLMARAudioProcessor& processor, juce::ValueTree& newState)
{
    for (auto child : newState)
    {
        auto* parameter = processor.apvts.getParameter (child.getProperty ("id").toString());
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        double number = parameter->convertFrom0to1 (parameter->getDefaultValue());
        if (child.hasProperty ("value"))
        {
            const auto text = child.getProperty ("value").toString();
            number = quillmarState::numberAtStart ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
        }
        child.setProperty ("value", juce::jlimit ((double) range.start, (double) range.end, number), nullptr);
    }
}

std::vector<juce::String> parameterIds (const juce::AudioProcessor& processor)
{
    std::vector<juce::String> ids;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.push_back (ranged->paramID);
    return ids;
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

// Whether the state, once installed, saves as a block that the reader takes again: a block at a
// limit could otherwise leave a state whose saved block is refused, and whose values would then
// not come back. Saving adds the parameters' elements that the block lacked (and their names)
// and gives every parameter's element a value written by the parameter state, so the limits are
// checked on the
// tree as it stands now, and the text with each parameter's value at the longest it is written.
bool savesWithinTheLimits (QUILLMARAudioProcessor& processor, const juce::ValueTree& newState)
{
    int elements = 0;
    std::set<juce::String> names;
    std::vector<juce::ValueTree> pending{ newState };
    while (!pending.empty())
    {
        const auto tree = pending.back();
        pending.pop_back();
        if (++elements > quillmarState::maxElements || tree.getNumProperties() > quillmarState::maxAttributesPerElement)
            return false;
        names.insert (tree.getType().toString());
        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.insert (tree.getPropertyName (i).toString());
        for (auto child : tree)
            pending.push_back (child);
    }
    if (static_cast<int> (names.size()) > quillmarState::maxNames)
        return false;

    const auto longestValue = juce::String::repeatedString ("0", quillmarState::valueTextRoom);
    auto copy = newState.createCopy();
    for (auto child : copy)
        if (processor.apvts.getParameter (child.getProperty ("id").toString()) != nullptr)
            child.setProperty ("value", longestValue, nullptr);

    juce::MemoryBlock block;
    if (const auto xml = copy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block.getSize() <= static_cast<size_t> (quillmarState::maxTextBytes) + 9;
}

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

juce::ValueTree quillmarState::readBlock (const void* data, int sizeInBytes)
{
    const auto text = xmlText (data, sizeInBytes);
    if (!text.has_value() || text->size() > static_cast<size_t> (maxTextBytes))
        return {};
    return TreeBuilder().build (*text);
}

double quillmarState::numberAtStart (std::string_view text)
{
    size_t i = 0;
    auto at = [&] (size_t k) { return k < text.size() ? text[k] : '\0'; };
    auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };

    while (at (i) == ' ' || (at (i) >= '\t' && at (i) <= '\r'))
        ++i;

    const bool negative = at (i) == '-';
    if (at (i) == '-' || at (i) == '+')
        ++i;

    constexpr auto infinity = std::numeric_limits<double>::infinity();
    if (lower (at (i)) == 'i' && lower (at (i + 1)) == 'n' && lower (at (i + 2)) == 'f')
        return negative ? -infinity : infinity;

    // Digits with at most one point. The decimal order of the first significant digit decides
    // which way a number out of the double range lies.
    const auto start = i;
    long long order = 0;
    bool anyDigit = false, significant = false;
    for (bool point = false;; ++i)
    {
        const auto c = at (i);
        if (c == '.' && !point)
        {
            point = true;
            continue;
        }
        if (!isDigit (c))
            break;

        anyDigit = true;
        significant = significant || c != '0';
        if (significant && !point)
            ++order;
        else if (!significant && point)
            --order;
    }

    if (!anyDigit)
        return 0.0;

    // The exponent belongs to the number only with at least one digit; its value saturates.
    auto end = i;
    long long exponent = 0;
    if (lower (at (i)) == 'e')
    {
        auto k = i + 1;
        const bool negativeExponent = at (k) == '-';
        if (at (k) == '-' || at (k) == '+')
            ++k;
        if (isDigit (at (k)))
        {
            for (; isDigit (at (k)); ++k)
                exponent = std::min (exponent * 10 + (at (k) - '0'), 1'000'000'000'000LL);
            end = k;
        }
        if (negativeExponent)
            exponent = -exponent;
    }

    // std::from_chars reads the digits exactly and without a locale.
    double magnitude = 0.0;
    const auto result = std::from_chars (text.data() + start, text.data() + end, magnitude);
    if (result.ec == std::errc::result_out_of_range)
        magnitude = order + exponent > 0 ? infinity : 0.0;
    return negative ? -magnitude : magnitude;
}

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
    auto newState = quillmarState::readBlock (data, sizeInBytes);
    // The type as constructed, not apvts.state's: another restore may be replacing that tree.
    if (!newState.isValid() || !sameIgnoringCase (newState.getType(), juce::Identifier (kStateType)))
        return;

    readParameterValues (*this, newState);
    keepParametersTheBlockLacks (*this, newState);
    if (!savesWithinTheLimits (*this, newState))
        return;

    apvts.replaceState (newState);
}
