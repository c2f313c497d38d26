// Writes the state fuzzer's seed corpus into the directory given as the only argument: the
// block a new processor writes, variants of it, blocks at each of the reader's limits and one
// past them, and hostile blocks (deep nesting, many attributes, long texts, entities, broken
// headers).

#include "processor/PluginProcessor.h"
#include "processor/PluginState.h"
#include "unit/StateBlocks.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using stateBlocks::attack7;
using stateBlocks::repeat;

// Builds blocks and writes each one as a file through the write lambda, so the count printed at
// the end is the number of successful writes. Seeds given as XML go through text, which frames
// them with stateBlocks::make first. The exit status is 2 for a wrong argument count, 1 as soon as
// one file cannot be written, and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }

    // Declared before the processor below, so that JUCE is set up when the processor is
    // constructed and shut down only after it is gone.
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // The result is not looked at: a directory that could not be made shows up as a failure of the
    // first write.
    dir.createDirectory();

    int written = 0;
    // An existing file of the same name is replaced, so a second run into the same directory
    // refreshes the seeds. Two seeds must not share a name, or the later one would overwrite the
    // earlier and still be counted.
    auto write = [&] (const char* name, const juce::MemoryBlock& block)
    {
        if (!dir.getChildFile (name).replaceWithData (block.getData(), block.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", name);
            std::exit (1);
        }
        ++written;
    };
    auto text = [&] (const char* name, const std::string& xml) { write (name, stateBlocks::make (xml)); };

    {
        QUILLMARAudioProcessor p;
        juce::MemoryBlock block;
        p.getStateInformation (block);
        write ("new-processor", block);

        // 0.77 is a normalised position between 0 and 1, not a value in the parameter's own unit,
        // so one number suits parameters with different ranges.
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost (0.77f);
        p.getStateInformation (block);
        write ("changed-values", block);
    }

    text ("example", stateBlocks::exampleText);
    text ("lower-case-root", stateBlocks::withRoot (attack7, "quillmarparameters"));
    text ("missing-value", stateBlocks::withRoot ("<PARAM id=\"release\"/>"));
    // Both values are plain numbers above the top of the ranges that StateFuzzer checks: -10 for
    // the threshold and 500 for the release.
    text ("out-of-range",
          stateBlocks::withRoot ("<PARAM id=\"threshold\" value=\"0\"/><PARAM id=\"release\" value=\"1e9\"/>"));
    // "nan" is the harder case: NaN compares false with both ends of a range, so a check made of
    // comparisons alone can let it through.
    text ("not-a-number",
          stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"abc\"/><PARAM id=\"release\" value=\"nan\"/>"));
    text ("unknown-content",
          stateBlocks::withRoot (
              "<PARAM id=\"attack\" value=\"3.0\" extra=\"x\"/><Other a=\"1\"><Deeper b=\"&lt;&amp;\"/></Other>"
              "<PARAM id=\"none\" value=\"1\"/>"));
    text ("comments-cdata-pi",
          stateBlocks::declaration + "<!-- c --><QuillmarParameters><?pi x?><![CDATA[<a>]]>" + attack7 +
              "<!-- <b> --></QuillmarParameters>");
    text ("references", stateBlocks::withRoot ("<e a=\"&#60;&#x3E;&quot;\">&amp;&#233;</e>" + attack7));
    text ("other-root", stateBlocks::withRoot (attack7, "Other"));
    write ("length-zero", stateBlocks::make (stateBlocks::exampleText, 0u));
    // Read as a signed 32-bit number, this length is negative.
    write ("length-top-bit", stateBlocks::make (stateBlocks::exampleText, 0x80000000u));
    write ("length-too-long", stateBlocks::make (stateBlocks::exampleText, 100000u));
    write ("wrong-magic", stateBlocks::make (stateBlocks::exampleText, {}, 0x12345678));

    // At each limit and one past it.
    const auto maxText = static_cast<size_t> (quillmarState::maxTextBytes);
    // Each pair takes its sizes from the quillmarState constants, so an off-by-one error in either
    // direction has a seed next to it. After a change to a limit the corpus has to be written
    // again.
    text ("nesting-at-limit", stateBlocks::nestedToLevel (quillmarState::maxNesting));
    text ("nesting-past-limit", stateBlocks::nestedToLevel (quillmarState::maxNesting + 1));
    text (
        "attributes-at-limit",
        stateBlocks::withRoot (attack7 + stateBlocks::elementWithAttributes (quillmarState::maxAttributesPerElement)));
    text ("attributes-past-limit",
          stateBlocks::withRoot (attack7 +
                                 stateBlocks::elementWithAttributes (quillmarState::maxAttributesPerElement + 1)));
    text ("elements-at-limit", stateBlocks::elementsInAll (quillmarState::maxElements));
    text ("elements-past-limit", stateBlocks::elementsInAll (quillmarState::maxElements + 1));
    text ("names-at-limit", stateBlocks::namesInAll (quillmarState::maxNames));
    text ("names-past-limit", stateBlocks::namesInAll (quillmarState::maxNames + 1));
    text ("text-at-limit", stateBlocks::textOfSize (maxText));
    text ("text-past-limit", stateBlocks::textOfSize (maxText + 1));
    text ("saved-text-at-limit", stateBlocks::savedTextOfSize (maxText, quillmarState::valueTextRoom));
    text ("saved-text-past-limit", stateBlocks::savedTextOfSize (maxText + 1, quillmarState::valueTextRoom));

    // Hostile ones.
    text ("deep-nesting-30000", stateBlocks::withRoot (repeat ("<n>", 30000) + repeat ("</n>", 30000)));
    // No end tags at all, so the text runs out while 20000 elements are still open.
    text ("deep-nesting-unclosed", stateBlocks::withRoot (repeat ("<n a='1'>", 20000)));
    text ("deep-nesting-tokens",
          stateBlocks::withRoot (attack7 + repeat ("<n><![CDATA[]]><!-- c --><?p x?>t&amp;&#60;", 10000)));
    text ("many-attributes", stateBlocks::withRoot (attack7 + stateBlocks::elementWithAttributes (20000)));
    text ("many-children", stateBlocks::withRoot (attack7 + repeat ("<k x=\"1\"/>", 20000)));
    text ("long-text", stateBlocks::withRoot (attack7 + "<t>" + std::string (300000, 'x') + "</t>"));
    text ("long-value", stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"" + std::string (200000, '7') + "\"/>"));
    text ("long-name", stateBlocks::withRoot ("<" + std::string (100000, 'n') + "/>" + attack7));
    // A double quote may stand bare between single quotes but is written back as &quot;, six bytes
    // for one: these 100000 bytes become 600000.
    text ("quotes-that-grow", stateBlocks::withRoot (attack7 + "<e a='" + std::string (100000, '"') + "'/>"));
    // 4294967296 is 2^32 and wraps to 0 in a 32-bit exponent, which would turn 5e4294967296 into
    // 5, a valid release. Likewise 4294967295 wraps to -1, so 1e-4294967295 could come out as 10,
    // a valid attack.
    text ("wrapping-exponents",
          stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"1e-4294967295\"/>"
                                 "<PARAM id=\"release\" value=\"5e4294967296\"/>"
                                 "<PARAM id=\"threshold\" value=\"-9e4294967296\"/>"));
    // JUCE decodes attributes with the base64: prefix into memory blocks and takes the number
    // before the dot as the size, so four characters of data claim almost a gigabyte.
    text ("base64-names", stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"7.0\" base64:x=\"999999999.AAAA\"/>"));
    text ("doctype-entities",
          "<!DOCTYPE q [<!ENTITY a \"&a;\"><!ENTITY b \"<n><n>\">]><QuillmarParameters>&a;&b;" + attack7 +
              "</QuillmarParameters>");
    text ("entity-as-markup", stateBlocks::withRoot (attack7 + "&" + repeat ("<n>", 1000) + ";"));
    text ("duplicate-attribute", stateBlocks::withRoot ("<PARAM id=\"attack\" value=\"26.0\" value=\"-79.0\"/>"));
    text ("instruction-before-text", stateBlocks::withRoot (attack7 + "<?pi x?>text"));
    // C3 needs a continuation byte but 28 is an ordinary bracket, and F0 9F starts a four-byte
    // sequence that the closing quote cuts short.
    text ("broken-utf8", stateBlocks::withRoot (attack7 + "<e a=\"\xC3\x28\xF0\x9F\"/>"));
    text ("hex-reference-at-end", stateBlocks::declaration + "<QuillmarParameters>" + attack7 + "&#x");

    std::printf ("%d seeds in %s\n", written, dir.getFullPathName().toRawUTF8());
    return 0;
}
