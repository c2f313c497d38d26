/*
 * Checks that a processor's state survives being saved to a binary block and restored, down to the
 * exact bytes where that matters. Most tests build a block from XML text with the stateBlocks
 * helpers, restore it into a processor, then compare the parameter values and the text of a new
 * save. The functions that read and write numbers are also called directly, with text and
 * magnitudes that a parameter would limit. An attack of 7 is the usual sign that a block was
 * taken, since a new processor holds about 26. Tests that need a certain locale skip when it is
 * not installed.
 */
#include "unit/StateTestFixture.h"

#include "processor/JuceCompat.h"
#include "processor/NumberText.h"
#include "processor/PluginState.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Values = StateValues;
using StateTest = StateTestBase;
using stateBlocks::attack7;

TEST_F (StateTest, NewProcessorWritesTheExampleBlockByteForByte)
{
    QUILLMARAudioProcessor p;
    const auto block = save (p);

    // This has to be fatal, because the lines below read up to index 206. The size adds up as 8
    // header bytes, 198 bytes of text (0xC6 in the length field, low byte first) and one closing
    // zero byte that the length does not count.
    ASSERT_EQ (block.getSize(), 207u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::vector<unsigned char> (bytes, bytes + 8),
               (std::vector<unsigned char>{ 0x56, 0x43, 0x32, 0x21, 0xC6, 0x00, 0x00, 0x00 }));
    EXPECT_EQ (bytes[206], 0);
    EXPECT_EQ (textOf (block), stateBlocks::exampleText);
    // Ties the helper to the processor: make must build the very block that save gives, or the
    // other tests would feed in blocks of a different shape.
    EXPECT_EQ (bytesOf (block), bytesOf (stateBlocks::make (stateBlocks::exampleText)));

    // The saved attack is the value processBlock works with.
    EXPECT_EQ (value (p, "attack"), 26.000002f);
}

TEST_F (StateTest, WritingTwiceGivesTheSameBlock)
{
    QUILLMARAudioProcessor p;
    // Saving must not alter the state, or the second block would differ from the first.
    EXPECT_EQ (bytesOf (save (p)), bytesOf (save (p)));

    set (p, { -33.3f, 4.4f, 55.5f });
    const auto first = save (p);
    EXPECT_EQ (bytesOf (first), bytesOf (save (p)));
    // Without this check, a save that ignored the parameters and gave the same block each time
    // would pass the two comparisons above.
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
        // Set before saving, so that the block carries this case's values. The copy below starts
        // from its own defaults and can get them only through the block.
        set (source, v);
        const auto block = save (source);

        QUILLMARAudioProcessor copy;
        restore (copy, block);
        // A parameter set to exactly the attack default holds 26 while JUCE 8 keeps storing the
        // default's long form; the copy reads that back, one float step away.
        EXPECT_FLOAT_EQ (value (copy, "threshold"), value (source, "threshold"));
        EXPECT_FLOAT_EQ (value (copy, "attack"), value (source, "attack"));
        EXPECT_FLOAT_EQ (value (copy, "release"), value (source, "release"));
        // Stricter than the value checks above: those allow a few float steps of difference, while
        // the copy has to save the very same bytes.
        EXPECT_EQ (bytesOf (save (copy)), bytesOf (block));
    }
}

TEST_F (StateTest, ExampleBlockIntoNewProcessorChangesNothing)
{
    QUILLMARAudioProcessor p;
    // Taken from the processor rather than written out, so that the attack is compared with the
    // value it really starts from, one float step above 26.
    const auto before = values (p);
    restore (p, stateBlocks::make (stateBlocks::exampleText));
    expectValues (p, before);
    EXPECT_EQ (bytesOf (save (p)), bytesOf (stateBlocks::make (stateBlocks::exampleText)));
}

TEST_F (StateTest, RootTagIsMatchedIgnoringCaseAndKeptAsWritten)
{
    // None of these spellings is the usual QuillmarParameters. The last one has the case of every
    // letter swapped, so matching only all-lower or all-upper names would not be enough.
    for (const std::string tag : { "quillmarparameters", "QUILLMARPARAMETERS", "qUILLMARpARAMETERS" })
    {
        SCOPED_TRACE (tag);
        QUILLMARAudioProcessor p;
        restore (p, stateBlocks::make (stateBlocks::withRoot (attack7, tag)));

        EXPECT_EQ (value (p, "attack"), 7.0f);
        // The state tree takes its type from the block's root element, so the spelling that was
        // read is also the one that the next save writes.
        EXPECT_EQ (p.apvts.state.getType().toString().toStdString(), tag);

        const auto text = textOf (save (p));
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means that the text begins with the declaration and the opening tag.
        EXPECT_EQ (text.rfind (stateBlocks::declaration + "<" + tag + ">", 0), 0u) << text;
        // The closing tag is three characters longer than its name: 21 for the 18 letters used
        // here. Comparing the last 21 characters also shows that nothing, such as a line break,
        // follows the root.
        EXPECT_EQ (text.substr (text.size() - tag.size() - 3), "</" + tag + ">");

        // The next processor takes the block with the changed tag as well.
        QUILLMARAudioProcessor next;
        restore (next, save (p));
        EXPECT_EQ (value (next, "attack"), 7.0f);
    }
}

TEST_F (StateTest, NumberAtStartReadsTheNumberTheTextDenotes)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    // 400 zeros go well past the roughly 308 decimal places that a double's exponent covers, so
    // the digits alone overflow or underflow.
    const std::string manyZeros (400, '0');
    struct Case
    {
        std::string text;
        double expected;
    };
    // The digits and the exponent have to be weighed together before the range is judged. A 1 with
    // 400 zeros and e-400 is exactly 1, and 25 placed behind 400 zeros after the point is 25e-402,
    // which e402 brings back to 25. Limiting either half first would give infinity or 0. Text with
    // no number at its start gives plain 0, even after a minus sign.
    const std::vector<Case> cases{
        { "26.00000190734863", 26.00000190734863 },
        { "-68.0", -68.0 },
        { "+7", 7.0 },
        { ".5", 0.5 },
        { "-.25", -0.25 },
        { "5.", 5.0 },
        { "123e-2", 1.23 },
        { "1E+2", 100.0 },
        { " \t\r\n-40 dB", -40.0 },
        { "33.36ms", 33.36 },
        { "1e", 1.0 }, // an exponent needs a digit
        { "1e+", 1.0 },
        { "2e-x", 2.0 },
        { "1,5", 1.0 }, // a comma is not a decimal point, whatever the locale
        { "0x10", 0.0 },
        { "", 0.0 },
        { "abc", 0.0 },
        { ".", 0.0 },
        { "-", 0.0 },
        { "x-40", 0.0 },
        { "\xC2\xA0"
          "40",
          0.0 }, // a no-break space is not a blank
        { "nan", 0.0 },
        { "-NaN", 0.0 },
        { "inf", inf },
        { "-Infinity", -inf },
        // Exponents that JUCE's reader wraps round to another number.
        { "1e4294967297", inf },
        { "-5e4294967296", -inf },
        { "1e-4294967295", 0.0 },
        { "7e2147483648", inf },
        { "1e" + std::string (1000, '9'), inf },
        { "1e-" + std::string (1000, '9'), 0.0 },
        { "0e99999999999999999999", 0.0 },
        // Beyond the double range by the digits alone, or brought back into it by the exponent.
        { "1e400", inf },
        { "-1e-400", -0.0 },
        { "1" + manyZeros, inf },
        { "0." + manyZeros + "1", 0.0 },
        { "1" + manyZeros + "e-400", 1.0 },
        { "0." + manyZeros + "25e402", 25.0 },
        { "1.7976931348623157e308", 1.7976931348623157e308 },
    };

    for (const auto& c : cases)
    {
        // Cut to 40 characters, since some cases run to a thousand digits.
        SCOPED_TRACE (c.text.substr (0, 40));
        const auto number = quillmarState::numberAtStart (c.text);
        EXPECT_EQ (number, c.expected);
        // -0.0 and 0.0 compare equal, so the sign needs a check of its own: "-1e-400" must keep
        // its minus, while "-" and "-NaN" must give a positive zero.
        EXPECT_EQ (std::signbit (number), std::signbit (c.expected));
    }
}

TEST_F (StateTest, ValueAttributeIsReadAsTheParameterStateDoes)
{
    struct Case
    {
        const char* id;
        // This goes into the XML as it stands, so special characters are written as references:
        // "&#9;" reaches the reader as a tab.
        const char* valueAttribute; // nullptr: no "value" attribute
        float expected;
    };

    // A number is read first, then limited to the parameter's range and snapped to its grid. So
    // "abc" for the attack becomes 0 and then 0.1, the lower end, while 0 for the threshold lies
    // above its range and becomes -10. A missing attribute is different: it gives the default, not
    // 0.
    const Case cases[] = {
        { "threshold", nullptr, -68.0f }, // missing: default
        { "attack", nullptr, 26.0f },
        { "release", nullptr, 200.0f },
        { "threshold", "0", -10.0f }, // out of range: nearest end
        { "threshold", "-1e6", -80.0f },
        { "release", "1000", 500.0f },
        { "attack", "-5", 0.1f },
        { "attack", "abc", 0.1f }, // not a number: 0, then limited
        { "release", "", 5.0f },
        { "threshold", "x-40", -10.0f },
        { "attack", "12.34", 12.3f }, // snapped to the grid
        { "release", "33.36ms", 33.4f },
        { "threshold", " -40 dB", -40.0f },
        { "threshold", "&#9;-40", -40.0f },       // a tab, kept by the reference
        { "release", "&#8195;40", 5.0f },         // an em space is no blank to the reader
        { "release", "nan", 5.0f },               // not a number
        { "attack", "-NaN", 0.1f },               //
        { "threshold", "1e39", -10.0f },          // beyond the float range
        { "release", "-1e300", 5.0f },            //
        { "attack", "inf", 50.0f },               //
        { "release", "1e4294967298", 500.0f },    // JUCE's reader wraps these round to 100,
        { "attack", "2.5e-4294967295", 0.1f },    // 25
        { "threshold", "-4e4294967296", -80.0f }, // and -4
        { "attack", "1e-400", 0.1f },             // below the double range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + (c.valueAttribute != nullptr ? c.valueAttribute : "(missing)"));
        QUILLMARAudioProcessor p;
        // None of these equals a result expected for the same parameter, so a block that was
        // ignored cannot pass. They also differ from the defaults, which shows that a missing
        // value attribute brings back the default rather than keeping the current value.
        set (p, { -30.0f, 40.0f, 300.0f });
        const auto before = values (p);

        std::string param = "<PARAM id=\"" + std::string (c.id) + "\"";
        // Leaves the attribute out altogether for nullptr. An empty string still writes value="",
        // which is read as 0 and then limited.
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
            // Compared as std::string because comparing two const char pointers would compare
            // addresses, not letters.
            if (std::string (id) != c.id)
            {
                EXPECT_EQ (value (p, id), kept) << id;
            }
        }
        expectSavedBlockReadsBack (p);
    }
}

// The parameter state reads every direct child that names a parameter, of any type, in order.
TEST_F (StateTest, EveryChildThatNamesAParameterIsRead)
{
    QUILLMARAudioProcessor p;
    // The second child decides the result although it is not a PARAM: its exponent is far too
    // large, so the value is limited to 50. A result of 7 would mean that only the PARAM was read,
    // and 10 that the exponent had wrapped round from 4294967297 to 1.
    restore (p,
             stateBlocks::make (stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"7.0\"/>"
                                                       "<Other id=\"attack\" value=\"1e4294967297\"/>")));
    EXPECT_EQ (value (p, "attack"), 50.0f);
    expectSavedBlockReadsBack (p);
}

TEST_F (StateTest, ParametersMissingFromTheBlockAreAppendedWithTheirValues)
{
    QUILLMARAudioProcessor p;
    set (p, { -30.0f, 40.0f, 300.0f });
    restore (p, stateBlocks::make (stateBlocks::withRoot ("<PARAM id=\"release\" value=\"250.0\"/>")));

    // A parameter with no element in the block keeps the value it had, -30 and 40 here, and does
    // not fall back to its default.
    expectValues (p, { -30.0f, 40.0f, 250.0f });
    // The element that was read stays first and the missing ones follow it, attack before
    // threshold. Comparing the whole text pins that order.
    EXPECT_EQ (textOf (save (p)),
               stateBlocks::withRoot ("<PARAM id=\"release\" value=\"250.0\"/>"
                                      "<PARAM id=\"attack\" value=\"40.0\"/>"
                                      "<PARAM id=\"threshold\" value=\"-30.0\"/>"));
}

TEST_F (StateTest, UnknownElementsAndAttributesSurviveARoundTrip)
{
    // "base64:" names are JUCE's mark of binary data, but here every attribute is text: a size
    // this large would have JUCE allocate gigabytes.
    const auto text = stateBlocks::declaration +
                      "<QuillmarParameters note=\"kept\">"
                      "<PARAM value=\"33.0\" id=\"attack\" colour=\"red\"/>"
                      "<Extra a=\"1\" base64:blob=\"999999999.AAAA\" base64:=\"!\">"
                      "<Inner b=\"&lt;2&gt; &amp; &quot;3&quot;\"/><Inner/><q:n xmlns:q=\"urn:q\" q:a=\"\"/></Extra>"
                      "<PARAM id=\"release\" value=\"250.0\"/>"
                      "<PARAM id=\"threshold\" value=\"-50.0\"/>"
                      "<PARAM id=\"future\" value=\"1.0\"/>"
                      "</QuillmarParameters>";

    QUILLMARAudioProcessor p;
    restore (p, stateBlocks::make (text));
    // The first PARAM has its value before its id and the last one names no parameter; neither may
    // disturb the three that are known.
    expectValues (p, { -50.0f, 33.0f, 250.0f });
    const auto extra = p.apvts.state.getChildWithName ("Extra");
    // Had the attribute been decoded, this would be binary data. Had it been dropped, getProperty
    // would give an empty var, which is not a string either.
    EXPECT_TRUE (extra.getProperty ("base64:blob").isString());
    EXPECT_EQ (extra.getProperty ("base64:blob").toString(), "999999999.AAAA");
    EXPECT_EQ (textOf (save (p)), text);

    // A second trip shows that the saved text is stable, with nothing added or reordered from one
    // save to the next.
    QUILLMARAudioProcessor next;
    restore (next, save (p));
    EXPECT_EQ (textOf (save (next)), text);
}

TEST_F (StateTest, LengthFieldLargerThanTheDataIsReadToTheEnd)
{
    const auto text = stateBlocks::withRoot (attack7);
    // One byte too many, far too many, and the largest positive signed 32-bit number. The amount
    // read has to be bounded by the block itself, not by what its header claims.
    for (const juce::uint32 length :
         { static_cast<juce::uint32> (text.size() + 1), static_cast<juce::uint32> (text.size() + 100000), 0x7fffffffu })
    {
        SCOPED_TRACE (length);
        QUILLMARAudioProcessor p;
        restore (p, stateBlocks::make (text, length));
        EXPECT_EQ (value (p, "attack"), 7.0f);
    }
}

// Well-formed XML in every shape the reader takes, up to each of its limits.
void expectEveryOrdinaryBlockRead()
{
    struct Case
    {
        const char* name;
        // A std::string rather than a C string, because one case has a zero byte in the middle and
        // the text after it must still reach the block.
        std::string text;
    };
    // Every case sets the attack to 7 somewhere, so one check serves them all. In the comment
    // case, "<!-->" only opens a comment: its dashes must not count towards the closing "-->", or
    // the false end tag inside would end the root early. The last cases take their sizes from the
    // reader's own limits and so follow any change to them; each sits exactly on its limit, which
    // still has to be accepted.
    const std::vector<Case> cases{
        { "no declaration", "<QuillmarParameters>" + attack7 + "</QuillmarParameters>" },
        { "indented on many lines",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QuillmarParameters>\n  <PARAM "
          "id=\"attack\"\tvalue=\"7.0\" "
          "/>\n</QuillmarParameters>\n" },
        { "another encoding declared, read as UTF-8",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><QuillmarParameters><e a=\"\xC3\xA9\"/>" + attack7 +
              "</QuillmarParameters>" },
        { "comments with markup in them",
          stateBlocks::declaration + "<!-- <a><b><c> --><QuillmarParameters><!-- <x/> -->" + attack7 +
              "<!--></QuillmarParameters>--></QuillmarParameters>" },
        { "processing instructions",
          stateBlocks::withRoot ("<?pi <a><b> ?>" + attack7 + " <?pi?> <e/><?pi?><e2>t</e2><?pi?>") },
        { "text after a processing instruction", stateBlocks::withRoot (attack7 + "<?pi x?>text") },
        { "text after instructions and comments", stateBlocks::withRoot (attack7 + " <?pi x?> <!-- c --> <?pj?>=") },
        { "CDATA with markup in it", stateBlocks::withRoot ("<e><![CDATA[<a><b></e>]]></e>" + attack7) },
        { "markup characters inside quotes",
          stateBlocks::withRoot ("<e a=\"&lt;b>&lt;c>\" b='\"/>' c=\"'\"></e>" + attack7) },
        { "single-quoted values", stateBlocks::withRoot ("<PARAM id='attack' value='7.0'/>") },
        { "self-closing tags with spaces", stateBlocks::withRoot ("<e /><f a=\"1\"  /><g\n/>" + attack7) },
        { "references",
          stateBlocks::withRoot ("<e a=\"&amp;&lt;&#60;&#x3C;&#x3c;&quot;&apos;&gt;\">&amp;&#233;</e>" + attack7) },
        { "UTF-8 text and values",
          stateBlocks::withRoot ("<e a=\"\xC3\xA9\xE2\x82\xAC\">\xF0\x9F\x8E\xB5</e>" + attack7) },
        { "UTF-8 names", stateBlocks::withRoot ("<\xC3\xA9l\xC3\xA9ment \xC3\xB1=\"1\"/>" + attack7) },
        { "attribute names that differ only in case", stateBlocks::withRoot ("<e a='1' A='2' ab='3'/>" + attack7) },
        { "a \"base64:\" attribute that is no base64",
          stateBlocks::withRoot ("<PARAM id=\"attack\" base64:value=\"%%%\" value=\"7.0\" base64:x=\"99999999.\"/>") },
        { "spaces and comments after the root", stateBlocks::withRoot (attack7) + " \n<!-- c --><?pi?> " },
        { "a zero byte ends the text", stateBlocks::withRoot (attack7) + std::string (1, '\0') + "<<<garbage" },
        { "nesting to the limit", stateBlocks::nestedToLevel (quillmarState::maxNesting) },
        { "attributes to the limit",
          stateBlocks::withRoot (attack7 +
                                 stateBlocks::elementWithAttributes (quillmarState::maxAttributesPerElement)) },
        { "elements to the limit", stateBlocks::elementsInAll (quillmarState::maxElements) },
        { "names to the limit", stateBlocks::namesInAll (quillmarState::maxNames) },
        { "text to the limit", stateBlocks::textOfSize (static_cast<size_t> (quillmarState::maxTextBytes)) },
        { "saved text to the limit",
          stateBlocks::savedTextOfSize (static_cast<size_t> (quillmarState::maxTextBytes),
                                        quillmarState::valueTextRoom) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QUILLMARAudioProcessor p;
        // The helpers are named through their class because this is a free function shared by two
        // tests, not a member of the fixture.
        StateTestBase::restore (p, stateBlocks::make (c.text));
        EXPECT_EQ (StateTestBase::value (p, "attack"), 7.0f);
        StateTestBase::expectSavedBlockReadsBack (p);
    }
}

TEST_F (StateTest, OrdinaryMarkupIsRead) { expectEveryOrdinaryBlockRead(); }

TEST_F (StateTest, OrdinaryMarkupIsReadUnderTheUsersLocale)
{
    // Has to come before the call below, so that every processor is created, restored and saved
    // under this locale.
    stateBlocks::UserLocale locale;
    if (!locale.active)
        GTEST_SKIP() << "no German UTF-8 locale is installed (scripts/setup-debian.sh generates de_DE.UTF-8)";
    expectEveryOrdinaryBlockRead();
}

// The text limit holds for the text that a restored state saves as, each parameter's value
// counted at its room: a block that the processor writes back unchanged shows it.
TEST_F (StateTest, SavedTextToTheLimitIsWrittenBackAsItWasRead)
{
    const auto atTheLimit =
        stateBlocks::savedTextOfSize (static_cast<size_t> (quillmarState::maxTextBytes), quillmarState::valueTextRoom);
    QUILLMARAudioProcessor p;
    // Makes a refused block visible: the attack would stay at 40, and the saved text would not
    // match.
    set (p, "attack", 40.0f);
    restore (p, stateBlocks::make (atTheLimit));
    EXPECT_EQ (value (p, "attack"), 7.0f);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing two texts as long as the
    // limit allows.
    EXPECT_TRUE (textOf (save (p)) == atTheLimit);
}

TEST_F (StateTest, UnknownElementsNestedToTheLimitSurvive)
{
    QUILLMARAudioProcessor p;
    restore (p, stateBlocks::make (stateBlocks::nestedToLevel (quillmarState::maxNesting)));
    const auto text = textOf (save (p));
    std::string deepest;
    // The root takes one level and the closing "<n/>" another, which leaves maxNesting - 2 opening
    // tags. With a limit of 4 this gives "<n><n><n/>", three levels under the root.
    for (int i = 1; i < quillmarState::maxNesting - 1; ++i)
        deepest += "<n>";
    deepest += "<n/>";
    EXPECT_NE (text.find (deepest), std::string::npos);
}

TEST_F (StateTest, NullDataIsIgnored)
{
    QUILLMARAudioProcessor p;
    p.setStateInformation (nullptr, 0);
    // A size with no data behind it: the pointer has to be checked by itself, as the size alone
    // suggests 500 readable bytes.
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
    // If nearly equal values are not rewritten, the state keeps the long number it started with,
    // although the parameter itself now holds 26. The two are one float step apart.
    const std::string expected = quillmar::compat::rewritesNearlyEqualStoredValues ? "26.0" : "26.00000190734863";
    EXPECT_NE (text.find ("<PARAM id=\"attack\" value=\"" + expected + "\"/>"), std::string::npos) << text;

    QUILLMARAudioProcessor copy;
    restore (copy, save (p));
    // Allows a few float steps, because the copy gets either 26 or the float just above it,
    // depending on which form was saved.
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
        // Has no end condition of its own. It stops because snapToLegalValue limits the result to
        // the end of the range, and that needs an interval above zero. Each step is worked out
        // from k, so rounding errors do not add up along the way.
        for (int k = 0;; ++k)
        {
            const float plain = range.snapToLegalValue (range.start + (float) k * range.interval);
            numbers.push_back ((double) plain);
            // At the end of the range nextafter returns the end itself, so no value beyond what
            // the parameter can hold is added.
            numbers.push_back ((double) std::nextafter (plain, range.end)); // off the grid, as stored defaults are
            // Tested after both values are stored, so that the upper end is part of the list.
            if (plain >= range.end)
                break;
        }
    }

    for (const double number : numbers)
    {
        juce::String text;
        ASSERT_TRUE (quillmar::numberText::asJuceWritesIt (number, text)) << number;
        // JUCE's own conversion is the reference here, so no expected texts have to be kept by
        // hand.
        ASSERT_EQ (text, juce::var (number).toString()) << number;
    }

    // Outside its range the function must return false and leave the string alone. The lower bound
    // itself is outside: 1.0e-5 is refused, while 1.5e-5 in the list above is accepted. At the
    // top, 654321.125 is still accepted and 1.0e6 is not.
    juce::String untouched = "kept";
    for (const double outside : { 0.0, 1.0e-5, 1.0e6, -2.5e7 })
        EXPECT_FALSE (quillmar::numberText::asJuceWritesIt (outside, untouched)) << outside;
    EXPECT_EQ (untouched, "kept");
}

TEST_F (StateTest, BlocksKeepAPointUnderACommaLocale)
{
    // All three have a fraction, so a decimal comma would show up in each of them.
    const Values changed{ -55.5f, 12.3f, 333.3f };
    juce::MemoryBlock classicBlock;
    {
        // Saved before the locale changes, as this block is what the later one is measured
        // against.
        QUILLMARAudioProcessor p;
        set (p, changed);
        classicBlock = save (p);
    }

    CommaLocale comma;
    if (!comma.active)
        GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/setup-debian.sh generates de_DE.UTF-8)";
    // Checks the premise of the test: if JUCE wrote "2.5" here, the comparisons below would pass
    // without proving anything about the locale.
    ASSERT_EQ (juce::String (2.5, 1), "2,5") << "JUCE no longer formats through the locale";

    QUILLMARAudioProcessor fresh;
    EXPECT_EQ (textOf (save (fresh)), stateBlocks::exampleText);

    QUILLMARAudioProcessor source;
    set (source, changed);
    const auto block = save (source);
    // Equal bytes mean that a block saved under one locale can be read under the other.
    EXPECT_EQ (bytesOf (block), bytesOf (classicBlock));

    QUILLMARAudioProcessor copy;
    // Reading also happens under the comma locale. If the point were not taken as the decimal
    // sign, 12.3 would come back as 12.
    restore (copy, block);
    expectValues (copy, values (source));
}
