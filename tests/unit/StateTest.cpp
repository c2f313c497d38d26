#include "support/TestSupport.h"
#include "unit/StateBlocks.h"

#include "processor/JuceCompat.h"
#include "processor/NumberText.h"
#include "processor/PluginState.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
struct Values
{
    float threshold, attack, release;
};

class StateTest : public JuceTest
{
protected:
    static juce::MemoryBlock save (QUILLMARAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    static void restore (QUILLMARAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    static float value (const QUILLMARAudioProcessor& p, const char* id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    static Values values (const QUILLMARAudioProcessor& p)
    {
        return { value (p, "threshold"), value (p, "attack"), value (p, "release") };
    }

    static void set (QUILLMARAudioProcessor& p, const char* id, float plain)
    {
        auto* parameter = p.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    static void set (QUILLMARAudioProcessor& p, Values v)
    {
        set (p, "threshold", v.threshold);
        set (p, "attack", v.attack);
        set (p, "release", v.release);
    }

    // The XML text of a block: between the header and the closing zero byte.
    static std::string textOf (const juce::MemoryBlock& block)
    {
        if (block.getSize() < 9)
            return {};
        return { static_cast<const char*> (block.getData()) + 8, block.getSize() - 9 };
    }

    static std::string bytesOf (const juce::MemoryBlock& block)
    {
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    static void expectValues (const QUILLMARAudioProcessor& p, Values expected)
    {
        EXPECT_EQ (value (p, "threshold"), expected.threshold);
        EXPECT_EQ (value (p, "attack"), expected.attack);
        EXPECT_EQ (value (p, "release"), expected.release);
    }
};

TEST_F (StateTest, NewProcessorWritesTheExampleBlockByteForByte)
{
    QUILLMARAudioProcessor p;
    const auto block = save (p);

    ASSERT_EQ (block.getSize(), 207u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::vector<unsigned char> (bytes, bytes + 8),
               (std::vector<unsigned char>{ 0x56, 0x43, 0x32, 0x21, 0xC6, 0x00, 0x00, 0x00 }));
    EXPECT_EQ (bytes[206], 0);
    EXPECT_EQ (textOf (block), stateBlocks::exampleText);
    EXPECT_EQ (bytesOf (block), bytesOf (stateBlocks::make (stateBlocks::exampleText)));

    // The saved attack is the value processBlock works with.
    EXPECT_EQ (value (p, "attack"), 26.000002f);
}

TEST_F (StateTest, WritingTwiceGivesTheSameBlock)
{
    QUILLMARAudioProcessor p;
    EXPECT_EQ (bytesOf (save (p)), bytesOf (save (p)));

    set (p, { -33.3f, 4.4f, 55.5f });
    const auto first = save (p);
    EXPECT_EQ (bytesOf (first), bytesOf (save (p)));
    EXPECT_NE (bytesOf (first), bytesOf (stateBlocks::make (stateBlocks::exampleText)));
}

TEST_F (StateTest, ReadingAWrittenBlockGivesTheSameValuesAndBytes)
{
    const std::vector<Values> cases{
        { -80.0f, 0.1f, 5.0f },    // lower ends
        { -10.0f, 50.0f, 500.0f }, // upper ends
        { -40.5f, 12.3f, 333.3f }, // on the grid, not whole
        { -68.0f, 26.0f, 200.0f }, // the defaults, set again
    };

    for (const auto& v : cases)
    {
        SCOPED_TRACE (juce::String (v.threshold) + " " + juce::String (v.attack) + " " + juce::String (v.release));
        QUILLMARAudioProcessor source;
        set (source, v);
        const auto block = save (source);

        QUILLMARAudioProcessor copy;
        restore (copy, block);
        // A parameter set to exactly the attack default holds 26 while JUCE 8 keeps storing the
        // default's long form; the copy reads that back, one float step away.
        EXPECT_FLOAT_EQ (value (copy, "threshold"), value (source, "threshold"));
        EXPECT_FLOAT_EQ (value (copy, "attack"), value (source, "attack"));
        EXPECT_FLOAT_EQ (value (copy, "release"), value (source, "release"));
        EXPECT_EQ (bytesOf (save (copy)), bytesOf (block));
    }
}

TEST_F (StateTest, ExampleBlockIntoNewProcessorChangesNothing)
{
    QUILLMARAudioProcessor p;
    const auto before = values (p);
    restore (p, stateBlocks::make (stateBlocks::exampleText));
    expectValues (p, before);
    EXPECT_EQ (bytesOf (save (p)), bytesOf (stateBlocks::make (stateBlocks::exampleText)));
}

TEST_F (StateTest, RootTagIsMatchedIgnoringCaseAndKeptAsWritten)
{
    for (const std::string tag : { "quillmarparameters", "QUILLMARPARAMETERS", "qUILLMARpARAMETERS" })
    {
        SCOPED_TRACE (tag);
        QUILLMARAudioProcessor p;
        restore (p, stateBlocks::make (stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"7.0\"/>", tag)));

        EXPECT_EQ (value (p, "attack"), 7.0f);
        EXPECT_EQ (p.apvts.state.getType().toString().toStdString(), tag);

        const auto text = textOf (save (p));
        EXPECT_EQ (text.rfind (stateBlocks::declaration + "<" + tag + ">", 0), 0u) << text;
        EXPECT_EQ (text.substr (text.size() - tag.size() - 3), "</" + tag + ">");

        // The next processor takes the block with the changed tag as well.
        QUILLMARAudioProcessor next;
        restore (next, save (p));
        EXPECT_EQ (value (next, "attack"), 7.0f);
    }
}

TEST_F (StateTest, ValueAttributeIsReadAsTheParameterStateDoes)
{
    struct Case
    {
        const char* id;
        const char* valueAttribute; // nullptr: no "value" attribute
        float expected;
    };

    const Case cases[] = {
        { "threshold", nullptr, -68.0f }, // missing: default
        { "attack", nullptr, 26.0f },     { "release", nullptr, 200.0f },
        { "threshold", "0", -10.0f }, // out of range: nearest end
        { "threshold", "-1e6", -80.0f },  { "release", "1000", 500.0f },
        { "attack", "-5", 0.1f },         { "attack", "abc", 0.1f }, // not a number: 0, then limited
        { "release", "", 5.0f },          { "threshold", "x-40", -10.0f },
        { "attack", "12.34", 12.3f }, // snapped to the grid
        { "release", "33.36ms", 33.4f },  { "threshold", " -40 dB", -40.0f },
        { "release", "nan", 5.0f },                                        // reads as a NaN: treated as not a number
        { "attack", "-NaN", 0.1f },       { "threshold", "1e39", -10.0f }, // beyond the float range
        { "release", "-1e300", 5.0f },    { "attack", "inf", 50.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + (c.valueAttribute != nullptr ? c.valueAttribute : "(missing)"));
        QUILLMARAudioProcessor p;
        set (p, { -30.0f, 40.0f, 300.0f });
        const auto before = values (p);

        std::string param = "<PARAM id=\"" + std::string (c.id) + "\"";
        if (c.valueAttribute != nullptr)
            param += " value=\"" + std::string (c.valueAttribute) + "\"";
        restore (p, stateBlocks::make (stateBlocks::withRoot (param + "/>")));

        EXPECT_FLOAT_EQ (value (p, c.id), c.expected);
        // The other two are not in the block and keep their values.
        const std::pair<const char*, float> others[] = { { "threshold", before.threshold },
                                                         { "attack", before.attack },
                                                         { "release", before.release } };
        for (const auto& [id, kept] : others)
        {
            if (std::string (id) != c.id)
            {
                EXPECT_EQ (value (p, id), kept) << id;
            }
        }
    }
}

TEST_F (StateTest, ParametersMissingFromTheBlockAreAppendedWithTheirValues)
{
    QUILLMARAudioProcessor p;
    set (p, { -30.0f, 40.0f, 300.0f });
    restore (p, stateBlocks::make (stateBlocks::withRoot ("<PARAM id=\"release\" value=\"250.0\"/>")));

    expectValues (p, { -30.0f, 40.0f, 250.0f });
    EXPECT_EQ (textOf (save (p)),
               stateBlocks::withRoot ("<PARAM id=\"release\" value=\"250.0\"/>"
                                      "<PARAM id=\"attack\" value=\"40.0\"/>"
                                      "<PARAM id=\"threshold\" value=\"-30.0\"/>"));
}

TEST_F (StateTest, UnknownElementsAndAttributesSurviveARoundTrip)
{
    const auto text = stateBlocks::declaration +
                      "<QuillmarParameters note=\"kept\">"
                      "<PARAM value=\"33.0\" id=\"attack\" colour=\"red\"/>"
                      "<Extra a=\"1\"><Inner b=\"&lt;2&gt; &amp; &quot;3&quot;\"/><Inner/></Extra>"
                      "<PARAM id=\"release\" value=\"250.0\"/>"
                      "<PARAM id=\"threshold\" value=\"-50.0\"/>"
                      "<PARAM id=\"future\" value=\"1.0\"/>"
                      "</QuillmarParameters>";

    QUILLMARAudioProcessor p;
    restore (p, stateBlocks::make (text));
    expectValues (p, { -50.0f, 33.0f, 250.0f });
    EXPECT_EQ (textOf (save (p)), text);

    QUILLMARAudioProcessor next;
    restore (next, save (p));
    EXPECT_EQ (textOf (save (next)), text);
}

TEST_F (StateTest, LengthFieldLargerThanTheDataIsReadToTheEnd)
{
    const auto text = stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"7.0\"/>");
    for (const juce::uint32 length :
         { static_cast<juce::uint32> (text.size() + 1), static_cast<juce::uint32> (text.size() + 100000), 0x7fffffffu })
    {
        SCOPED_TRACE (length);
        QUILLMARAudioProcessor p;
        restore (p, stateBlocks::make (text, length));
        EXPECT_EQ (value (p, "attack"), 7.0f);
    }
}

// Blocks that JUCE would read, or that hold markup the nesting check has to see through.
TEST_F (StateTest, OrdinaryMarkupIsRead)
{
    const std::string attack7 = "<PARAM id=\"attack\" value=\"7.0\"/>";
    struct Case
    {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases{
        { "no declaration", "<QuillmarParameters>" + attack7 + "</QuillmarParameters>" },
        { "indented on many lines",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QuillmarParameters>\n  <PARAM "
          "id=\"attack\"\tvalue=\"7.0\" "
          "/>\n</QuillmarParameters>\n" },
        { "comments with markup in them",
          stateBlocks::declaration + "<!-- <a><b><c> --><QuillmarParameters><!-- <x/> -->" + attack7 +
              "<!--></QuillmarParameters>--></QuillmarParameters>" },
        { "processing instructions",
          stateBlocks::withRoot ("<?pi <a><b> ?>" + attack7 + " <?pi?> <e/><?pi?><e2>t</e2><?pi?>") },
        { "CDATA with markup in it", stateBlocks::withRoot ("<e><![CDATA[<a><b></e>]]></e>" + attack7) },
        { "angle brackets inside quotes", stateBlocks::withRoot ("<e a=\"<b><c>\" b='<d>' c=\"/>\"></e>" + attack7) },
        { "single-quoted values", stateBlocks::withRoot ("<PARAM id='attack' value='7.0'/>") },
        { "self-closing tags with spaces", stateBlocks::withRoot ("<e /><f a=\"1\"  /><g\n/>" + attack7) },
        { "references",
          stateBlocks::withRoot ("<e a=\"&amp;&LT;&#60;&#x3C;&#X3c;&quot;&apos;&gt;\">&amp;&#233;</e>" + attack7) },
        { "UTF-8 text and values",
          stateBlocks::withRoot ("<e a=\"\xC3\xA9\xE2\x82\xAC\">\xF0\x9F\x8E\xB5</e>" + attack7) },
        { "attribute names that differ only in case", stateBlocks::withRoot ("<e a='1' A='2' ab='3'/>" + attack7) },
        { "spaces inside tags", stateBlocks::withRoot ("< e  a = \"1\" ></ e >" + attack7) },
        { "nesting to the limit", stateBlocks::nestedToLevel (quillmarState::maxNesting) },
        { "attributes to the limit", // two of them in the attack's element
          stateBlocks::withRoot (attack7 + stateBlocks::elementWithAttributes (quillmarState::maxAttributes - 2)) },
        { "a zero byte ends the text", stateBlocks::withRoot (attack7) + std::string (1, '\0') + "<<<garbage" },
        { "text after the root", stateBlocks::withRoot (attack7) + "<a><a><a>&nonsense;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QUILLMARAudioProcessor p;
        restore (p, stateBlocks::make (c.text));
        EXPECT_EQ (value (p, "attack"), 7.0f);
    }
}

TEST_F (StateTest, UnknownElementsNestedToTheLimitSurvive)
{
    QUILLMARAudioProcessor p;
    restore (p, stateBlocks::make (stateBlocks::nestedToLevel (quillmarState::maxNesting)));
    const auto text = textOf (save (p));
    std::string deepest;
    for (int i = 1; i < quillmarState::maxNesting - 1; ++i)
        deepest += "<n>";
    deepest += "<n/>";
    EXPECT_NE (text.find (deepest), std::string::npos);
}

TEST_F (StateTest, BlocksThatHoldNoStateChangeNothing)
{
    const auto valid = stateBlocks::make (stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"7.0\"/>"));
    const auto attack7 = std::string ("<PARAM id=\"attack\" value=\"7.0\"/>");
    auto deep = [] (size_t levels)
    {
        std::string open, close;
        for (size_t i = 0; i < levels; ++i)
        {
            open += "<n>";
            close += "</n>";
        }
        return stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"7.0\"/>" + open + close);
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        int size; // bytes handed over; -1: the whole block
    };

    std::vector<Case> cases{
        { "no bytes", valid, 0 },
        { "one byte", valid, 1 },
        { "eight bytes: header only", valid, 8 },
        { "wrong magic", stateBlocks::make (textOf (valid), {}, 0x21324357), -1 },
        { "magic in the wrong byte order", stateBlocks::make (textOf (valid), {}, 0x56433221), -1 },
        { "length 0", stateBlocks::make (textOf (valid), 0u), -1 },
        { "length with the top bit set", stateBlocks::make (textOf (valid), 0x80000000u), -1 },
        { "length -1", stateBlocks::make (textOf (valid), 0xffffffffu), -1 },
        { "length cuts the text", stateBlocks::make (textOf (valid), 60u), -1 },
        { "size cuts the text", valid, static_cast<int> (valid.getSize()) - 30 },
        { "not XML", stateBlocks::make ("hello, world"), -1 },
        { "unclosed root", stateBlocks::make (stateBlocks::declaration + "<QuillmarParameters>" + attack7), -1 },
        { "unclosed attribute",
          stateBlocks::make (stateBlocks::declaration + "<QuillmarParameters><PARAM id=\"attack\" value=\"7.0/>"),
          -1 },
        { "other root", stateBlocks::make (stateBlocks::withRoot (attack7, "OtherPluginState")), -1 },
        { "root with a longer name", stateBlocks::make (stateBlocks::withRoot (attack7, "QuillmarParametersX")), -1 },
        { "nesting one level too deep",
          stateBlocks::make (stateBlocks::nestedToLevel (quillmarState::maxNesting + 1)),
          -1 },
        { "nesting 100000 levels", stateBlocks::make (deep (100000)), -1 },
        { "nesting 1000000 levels", stateBlocks::make (deep (1000000)), -1 },
        { "nesting hidden behind comments in tags",
          stateBlocks::make (stateBlocks::withRoot (attack7 +
                                                    []
                                                    {
                                                        std::string s;
                                                        for (int i = 0; i < 100000; ++i)
                                                            s += "<n <!-- /> -->>";
                                                        return s;
                                                    }())),
          -1 },
        { "one attribute too many",
          stateBlocks::make (
              stateBlocks::withRoot (attack7 + stateBlocks::elementWithAttributes (quillmarState::maxAttributes - 1))),
          -1 },
        { "100000 attributes",
          stateBlocks::make (stateBlocks::withRoot (attack7 + stateBlocks::elementWithAttributes (100000))),
          -1 },
        { "text after a processing instruction", // JUCE's parser never returns on it
          stateBlocks::make (stateBlocks::withRoot (attack7 + "<?pi x?>text")),
          -1 },
        { "text after a processing instruction and spaces",
          stateBlocks::make (stateBlocks::withRoot (attack7 + " <?pi x?> <!-- c --> <?pj?>=")),
          -1 },
        { "the same attribute twice",
          stateBlocks::make (stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"26.0\" value=\"-79.0\"/>")),
          -1 },
        { "an unknown attribute twice",
          stateBlocks::make (stateBlocks::withRoot (attack7 + "<e a='1' b='2' a='3'/>")),
          -1 },
        { "self-referencing entity",
          stateBlocks::make ("<!DOCTYPE q [<!ENTITY a \"&xa;\">]><QuillmarParameters>" + attack7 +
                             "&a;</QuillmarParameters>"),
          -1 },
        { "entity text parsed as markup",
          stateBlocks::make (stateBlocks::withRoot (attack7 + "&" +
                                                    []
                                                    {
                                                        std::string s;
                                                        for (int i = 0; i < 100000; ++i)
                                                            s += "<n>";
                                                        return s;
                                                    }() +
                                                    ";")),
          -1 },
        { "broken UTF-8", stateBlocks::make (stateBlocks::withRoot (attack7 + "<e a=\"\xC3\x28\"/>")), -1 },
        { "overlong UTF-8", stateBlocks::make (stateBlocks::withRoot (attack7 + "<e a=\"\xC0\xBC\"/>")), -1 },
        { "UTF-8 surrogate", stateBlocks::make (stateBlocks::withRoot (attack7 + "<e a=\"\xED\xA0\x80\"/>")), -1 },
        { "UTF-8 sequence cut by the end", stateBlocks::make (stateBlocks::withRoot (attack7) + "\xF0\x9F"), -1 },
        { "hex reference at the end",
          stateBlocks::make (stateBlocks::declaration + "<QuillmarParameters>" + attack7 + "&#x"),
          -1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QUILLMARAudioProcessor p;
        // A state with a tag in other letter case and unknown content, so that a change of the
        // tree or its type would show.
        restore (p,
                 stateBlocks::make (stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"11.0\"/><Extra x=\"1\"/>",
                                                           "quillmarparameters")));
        set (p, "release", 123.4f);
        const auto before = values (p);
        const auto savedBefore = save (p); // flushes the release into the tree
        const auto treeBefore = p.apvts.state.createCopy();

        p.setStateInformation (c.block.getData(), c.size < 0 ? static_cast<int> (c.block.getSize()) : c.size);

        expectValues (p, before);
        EXPECT_EQ (p.apvts.state.getType().toString(), "quillmarparameters");
        EXPECT_TRUE (p.apvts.state.isEquivalentTo (treeBefore));
        EXPECT_EQ (bytesOf (save (p)), bytesOf (savedBefore));
    }
}

TEST_F (StateTest, NullDataIsIgnored)
{
    QUILLMARAudioProcessor p;
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (nullptr, 500);
    EXPECT_EQ (bytesOf (save (p)), bytesOf (stateBlocks::make (stateBlocks::exampleText)));
}

// The host setting the attack to exactly its default: the parameter then holds 26, and the
// stored form depends on how the JUCE version compares stored values.
TEST_F (StateTest, SettingTheAttackDefaultAgain)
{
    QUILLMARAudioProcessor p;
    set (p, "attack", 26.0f);
    EXPECT_EQ (value (p, "attack"), 26.0f);

    const auto text = textOf (save (p));
    const std::string expected = quillmar::compat::rewritesNearlyEqualStoredValues ? "26.0" : "26.00000190734863";
    EXPECT_NE (text.find ("<PARAM id=\"attack\" value=\"" + expected + "\"/>"), std::string::npos) << text;

    QUILLMARAudioProcessor copy;
    restore (copy, save (p));
    EXPECT_FLOAT_EQ (value (copy, "attack"), 26.0f);
}
} // namespace

TEST_F (StateTest, NumbersAreWrittenAsJuceWritesThemUnderTheClassicLocale)
{
    // Every value the three parameters can hold, and magnitudes across the whole range of the rule.
    std::vector<double> numbers{ 1.5e-5, -3.0e-4, 0.0123456, 0.05, 0.25, -7.75, 1234.5678, 99999.9, 654321.125 };
    for (const char* id : { "threshold", "attack", "release" })
    {
        QUILLMARAudioProcessor p;
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (id));
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        for (int k = 0;; ++k)
        {
            const float plain = range.snapToLegalValue (range.start + (float) k * range.interval);
            numbers.push_back ((double) plain);
            numbers.push_back ((double) std::nextafter (plain, range.end)); // off the grid, as stored defaults are
            if (plain >= range.end)
                break;
        }
    }

    for (const double number : numbers)
    {
        juce::String text;
        ASSERT_TRUE (quillmar::numberText::asJuceWritesIt (number, text)) << number;
        ASSERT_EQ (text, juce::var (number).toString()) << number;
    }

    juce::String untouched = "kept";
    for (const double outside : { 0.0, 1.0e-5, 1.0e6, -2.5e7 })
        EXPECT_FALSE (quillmar::numberText::asJuceWritesIt (outside, untouched)) << outside;
    EXPECT_EQ (untouched, "kept");
}

TEST_F (StateTest, BlocksKeepAPointUnderACommaLocale)
{
    const Values changed{ -55.5f, 12.3f, 333.3f };
    juce::MemoryBlock classicBlock;
    {
        QUILLMARAudioProcessor p;
        set (p, changed);
        classicBlock = save (p);
    }

    CommaLocale comma;
    if (!comma.active)
        GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/setup-debian.sh generates de_DE.UTF-8)";
    ASSERT_EQ (juce::String (2.5, 1), "2,5") << "JUCE no longer formats through the locale";

    QUILLMARAudioProcessor fresh;
    EXPECT_EQ (textOf (save (fresh)), stateBlocks::exampleText);

    QUILLMARAudioProcessor source;
    set (source, changed);
    const auto block = save (source);
    EXPECT_EQ (bytesOf (block), bytesOf (classicBlock));

    QUILLMARAudioProcessor copy;
    restore (copy, block);
    expectValues (copy, values (source));
}
