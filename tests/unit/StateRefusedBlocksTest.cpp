#include "unit/StateTestFixture.h"

#include "processor/PluginState.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using stateBlocks::attack7;
using stateBlocks::declaration;
using stateBlocks::make;
using stateBlocks::repeat;
using stateBlocks::withRoot;

// Levels of the deep blocks built from each kind of token: far past the depth at which JUCE's
// recursive parser overflows a host thread's stack, and small enough to stay inside the text
// limit, so that the parser, not the size, has to stop them.
constexpr size_t deep = 50000;

struct Refused
{
    const char* name;
    // The block, made from the text that the processor saves before it.
    std::function<juce::MemoryBlock (const std::string& savedText)> block;
    int size = -1; // bytes handed over; -1: the whole block
};

juce::MemoryBlock text (const std::string& xml) { return make (xml); }

// The saved text with one parameter's value text replaced.
std::string withValue (std::string saved, const std::string& id, const std::string& newValue)
{
    const auto key = "id=\"" + id + "\" value=\"";
    const auto start = saved.find (key);
    if (start == std::string::npos)
    {
        ADD_FAILURE() << "the saved text has no " << id << ": " << saved;
        return saved;
    }
    const auto from = start + key.size();
    return saved.replace (from, saved.find ('"', from) - from, newValue);
}

const std::vector<Refused>& refusedBlocks()
{
    static const std::vector<Refused> rows{
        // The header.
        { "noBytes", [] (auto&) { return text (withRoot (attack7)); }, 0 },
        { "oneByte", [] (auto&) { return text (withRoot (attack7)); }, 1 },
        { "headerOnly", [] (auto&) { return text (withRoot (attack7)); }, 8 },
        { "wrongMagic", [] (auto&) { return make (withRoot (attack7), {}, 0x21324357); } },
        { "magicInTheWrongByteOrder", [] (auto&) { return make (withRoot (attack7), {}, 0x56433221); } },
        { "lengthZero", [] (auto&) { return make (withRoot (attack7), 0u); } },
        { "lengthWithTheTopBitSet", [] (auto&) { return make (withRoot (attack7), 0x80000000u); } },
        { "lengthMinusOne", [] (auto&) { return make (withRoot (attack7), 0xffffffffu); } },
        { "lengthCutsTheText", [] (auto&) { return make (withRoot (attack7), 60u); } },
        { "sizeCutsTheText", [] (auto&) { return text (withRoot (attack7)); }, 60 },

        // The root.
        { "otherRoot", [] (auto&) { return text (withRoot (attack7, "OtherPluginState")); } },
        { "rootWithALongerName", [] (auto&) { return text (withRoot (attack7, "QuillmarParametersX")); } },
        { "rootWithADotlessI", // its upper case is an ASCII I
          [] (auto&) { return text (withRoot (attack7, "Qu\xC4\xB1llmarParameters")); } },
        { "rootNeverEnds", [] (auto&) { return text (declaration + "<QuillmarParameters>" + attack7); } },
        { "rootNeverEndsAfterManyChildren",
          [] (auto&) { return text (declaration + "<QuillmarParameters>" + attack7 + repeat ("<k a='1'/>", 500)); } },
        { "hexReferenceAtTheEnd",
          [] (auto&) { return text (declaration + "<QuillmarParameters>" + attack7 + "&#x"); } },

        // One past each limit.
        { "nestingOnePastTheLimit",
          [] (auto&) { return text (stateBlocks::nestedToLevel (quillmarState::maxNesting + 1)); } },
        { "attributesOnePastTheLimit",
          [] (auto&)
          {
              return text (
                  withRoot (attack7 + stateBlocks::elementWithAttributes (quillmarState::maxAttributesPerElement + 1)));
          } },
        { "elementsOnePastTheLimit",
          [] (auto&) { return text (stateBlocks::elementsInAll (quillmarState::maxElements + 1)); } },
        { "namesOnePastTheLimit", [] (auto&) { return text (stateBlocks::namesInAll (quillmarState::maxNames + 1)); } },
        { "textOnePastTheLimit",
          [] (auto&)
          { return text (stateBlocks::textOfSize (static_cast<size_t> (quillmarState::maxTextBytes) + 1)); } },

        // Blocks inside the limits whose state would save past them: the elements of the
        // parameters the block lacks, a value for a parameter's element, a longer text.
        { "elementsAtTheLimitLackingParameters",
          [] (auto&) { return text (withRoot (attack7 + repeat ("<k/>", quillmarState::maxElements - 2))); } },
        { "parameterAtTheAttributeLimitWithoutAValue",
          [] (auto&)
          {
              std::string element = "<PARAM id=\"attack\"";
              for (int i = 1; i < quillmarState::maxAttributesPerElement; ++i)
                  element += " a" + std::to_string (i) + "=\"\"";
              return text (withRoot (element + "/>"));
          } },
        { "namesAtTheLimitLackingTheParameters", // saving adds "PARAM", "id" and "value"
          [] (auto&)
          {
              std::string children;
              for (int i = 0; i < quillmarState::maxNames - 1; ++i)
                  children += "<n" + std::to_string (i) + "/>";
              return text (withRoot (children));
          } },
        { "savedTextOnePastTheLimit",
          [] (auto&)
          {
              return text (stateBlocks::savedTextOfSize (static_cast<size_t> (quillmarState::maxTextBytes) + 1,
                                                         quillmarState::valueTextRoom));
          } },
        { "savedTextGrowsPastTheLimit", // each quote is written as "&quot;"
          [] (auto&) { return text (withRoot (attack7 + "<e a='" + std::string (200000, '"') + "'/>")); } },

        // Deep nesting from every kind of token.
        { "deepElementsWithAttributes",
          [] (auto&)
          { return text (withRoot (attack7 + repeat ("<n a=\"1\" b='2'>", deep) + repeat ("</n>", deep))); } },
        { "deepUnclosedTags", [] (auto&) { return text (withRoot (attack7 + repeat ("<n>", deep))); } },
        { "deepMismatchedClosingTags",
          [] (auto&) { return text (withRoot (attack7 + repeat ("<n>", deep) + repeat ("</m>", deep))); } },
        { "deepCdata",
          [] (auto&) { return text (withRoot (attack7 + repeat ("<n><![CDATA[]]>", deep) + repeat ("</n>", deep))); } },
        { "deepComments",
          [] (auto&) { return text (withRoot (attack7 + repeat ("<n><!--<x>-->", deep) + repeat ("</n>", deep))); } },
        { "deepCommentsInsideTags",
          [] (auto&) { return text (withRoot (attack7 + repeat ("<n <!-- /> -->>", deep))); } },
        { "deepProcessingInstructions",
          [] (auto&) { return text (withRoot (attack7 + repeat ("<n><?p x?>", deep) + repeat ("</n>", deep))); } },
        { "deepText",
          [] (auto&) { return text (withRoot (attack7 + repeat ("<n>text", deep) + repeat ("</n>", deep))); } },
        { "deepEntitiesBetweenTags",
          [] (auto&)
          { return text (withRoot (attack7 + repeat ("<n>&amp;&#60;", deep) + repeat ("&gt;</n>", deep))); } },
        { "deepMarkupInsideAnEntityName",
          [] (auto&) { return text (withRoot (attack7 + "&" + repeat ("<n>", deep) + ";")); } },
        { "nesting100000Levels",
          [] (auto&) { return text (withRoot (attack7 + repeat ("<n>", 100000) + repeat ("</n>", 100000))); } },
        { "nesting1000000Levels",
          [] (auto&) { return text (withRoot (attack7 + repeat ("<n>", 1000000) + repeat ("</n>", 1000000))); } },

        // Huge numbers of siblings and attributes.
        { "siblings100000", [] (auto&) { return text (withRoot (attack7 + repeat ("<k/>", 100000))); } },
        { "attributes60000",
          [] (auto&) { return text (withRoot (attack7 + stateBlocks::elementWithAttributes (60000))); } },

        // Thousands of distinct names, inside the per-element limits. Each name becomes an
        // identifier in JUCE's global pool, a sorted array that it empties of unused names only
        // every 30 s: every such restore inserts them into a larger array than the one before,
        // and the 100th in a row takes about 200 ms.
        { "thousandsOfDistinctNames",
          [] (auto&)
          {
              static int run = 0;
              std::string children = attack7;
              for (int i = 0; i < 250; ++i)
                  children +=
                      stateBlocks::elementWithAttributes (16,
                                                          "r" + std::to_string (run) + "e" + std::to_string (i) + "a");
              ++run;
              return text (withRoot (children));
          } },

        // The state as saved, its values written with exponents that JUCE's number reader wraps
        // round to other numbers (5, 10 and -9). Each denotes the range end that the parameter
        // already holds, so nothing may change.
        { "releaseExponentWrapsRound",
          [] (auto& saved) { return text (withValue (saved, "release", "5e4294967296")); } },
        { "attackExponentWrapsRound",
          [] (auto& saved) { return text (withValue (saved, "attack", "1e-4294967295")); } },
        { "thresholdExponentWrapsRound",
          [] (auto& saved) { return text (withValue (saved, "threshold", "-9e4294967296")); } },

        // Document types and entity declarations; JUCE's parser takes them all (J).
        { "doctype", [] (auto&) { return text ("<!DOCTYPE QuillmarParameters>" + withRoot (attack7)); } },
        { "doctypeWithAnExternalSubset",
          [] (auto&)
          { return text ("<!DOCTYPE QuillmarParameters SYSTEM \"file:///etc/passwd\">" + withRoot (attack7)); } },
        { "selfReferencingEntity",
          [] (auto&) {
              return text ("<!DOCTYPE q [<!ENTITY a \"&a;\">]><QuillmarParameters>" + attack7 +
                           "&a;</QuillmarParameters>");
          } },
        { "entityExpansion",
          [] (auto&)
          {
              std::string entities = "<!ENTITY e0 \"lol\">";
              for (int i = 1; i < 10; ++i)
                  entities += "<!ENTITY e" + std::to_string (i) + " \"" +
                              repeat ("&e" + std::to_string (i - 1) + ";", 10) + "\">";
              return text ("<!DOCTYPE QuillmarParameters [" + entities + "]><QuillmarParameters>" + attack7 +
                           "<e a=\"&e9;\"/></QuillmarParameters>");
          } },
        { "entityThatIsAnElement",
          [] (auto&)
          {
              return text ("<!DOCTYPE QuillmarParameters [<!ENTITY p '<PARAM id=\"attack\" value=\"7.0\"/>'>]>"
                           "<QuillmarParameters>&p;</QuillmarParameters>");
          } },
        { "parameterEntity",
          [] (auto&) { return text ("<!DOCTYPE q [<!ENTITY % p \"\"> %p;]>" + withRoot (attack7)); } },

        // Text that is not well-formed XML. JUCE's parser takes the rows marked (J), each in its
        // own way; blocks that JUCE writes never look like them.
        { "notXml", [] (auto&) { return text ("hello, world"); } },
        { "unclosedAttribute",
          [] (auto&) { return text (declaration + "<QuillmarParameters><PARAM id=\"attack\" value=\"7.0/>"); } },
        { "sameAttributeTwice",
          [] (auto&) { return text (withRoot ("<PARAM id=\"attack\" value=\"26.0\" value=\"-79.0\"/>")); } },     // (J)
        { "unknownAttributeTwice", [] (auto&) { return text (withRoot (attack7 + "<e a='1' b='2' a='3'/>")); } }, // (J)
        { "undefinedEntity", [] (auto&) { return text (withRoot (attack7 + "&nonsense;")); } },                   // (J)
        { "brokenUtf8", [] (auto&) { return text (withRoot (attack7 + "<e a=\"\xC3\x28\"/>")); } },               // (J)
        { "overlongUtf8", [] (auto&) { return text (withRoot (attack7 + "<e a=\"\xC0\xBC\"/>")); } },             // (J)
        { "utf8Surrogate", [] (auto&) { return text (withRoot (attack7 + "<e a=\"\xED\xA0\x80\"/>")); } },        // (J)
        { "utf8SequenceCutByTheEnd", [] (auto&) { return text (withRoot (attack7) + "\xF0\x9F"); } },             // (J)
        { "textAfterTheRoot", [] (auto&) { return text (withRoot (attack7) + "<a><a><a>&nonsense;"); } },         // (J)
        { "secondRoot", [] (auto&) { return text (withRoot (attack7) + "<QuillmarParameters/>"); } },             // (J)
        { "spacesInsideTags", [] (auto&) { return text (withRoot ("< e  a = \"1\" ></ e >" + attack7)); } },      // (J)
        { "upperCaseEntityName", [] (auto&) { return text (withRoot (attack7 + "<e a=\"&LT;\"/>")); } },          // (J)
        { "upperCaseHexReference", [] (auto&) { return text (withRoot (attack7 + "<e a=\"&#X3c;\"/>")); } },      // (J)
        { "lessThanInAnAttribute", [] (auto&) { return text (withRoot (attack7 + "<e a=\"<b>\"/>")); } },         // (J)
        { "unquotedAttribute", [] (auto&) { return text (withRoot (attack7 + "<e a=1/>")); } },                   // (J)
        { "nameStartingWithADigit", [] (auto&) { return text (withRoot (attack7 + "<1e/>")); } },                 // (J)
        { "doubleHyphenInAComment", [] (auto&) { return text (withRoot (attack7 + "<!-- a -- b -->")); } },       // (J)
        { "declarationNotAtTheStart", [] (auto&) { return text ("  " + withRoot (attack7)); } },                  // (J)
        { "controlCharacter", [] (auto&) { return text (withRoot (attack7 + "<e a=\"\x01\"/>")); } },             // (J)
        { "referenceToAControlCharacter", [] (auto&) { return text (withRoot (attack7 + "<e a=\"&#1;\"/>")); } }, // (J)
        { "mismatchedClosingTag", [] (auto&) { return text (withRoot (attack7 + "<a></b>")); } },                 // (J)
    };
    return rows;
}

class RefusedBlock : public StateTestBase, public ::testing::WithParamInterface<std::tuple<Refused, bool>>
{
};

// A block that holds no state, or one that the reader does not take, leaves the values, the
// tree and its type exactly as they were; the second run has the C library in the user's
// locale, as GTK and Qt hosts set it.
TEST_P (RefusedBlock, ChangesNothing)
{
    const auto& [row, underUserLocale] = GetParam();
    std::optional<stateBlocks::UserLocale> locale;
    if (underUserLocale)
    {
        locale.emplace();
        if (!locale->active)
            GTEST_SKIP() << "no German UTF-8 locale is installed (scripts/setup-debian.sh generates de_DE.UTF-8)";
    }

    // A state with a tag in other letter case and unknown content, so that a change of the tree
    // or its type would show, and every value at a range end for the exponent rows.
    QUILLMARAudioProcessor p;
    restore (p, make (withRoot ("<PARAM id=\"attack\" value=\"0.1\"/><Extra x=\"1\"/>", "quillmarparameters")));
    set (p, { -80.0f, 0.1f, 500.0f });
    const auto before = values (p);
    const auto savedBefore = save (p); // flushes the values into the tree
    const auto treeBefore = p.apvts.state.createCopy();

    const auto block = row.block (textOf (savedBefore));
    p.setStateInformation (block.getData(), row.size < 0 ? static_cast<int> (block.getSize()) : row.size);

    expectValues (p, before);
    EXPECT_EQ (p.apvts.state.getType().toString(), "quillmarparameters");
    EXPECT_TRUE (p.apvts.state.isEquivalentTo (treeBefore));
    EXPECT_EQ (bytesOf (save (p)), bytesOf (savedBefore));
}

INSTANTIATE_TEST_SUITE_P (Table,
                          RefusedBlock,
                          ::testing::Combine (::testing::ValuesIn (refusedBlocks()), ::testing::Bool()),
                          [] (const ::testing::TestParamInfo<std::tuple<Refused, bool>>& rowInfo) {
                              return std::string (std::get<0> (rowInfo.param).name) +
                                     (std::get<1> (rowInfo.param) ? "_underUserLocale" : "");
                          });

// A host may restore from a worker thread with a small stack. Nothing that reads a block may
// recurse once per level of the block's nesting: the deep blocks are refused there, and the
// deepest block that is read, is read and saved there.
using StateOnASmallStack = StateTestBase;

TEST_F (StateOnASmallStack, DeepBlocksAreRestoredOnAThreadWithA256KBStack)
{
    struct Restorer : juce::Thread
    {
        Restorer() : juce::Thread ("state restore", 256 * 1024) {}

        void run() override
        {
            for (const size_t levels : { size_t (100000), size_t (1000000) })
            {
                const auto block = make (withRoot (attack7 + repeat ("<n>", levels) + repeat ("</n>", levels)));
                StateTestBase::restore (processor, block);
            }
            deepSavedAfterRefusals = StateTestBase::save (processor);

            StateTestBase::restore (processor, make (stateBlocks::nestedToLevel (quillmarState::maxNesting)));
            deepestRead = StateTestBase::save (processor);
        }

        QUILLMARAudioProcessor processor;
        juce::MemoryBlock deepSavedAfterRefusals, deepestRead;
    };

    Restorer restorer;
    const auto savedBefore = save (restorer.processor);
    ASSERT_TRUE (restorer.startThread());
    ASSERT_TRUE (restorer.waitForThreadToExit (120000));

    EXPECT_EQ (bytesOf (restorer.deepSavedAfterRefusals), bytesOf (savedBefore));
    EXPECT_EQ (value (restorer.processor, "attack"), 7.0f);
    EXPECT_NE (textOf (restorer.deepestRead).find (repeat ("<n>", quillmarState::maxNesting - 3) + "<n/>"),
               std::string::npos);
}
} // namespace
