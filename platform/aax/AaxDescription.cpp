/*
 * Fills a host's collection with one effect, reading what to declare from a short-lived audio
 * processor built for the purpose. describeEffect starts JUCE, asks the host for a descriptor, has
 * describePlugin fill it, then adds it along with the manufacturer and package data.
 * describePlugin writes names, category, meters, resources and callbacks, then tries each pair of
 * stem formats through canRunWith and passes accepted pairs to describeConfiguration. The loop
 * relies on canRunWith leaving the processor in its default layout. Atomic counters and the trace
 * sink are the state that outlives a call.
 */
#include "platform/aax/AaxDescription.h"

#include "platform/aax/AaxLayouts.h"
#include "processor/JuceCompat.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace quillmar::aax
{
namespace
{
// Both counts run for the life of the library and are never reset, so a reader compares them with
// each other or with an earlier reading.
std::atomic<std::int32_t> processorsCreated{ 0 };
std::atomic<std::int32_t> processorsDeleted{ 0 };
std::atomic<std::int32_t> lastProcessorWasMadeForAax{ 0 };

// The sink and its context are two separate atomics, so the order in which setTraceSink writes
// them and trace reads them matters.
std::atomic<TraceSink> traceSink{ nullptr };
std::atomic<void*> traceContext{ nullptr };

// The identity comes from the same build settings that juce_add_plugin receives.
constexpr std::uint32_t categoryFlags = JucePlugin_AAXCategory;
// The build settings say what is disabled, while the host properties say what is supported, hence
// the negation.
constexpr bool canBypass = !JucePlugin_AAXDisableBypass;
constexpr bool supportsMultiMono = !JucePlugin_AAXDisableMultiMono;

// Deletes and counts in one place, so each early return or exception that drops a
// TemporaryProcessor is counted too. unique_ptr doesn't call its deleter for null, so a failed
// creation leaves the deleted count alone, matching the created count.
struct ProcessorDeleter
{
    void operator() (juce::AudioProcessor* processor) const
    {
        delete processor;
        ++processorsDeleted;
    }
};

using TemporaryProcessor = std::unique_ptr<juce::AudioProcessor, ProcessorDeleter>;

// Sets JUCE's two wrapper-type markers, builds the processor, then puts the markers back. The
// caller owns the result, which is null when createPluginFilter returns null; in that case neither
// the count nor the made-for-AAX flag changes.
TemporaryProcessor createTemporaryProcessor()
{
    // The processor's constructor may ask which wrapper is making it.
    const auto previousClientType = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_AAX;
    // The AudioProcessor base constructor copies this value into wrapperType, so it has to be set
    // before createPluginFilter runs.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);

    TemporaryProcessor processor{ createPluginFilter() };

    // Without this reset, a processor built later on this thread for another purpose would also be
    // marked as AAX.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previousClientType;

    if (processor != nullptr)
    {
        ++processorsCreated;
        lastProcessorWasMadeForAax = processor->wrapperType == juce::AudioProcessor::wrapperType_AAX ? 1 : 0;
    }
    return processor;
}

// With client extensions the processor itself can choose the ID; otherwise the default scheme
// applies. Under that scheme mono in and stereo out gives "jcbc" for native and "jybc" for
// AudioSuite.
std::uint32_t pluginIdFor (const juce::AudioProcessor& processor,
                           const juce::AudioChannelSet& input,
                           const juce::AudioChannelSet& output,
                           bool forAudioSuite)
{
#if QUILLMAR_HAS_AAX_CLIENT_EXTENSIONS
    return static_cast<std::uint32_t> (const_cast<juce::AudioProcessor&> (processor)
                                           .getAAXClientExtensions()
                                           .getPluginIDForMainBusConfig (input, output, forAudioSuite));
#else
    juce::ignoreUnused (processor);
    return defaultPluginIdForMainBusConfig (input, output, forAudioSuite);
#endif
}

juce::String pageFileName (juce::AudioProcessor& processor)
{
#if QUILLMAR_HAS_AAX_CLIENT_EXTENSIONS
    return processor.getAAXClientExtensions().getPageFileName();
#else
    juce::ignoreUnused (processor);
    return {};
#endif
}

juce::String pageFileSearchPath (juce::AudioProcessor& processor)
{
#if QUILLMAR_HAS_AAX_CLIENT_EXTENSIONS
    const auto path = processor.getAAXClientExtensions().getPageFileSearchPath();
    // An unset path becomes an empty string, which describePlugin takes as a sign to register no
    // search path.
    return path == juce::File() ? juce::String() : path.getFullPathName();
#else
    juce::ignoreUnused (processor);
    return {};
#endif
}

bool isMeterCategory (juce::AudioProcessorParameter::Category category)
{
    using P = juce::AudioProcessorParameter;
    switch (category)
    {
        case P::inputMeter:
        case P::outputMeter:
        case P::compressorLimiterGainReductionMeter:
        case P::expanderGateGainReductionMeter:
        case P::analysisMeter:
        case P::otherMeter:
            return true;
        case P::genericParameter:
        case P::inputGain:
        case P::outputGain:
        // A category not named above is treated as an ordinary parameter, so a new meter category
        // has to be added to the cases before its meters are declared.
        default:
            return false;
    }
}

// The stand-in builds no instances, so its creation callbacks give the host nothing.
void* createNoGuiObject() { return nullptr; }
void* createNoParametersObject() { return nullptr; }

// Hosts on this machine only scan the stand-in; it never renders audio.
void processNothing (void* const*, std::int32_t) {}

// Whether the processor's own bus machinery can run with these two main layouts, starting from
// its default layout and without moving either bus off the requested set.
bool canRunWith (juce::AudioProcessor& processor,
                 const juce::AudioProcessor::BusesLayout& defaultLayout,
                 const juce::AudioChannelSet& input,
                 const juce::AudioChannelSet& output)
{
    // Index 0 is used on both bus arrays below, so each needs at least one bus. A processor
    // without a main input or a main output therefore gets no configurations at all.
    if (defaultLayout.inputBuses.isEmpty() || defaultLayout.outputBuses.isEmpty())
        return false;

    // Starting from a copy of the default keeps the buses after the main ones at their default
    // layouts in each request.
    auto requested = defaultLayout;
    requested.inputBuses.getReference (0) = input;
    requested.outputBuses.getReference (0) = output;

    const bool accepted = processor.setBusesLayout (requested) && processor.getChannelLayoutOfBus (true, 0) == input &&
                          processor.getChannelLayoutOfBus (false, 0) == output;

    // Restores the default even after a refusal, so the next pair starts from the same state and
    // describeConfiguration doesn't see buses left over from a trial.
    processor.setBusesLayout (defaultLayout);
    return accepted;
}

// Declares one accepted input and output pair: context fields first, then MIDI nodes, properties,
// auxiliary stems and finally the callback. A MIDI effect gets both MIDI nodes, even if it reports
// neither accepting nor producing MIDI.
void describeConfiguration (juce::AudioProcessor& processor,
                            ComponentDescriptor& component,
                            const StemFormat& input,
                            const StemFormat& output)
{
    component.addAudioInput (ContextField::audioInputs);
    component.addAudioOutput (ContextField::audioOutputs);
    component.addBufferLength (ContextField::bufferLength);
    component.addDataInPort (ContextField::bypass, sizeof (std::int32_t));
    component.addPrivateData (ContextField::instance, sizeof (void*));
    component.addPrivateData (ContextField::preparedFlag, sizeof (std::int32_t));
    // Placeholders keep the context's shape the same whatever the processor declares.
    component.addPrivateData (ContextField::meterTaps, sizeof (void*));
    component.addPrivateData (ContextField::sideChainBuffer, sizeof (void*));

    const auto pluginName = processor.getName();

    if (processor.acceptsMidi() || processor.isMidiEffect())
        component.addMidiNode (ContextField::midiInput, MidiNodeKind::localInput, pluginName.toRawUTF8(), 0xffff);

    if (processor.producesMidi() || processor.isMidiEffect())
        component.addMidiNode (ContextField::midiOutput,
                               MidiNodeKind::localOutput,
                               (pluginName + " Out").toRawUTF8(),
                               0xffff);

    // The host may return null here. The configuration is then still declared, and the callback is
    // registered with a null property map.
    auto* properties = component.newPropertyMap();
    if (properties != nullptr)
    {
        properties->addProperty (PropertyId::manufacturerId, static_cast<std::int32_t> (JucePlugin_ManufacturerCode));
        properties->addProperty (PropertyId::productId, static_cast<std::int32_t> (JucePlugin_PluginCode));
        properties->addProperty (PropertyId::canBypass, canBypass ? 1 : 0);
        // The value packs format index and channel count: mono is (0 << 16) | 1 = 1, and stereo is
        // (1 << 16) | 2 = 65538.
        properties->addProperty (PropertyId::inputStemFormat, static_cast<std::int32_t> (input.value()));
        properties->addProperty (PropertyId::outputStemFormat, static_cast<std::int32_t> (output.value()));
        // The sense is inverted: 1 tells the host to supply its own interface, because the
        // processor has no editor.
        properties->addProperty (PropertyId::usesClientGui, processor.hasEditor() ? 0 : 1);
        properties->addProperty (
            PropertyId::nativePluginId,
            static_cast<std::int32_t> (pluginIdFor (processor, input.channels, output.channels, false)));
        properties->addProperty (
            PropertyId::audioSuitePluginId,
            static_cast<std::int32_t> (pluginIdFor (processor, input.channels, output.channels, true)));
        properties->addProperty (PropertyId::supportsMultiMono, supportsMultiMono ? 1 : 0);
        properties->addProperty (PropertyId::observesTransportState, 1);
    }

    // Output buses after the main one become auxiliary output stems.
    for (int bus = 1; bus < processor.getBusCount (false); ++bus)
        if (auto* aux = processor.getBus (false, bus))
            component.addAuxOutputStem (ContextField::auxOutputs, output.value(), aux->getName().toRawUTF8());

    // Comes last so that the property map is already complete when the host receives it.
    component.addNativeProcessCallback (processNothing, properties);
}

void describePlugin (EffectDescriptor& descriptor)
{
    auto processor = createTemporaryProcessor();
    if (processor == nullptr)
        return;

    juce::StringArray names (processor->getAlternateDisplayNames());
    // The build-time name goes in front, and removeDuplicates keeps the first of equal strings, so
    // it stays first even if the processor lists it again. The comparison is case-sensitive:
    // "Name" and "NAME" would both be kept.
    names.insert (0, JucePlugin_Name);
    names.removeDuplicates (false);
    for (const auto& name : names)
        descriptor.addName (name.toRawUTF8());

    descriptor.addCategory (categoryFlags);

    const auto& parameters = processor->getParameters();
    // A meter's ID is its position among all parameters, not among the meters. With meters at
    // positions 2 and 5, the IDs are 2 and 5, so reordering parameters changes them.
    for (int i = 0; i < parameters.size(); ++i)
        if (isMeterCategory (parameters[i]->getCategory()))
            descriptor.addMeter (static_cast<std::uint32_t> (i),
                                 parameters[i]->getName (64).toRawUTF8(),
                                 static_cast<std::int32_t> (parameters[i]->getCategory()));

    const auto searchPath = pageFileSearchPath (*processor);
    if (searchPath.isNotEmpty())
        descriptor.addResourceInfo (ResourceKind::pageTableSearchPath, searchPath.toRawUTF8());

    const auto pageFile = pageFileName (*processor);
    if (pageFile.isNotEmpty())
        descriptor.addResourceInfo (ResourceKind::pageTableFile, pageFile.toRawUTF8());

    descriptor.addCreationCallback (CreationCallbackKind::guiObject, createNoGuiObject);
    descriptor.addCreationCallback (CreationCallbackKind::parametersObject, createNoParametersObject);

    // Taken once, before any trial, because canRunWith changes the processor's layout while it
    // tests a pair.
    const auto defaultLayout = processor->getBusesLayout();
    for (const auto& input : stemFormats())
    {
        for (const auto& output : stemFormats())
        {
            if (!canRunWith (*processor, defaultLayout, input.channels, output.channels))
                continue;

            // A null component skips just this pair; the remaining pairs are still tried.
            if (auto* component = descriptor.newComponentDescriptor())
            {
                describeConfiguration (*processor, *component, input, output);
                descriptor.addComponent (component);
            }
        }
    }
}
} // namespace

Result describeEffect (Collection& collection)
{
    // Must be alive before the processor is constructed and until it is destroyed. describePlugin
    // does both inside its own scope, so this object outlasts the processor.
    const juce::ScopedJuceInitialiser_GUI gui;

    auto* descriptor = collection.newDescriptor();
    if (descriptor == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    describePlugin (*descriptor);

    // The identifier is a bare token in the build settings, so it is turned into a string here.
    collection.addEffect (JUCE_STRINGIFY (JucePlugin_AAXIdentifier), descriptor);
    collection.setManufacturerName (JucePlugin_Manufacturer);
    collection.addPackageName (JucePlugin_Desc);
    collection.addPackageName (JucePlugin_Name);
    collection.setPackageVersion (JucePlugin_VersionCode);
    return AAX_SUCCESS;
}

RegistrationDiagnostics registrationDiagnostics()
{
    // The three values are loaded one after another, not as one snapshot. While a single
    // description is running, the created count can be one ahead of the deleted count.
    return { processorsCreated.load(), processorsDeleted.load(), lastProcessorWasMadeForAax.load() };
}

void setTraceSink (TraceSink sink, void* context)
{
    // The context is stored before the sink, and trace loads them in the opposite order, so a
    // thread that sees the new sink can't pair it with the context from before this call.
    traceContext = context;
    traceSink = sink;
}

void trace (const char* text)
{
    // One load serves both the null test and the call, so clearing the sink on another thread in
    // between can't lead to a call through null.
    if (auto* sink = traceSink.load())
        sink (traceContext.load(), text);
    else
        std::fprintf (stderr, "%s\n", text);
}
} // namespace quillmar::aax
