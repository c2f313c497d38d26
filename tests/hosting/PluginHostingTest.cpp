// Loads the built VST3 and LV2 bundles with JUCE's own hosting classes, as a host would, and
// checks what the host sees: identity, parameters, buses, layouts, audio and state.

#include "processor/JuceCompat.h"
#include "tests/hosting/ReferenceSignal.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

namespace
{
using namespace quillmar::hosting;

enum class Format
{
    vst3,
    lv2
};

struct BundleCase
{
    const char* name;
    Format format;
    const char* identifier;
    bool reportsVersion;
    bool offersLayoutChanges; // LV2's ports are fixed in the bundle's description
    bool showsPluginTexts;    // LV2 hands the host ranges, not the plug-in's value texts
};

// gtest shows a case by its name, not as a dump of its bytes.
void PrintTo (const BundleCase& c, std::ostream* os) { *os << c.name; }

const BundleCase bundles[] = {
    { "VST3", Format::vst3, QUILLMAR_VST3_BUNDLE_PATH, true, true, true },
    { "LV2", Format::lv2, QUILLMAR_LV2_URI, false, false, false },
};

// JUCE's LV2 host also scans ~/.lv2, where an installed copy of the plug-in would be found before
// the one that was built. The tests give it an empty home of their own.
void useEmptyHome()
{
    static const bool done = []
    {
        const auto home =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quillmar-host-tests-home");
        home.deleteRecursively();
        home.createDirectory();
        return setenv ("HOME", home.getFullPathName().toRawUTF8(), 1) == 0;
    }();
    ASSERT_TRUE (done);
}

// JUCE's LV2 host loads the system's folders (/usr/lib/lv2, /usr/local/lib/lv2) before the one it
// is given, and where an installed bundle declares the same URI that copy is the one it runs:
// whatever the tests found would be about the installed copy, not the one that was built.
juce::String installedCopyOfTheLv2Bundle()
{
    const auto built = juce::File (QUILLMAR_LV2_BUNDLE_PATH);
    const auto locations = juce::LV2PluginFormat().getDefaultLocationsToSearch();
    for (int i = 0; i < locations.getNumPaths(); ++i)
        for (const auto& bundle : locations[i].findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (bundle != built && bundle.getChildFile ("manifest.ttl").loadFileAsString().contains (QUILLMAR_LV2_URI))
                return bundle.getFullPathName();
    return {};
}

class HostedPlugin : public JuceTest, public ::testing::WithParamInterface<BundleCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().format == Format::vst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
        }
        else
        {
            // A host scans the folder that holds the bundle, then finds the plug-in by its URI.
            // JUCE's LV2 host always loads the system's folders too (/usr/lib/lv2 ...) and lists
            // every plug-in it has loaded: the others installed on the machine are no concern here.
            useEmptyHome();
            if (const auto installed = installedCopyOfTheLv2Bundle(); installed.isNotEmpty())
                GTEST_SKIP() << "an installed copy of the plug-in (" << installed
                             << ") stands in for the built bundle in JUCE's LV2 host; remove it to run this test";
            format = std::make_unique<juce::LV2PluginFormat>();
            const juce::FileSearchPath folder (
                juce::File (QUILLMAR_LV2_BUNDLE_PATH).getParentDirectory().getFullPathName());
            const auto found = format->searchPathsForPlugins (folder, true, false);
            ASSERT_TRUE (found.contains (QUILLMAR_LV2_URI)) << found.joinIntoString (", ");
        }

        format->findAllTypesForFile (types, GetParam().identifier);
        ASSERT_EQ (types.size(), 1) << "the bundle should hold exactly one plug-in: " << GetParam().identifier;
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // The plug-in's three parameters in the processor's order, found by name: formats may list
    // them in another order and add a bypass parameter of their own.
    static std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
    {
        std::vector<juce::AudioProcessorParameter*> result;
        for (const auto* name : { "Threshold", "Attack", "Release" })
            for (auto* p : instance.getParameters())
                if (p->getName (64) == name)
                    result.push_back (p);
        return result;
    }

    static int numParametersBesidesBypass (juce::AudioPluginInstance& instance)
    {
        int count = 0;
        for (auto* p : instance.getParameters())
            count += p->getName (64) != "Bypass" ? 1 : 0;
        return count;
    }

    static std::vector<float> render (juce::AudioPluginInstance& instance)
    {
        instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> out;
        out.reserve (static_cast<size_t> (numBlocks * blockSize * numChannels));
        for (int block = 0; block < numBlocks; ++block)
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, inputSample (c, block * blockSize + i));

            instance.processBlock (buffer, midi);

            for (int c = 0; c < numChannels; ++c)
                out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
        }
        instance.releaseResources();
        return out;
    }

    static void renderOneBlock (juce::AudioPluginInstance& instance)
    {
        instance.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
        instance.releaseResources();
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> types;
};

TEST_P (HostedPlugin, DescribesItselfAsTheStereoGateWithoutLatencyTailOrMidi)
{
    const auto& description = *types[0];
    EXPECT_EQ (description.name, "QUILLMAR");
    EXPECT_EQ (description.manufacturerName, "BRELLIX AUDIO");
    EXPECT_FALSE (description.isInstrument);
    if (GetParam().reportsVersion)
    {
        EXPECT_EQ (description.version, "1.0.0");
    }

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "QUILLMAR");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->getBus (true, 0)->isEnabled());
    EXPECT_TRUE (instance->getBus (false, 0)->isEnabled());
}

struct ParameterCase
{
    const char* name;
    float minimum, defaultValue, maximum;
    const char* atMinimum;
    const char* atDefault;
    const char* atMaximum;
};

TEST_P (HostedPlugin, ShowsTheThreeParametersWithTheirRangesAndTexts)
{
    const ParameterCase expected[] = {
        { "Threshold", -80.0f, -68.0f, -10.0f, "-80.0 dB", "-68.0 dB", "-10.0 dB" },
        { "Attack", 0.1f, 26.0f, 50.0f, "0.1 ms", "26.0 ms", "50.0 ms" },
        { "Release", 5.0f, 200.0f, 500.0f, "5.0 ms", "200.0 ms", "500.0 ms" },
    };

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (numParametersBesidesBypass (*instance), 3);
    const auto parameters = ownParameters (*instance);
    ASSERT_EQ (parameters.size(), std::size (expected));

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto& p = *parameters[i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        EXPECT_TRUE (p.isAutomatable());
        if (GetParam().showsPluginTexts)
        {
            EXPECT_EQ (p.getText (0.0f, 64), e.atMinimum);
            EXPECT_EQ (p.getText (1.0f, 64), e.atMaximum);
            EXPECT_EQ (p.getText (p.getDefaultValue(), 64), e.atDefault);
            EXPECT_EQ (p.getCurrentValueAsText(), e.atDefault);
        }
        else
        {
            // The format carries the range but not the plug-in's texts: the host shows plain numbers.
            EXPECT_FLOAT_EQ (p.getText (0.0f, 64).getFloatValue(), e.minimum);
            EXPECT_FLOAT_EQ (p.getText (1.0f, 64).getFloatValue(), e.maximum);
            EXPECT_FLOAT_EQ (p.getText (p.getDefaultValue(), 64).getFloatValue(), e.defaultValue);
        }
    }
}

TEST_P (HostedPlugin, AcceptsEveryMatchedLayoutAndRefusesMixedPairs)
{
    using Set = juce::AudioChannelSet;
    struct LayoutCase
    {
        const char* name;
        Set input, output;
        bool accepted;
    };
    const LayoutCase cases[] = {
        { "mono", Set::mono(), Set::mono(), true },
        { "stereo", Set::stereo(), Set::stereo(), true },
        { "LCR", Set::createLCR(), Set::createLCR(), true },
        { "5.1", Set::create5point1(), Set::create5point1(), true },
        { "7.1", Set::create7point1(), Set::create7point1(), true },
        { "7.1.4", Set::create7point1point4(), Set::create7point1point4(), true },
        { "ambisonics 1", Set::ambisonic (1), Set::ambisonic (1), true },
        { "ambisonics 3", Set::ambisonic (3), Set::ambisonic (3), true },
        { "ambisonics 4", Set::ambisonic (4), Set::ambisonic (4), true },
        { "ambisonics 5", Set::ambisonic (5), Set::ambisonic (5), true },
        { "ambisonics 6", Set::ambisonic (6), Set::ambisonic (6), true },
        { "ambisonics 7", Set::ambisonic (7), Set::ambisonic (7), true },
        { "mono into stereo", Set::mono(), Set::stereo(), false },
        { "stereo into mono", Set::stereo(), Set::mono(), false },
        { "quadraphonic into LCRS", Set::quadraphonic(), Set::createLCRS(), false },
    };

    // Each layout is asked of a new instance, from the default stereo layout, as a host does
    // when it inserts the plug-in on a track of that format.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        const bool stereo = c.input == Set::stereo() && c.output == Set::stereo();
        // JUCE 7's VST3 speaker mapping has no speakers for ambisonic channels from ACN 16 on (4th
        // order and above): it shifts by a negative count there, so its answer means nothing.
        // JUCE 8's carries them all.
        const bool vst3OnJuce7 = !QUILLMAR_JUCE8 && GetParam().format == Format::vst3;
        if (vst3OnJuce7 && c.input.size() >= Set::ambisonic (4).size())
            continue;

        const bool expected = c.accepted && (GetParam().offersLayoutChanges || stereo);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), expected);

        if (expected)
        {
            ASSERT_TRUE (instance->setBusesLayout (layout));
            EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), c.input);
            EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), c.output);
        }
    }
}

TEST_P (HostedPlugin, ProcessesAudioExactlyAsTheProcessorItself)
{
    const auto referenceFile = juce::File::createTempFile (".raw");
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray{ QUILLMAR_REFERENCE_RENDER_PATH, referenceFile.getFullPathName() }));
    const auto toolOutput = tool.readAllProcessOutput();
    ASSERT_EQ (tool.getExitCode(), 0u) << toolOutput;

    juce::MemoryBlock reference;
    ASSERT_TRUE (referenceFile.loadFileAsData (reference));
    referenceFile.deleteFile();

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto parameters = ownParameters (*instance);
    ASSERT_EQ (parameters.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        parameters[i]->setValue (parameterValues[i]);

    const auto hosted = render (*instance);
    ASSERT_EQ (hosted.size() * sizeof (float), reference.getSize());

    // The gate must have acted on the signal, or the comparison proves little.
    const auto* expected = static_cast<const float*> (reference.getData());
    size_t attenuated = 0;
    for (int block = 0; block < numBlocks; ++block)
        for (int i = 0; i < blockSize; ++i)
        {
            const auto index = static_cast<size_t> ((block * numChannels) * blockSize + i);
            const float in = inputSample (0, block * blockSize + i);
            if (std::abs (expected[index]) < 0.5f * std::abs (in))
                ++attenuated;
        }
    EXPECT_GT (attenuated, static_cast<size_t> (blockSize * 10));

    size_t firstDifference = hosted.size();
    for (size_t i = 0; i < hosted.size(); ++i)
        if (std::memcmp (&hosted[i], &expected[i], sizeof (float)) != 0)
        {
            firstDifference = i;
            break;
        }
    EXPECT_EQ (firstDifference, hosted.size())
        << "hosted " << hosted[firstDifference] << " direct " << expected[firstDifference];
}

TEST_P (HostedPlugin, StateMovesBetweenTwoInstances)
{
    auto source = load();
    auto target = load();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    const float values[] = { 0.9f, 0.05f, 0.75f };
    const auto sourceParameters = ownParameters (*source);
    ASSERT_EQ (sourceParameters.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        sourceParameters[i]->setValue (values[i]);

    renderOneBlock (*source);
    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    target->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // Like a host, run the instance once: some formats hand parameter changes and restored
    // values across only while processing.
    renderOneBlock (*target);

    const auto targetParameters = ownParameters (*target);
    ASSERT_EQ (targetParameters.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (sourceParameters[i]->getName (64));
        // The processor keeps values on its 0.1 grid; the host may still show the one it sent.
        EXPECT_NEAR (targetParameters[i]->getValue(), sourceParameters[i]->getValue(), 0.002f);
        EXPECT_GT (std::abs (targetParameters[i]->getValue() - targetParameters[i]->getDefaultValue()), 0.01f);
    }

    // Saved again, the restored instance gives back what it was given.
    juce::MemoryBlock restored;
    target->getStateInformation (restored);
    EXPECT_EQ (restored, state);

    // Both instances now gate alike.
    EXPECT_EQ (render (*target), render (*source));
}

INSTANTIATE_TEST_SUITE_P (Bundles,
                          HostedPlugin,
                          ::testing::ValuesIn (bundles),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
