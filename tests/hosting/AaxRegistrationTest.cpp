// Loads the AAX stand-in library the way a host does and scans it with a recording collection.

#include "platform/aax/AaxHostInterface.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace quillmar::aax;

namespace
{
// Unpacks an identifier into its four characters, highest byte first: 0x6A636262 gives "jcbb". It
// reverses the packing in expectedProperties, so that a failed comparison shows readable text
// instead of a number.
std::string fourCC (std::int32_t value)
{
    // Shifting the unsigned copy keeps a set top bit from being spread into the other bytes.
    const auto v = static_cast<std::uint32_t> (value);
    return { static_cast<char> (v >> 24),
             static_cast<char> ((v >> 16) & 0xff),
             static_cast<char> ((v >> 8) & 0xff),
             static_cast<char> (v & 0xff) };
}

// What a recording object throws out of a call the library makes into it. Callers test for none
// before they call raise, which throws for whatever value it gets.
enum class Fault
{
    none,
    standardException,
    unknownException
};

// The int is not derived from std::exception, so only a catch-all handler stops it. That separates
// the "unknown" trace from the one that carries the exception's own text.
[[noreturn]] void raise (Fault fault)
{
    if (fault == Fault::standardException)
        throw std::runtime_error ("descriptor pool exhausted");
    throw 7;
}

// The defaults describe a host that cooperates fully. A test changes the fields it needs and hands
// the struct to RecordingCollection, which keeps a copy that its descriptors then consult.
struct HostBehaviour
{
    bool giveEffectDescriptor = true;
    Result callResult = AAX_SUCCESS; // what every add/set call answers
    Fault faultInNewDescriptor = Fault::none;
    Fault faultInNewComponent = Fault::none;
    // With 3, requests 3, 6, 9 and so on get a null pointer.
    int refuseEveryNthComponent = 0; // 0: give every component descriptor asked for
};

// Stores a property before answering, so the list is complete even when the answer is an error.
// Order and duplicates are kept, and a property added twice or out of turn fails the comparison
// with expectedProperties.
struct RecordingPropertyMap final : PropertyMap
{
    explicit RecordingPropertyMap (Result r) : result (r) {}
    Result addProperty (PropertyId id, std::int32_t value) override
    {
        properties.emplace_back (id, value);
        return result;
    }
    Result result;
    std::vector<std::pair<PropertyId, std::int32_t>> properties;
};

// Turns the context calls into short texts, so that a test can compare their order and arguments
// with expectedContextCalls in one step. Property maps and process callbacks are kept apart from
// that list, as their pointers have to be compared with each other.
struct RecordingComponent final : ComponentDescriptor
{
    explicit RecordingComponent (Result r) : result (r) {}

    // Records first and answers afterwards: a refused call still appears in the list.
    Result log (std::string entry)
    {
        calls.push_back (std::move (entry));
        return result;
    }
    static std::string field (ContextField f) { return std::to_string (static_cast<int> (f)); }

    Result addAudioInput (ContextField f) override { return log ("audioIn " + field (f)); }
    Result addAudioOutput (ContextField f) override { return log ("audioOut " + field (f)); }
    Result addBufferLength (ContextField f) override { return log ("bufferLength " + field (f)); }
    Result addSideChainInput (ContextField f) override { return log ("sideChain " + field (f)); }
    // The text is the field number followed by the size, so field 3 with 4 bytes reads "dataIn 3
    // 4".
    Result addDataInPort (ContextField f, std::uint32_t size) override
    {
        return log ("dataIn " + field (f) + " " + std::to_string (size));
    }
    Result addPrivateData (ContextField f, std::uint32_t size) override
    {
        return log ("private " + field (f) + " " + std::to_string (size));
    }
    // Only the number of taps is recorded, not their identifiers.
    Result addMeterTaps (ContextField f, const std::uint32_t*, std::uint32_t n) override
    {
        return log ("meters " + field (f) + " " + std::to_string (n));
    }
    Result addMidiNode (ContextField f, MidiNodeKind, const char* name, std::uint32_t) override
    {
        return log ("midi " + field (f) + " " + name);
    }
    Result addAuxOutputStem (ContextField f, std::uint32_t, const char* name) override
    {
        return log ("aux " + field (f) + " " + name);
    }
    // The component owns the map. Holding it through unique_ptr keeps its address fixed while the
    // vector grows, so the pointer handed to the library stays good and can be compared later.
    PropertyMap* newPropertyMap() override
    {
        maps.push_back (std::make_unique<RecordingPropertyMap> (result));
        return maps.back().get();
    }
    // The map is noted by address only, which lets the test check that the callback came with the
    // very map that was filled.
    Result addNativeProcessCallback (NativeProcessCallback callback, const PropertyMap* properties) override
    {
        processCallbacks.emplace_back (callback, properties);
        return result;
    }

    Result result;
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<RecordingPropertyMap>> maps;
    std::vector<std::pair<NativeProcessCallback, const PropertyMap*>> processCallbacks;
};

// Records what is declared for one effect and hands out its component descriptors. Whether it
// refuses, throws or answers with an error is read from the behaviour at each call.
struct RecordingDescriptor final : EffectDescriptor
{
    explicit RecordingDescriptor (const HostBehaviour& b) : behaviour (b) {}

    ComponentDescriptor* newComponentDescriptor() override
    {
        // Counted before a fault or refusal can end the call, so the number includes requests that
        // yielded nothing.
        ++componentRequests;
        if (behaviour.faultInNewComponent != Fault::none)
            raise (behaviour.faultInNewComponent);
        // The test for a positive number comes first, as it also keeps the remainder from dividing
        // by zero.
        if (behaviour.refuseEveryNthComponent > 0 && componentRequests % behaviour.refuseEveryNthComponent == 0)
            return nullptr;
        madeComponents.push_back (std::make_unique<RecordingComponent> (behaviour.callResult));
        return madeComponents.back().get();
    }
    // The cast holds because newComponentDescriptor hands out nothing but RecordingComponent
    // objects. The pointer is stored without ownership, which stays with madeComponents.
    Result addComponent (ComponentDescriptor* component) override
    {
        components.push_back (static_cast<RecordingComponent*> (component));
        return behaviour.callResult;
    }
    Result addName (const char* name) override
    {
        names.emplace_back (name);
        return behaviour.callResult;
    }
    Result addCategory (std::uint32_t flags) override
    {
        categories.push_back (flags);
        return behaviour.callResult;
    }
    Result addMeter (std::uint32_t, const char* name, std::int32_t) override
    {
        meters.emplace_back (name);
        return behaviour.callResult;
    }
    Result addResourceInfo (ResourceKind, const char* value) override
    {
        resources.emplace_back (value);
        return behaviour.callResult;
    }
    Result addCreationCallback (CreationCallbackKind kind, CreationCallback callback) override
    {
        creationCallbacks.emplace_back (kind, callback);
        return behaviour.callResult;
    }

    // Refers to the copy inside the RecordingCollection that made this descriptor. The collection
    // owns its descriptors and so outlives them, but it must not be moved once it has handed one
    // out.
    const HostBehaviour& behaviour;
    int componentRequests = 0;
    // Owns every component handed out, whether or not the library adds it later; components lists
    // just the added ones, in the order of adding.
    std::vector<std::unique_ptr<RecordingComponent>> madeComponents;
    std::vector<RecordingComponent*> components;
    std::vector<std::string> names, meters, resources;
    std::vector<std::uint32_t> categories;
    std::vector<std::pair<CreationCallbackKind, CreationCallback>> creationCallbacks;
};

// Stands in for the host's collection during a scan. Calls on the collection itself are kept as
// texts in one list, so that their order across the different methods can be checked, while
// effects leads to the details of each added effect.
struct RecordingCollection final : Collection
{
    explicit RecordingCollection (HostBehaviour b = {}) : behaviour (b) {}

    // The fault is tried first, then the refusal, so a behaviour that sets both throws.
    EffectDescriptor* newDescriptor() override
    {
        if (behaviour.faultInNewDescriptor != Fault::none)
            raise (behaviour.faultInNewDescriptor);
        if (!behaviour.giveEffectDescriptor)
            return nullptr;
        descriptors.push_back (std::make_unique<RecordingDescriptor> (behaviour));
        return descriptors.back().get();
    }
    // The descriptor is expected to be one from newDescriptor, which makes the cast valid. The
    // effects list does not own it.
    Result addEffect (const char* effectId, EffectDescriptor* descriptor) override
    {
        calls.push_back (std::string ("effect ") + effectId);
        effects.push_back (static_cast<RecordingDescriptor*> (descriptor));
        return behaviour.callResult;
    }
    Result setManufacturerName (const char* name) override
    {
        calls.push_back (std::string ("manufacturer ") + name);
        return behaviour.callResult;
    }
    Result addPackageName (const char* name) override
    {
        calls.push_back (std::string ("package ") + name);
        return behaviour.callResult;
    }
    Result setPackageVersion (std::uint32_t version) override
    {
        calls.push_back ("version " + std::to_string (version));
        return behaviour.callResult;
    }

    // A copy, so the test's own struct may change or go away. It is declared before the
    // descriptors that refer to it and is therefore destroyed after them.
    HostBehaviour behaviour;
    std::vector<std::unique_ptr<RecordingDescriptor>> descriptors;
    std::vector<RecordingDescriptor*> effects;
    std::vector<std::string> calls;
};

// Compared as a whole, so order and repetition count: the package name has to arrive twice. The
// version is 65536, which is 0x10000.
const std::vector<std::string> expectedCollectionCalls{
    "effect com.BRELLIXAUDIO.QUILLMAR",
    "manufacturer BRELLIX AUDIO",
    "package QUILLMAR",
    "package QUILLMAR",
    "version 65536",
};

// The context every configuration declares, and nothing for MIDI, meters, side-chain or aux stems.
const std::vector<std::string> expectedContextCalls{
    "audioIn 0",   "audioOut 1",  "bufferLength 2", "dataIn 3 4",
    "private 4 8", "private 5 4", "private 6 8",    "private 7 8",
};

// One row of the expected list: a layout, its stem format and the two identifiers registered for
// it. The layout name serves only to label failures.
struct Configuration
{
    const char* layout;
    int channels;
    // The low 16 bits hold the channel count: 0x20003 ends in 3 for LCR, and 0xD000A ends in 10
    // for 7.1.2.
    std::int32_t stemFormat;
    const char* nativeId;
    const char* audioSuiteId;
};

// Row order is part of the expectation, since row i is compared with the i-th component. Neither
// the stem formats nor the letters of the identifiers rise steadily: 7.0 SDDS with "jcmm" comes
// before 7.0 with "jckk". Sorting the table would break the tests.
const Configuration expectedConfigurations[] = {
    { "Mono", 1, 0x1, "jcbb", "jybb" },
    { "Stereo", 2, 0x10002, "jccc", "jycc" },
    { "LCR", 3, 0x20003, "jcdd", "jydd" },
    { "LCRS", 4, 0x30004, "jcee", "jyee" },
    { "Quadraphonic", 4, 0x40004, "jcff", "jyff" },
    { "5.0", 5, 0x50005, "jcgg", "jygg" },
    { "5.1", 6, 0x60006, "jchh", "jyhh" },
    { "6.0", 6, 0x70006, "jcii", "jyii" },
    { "6.1", 7, 0x80007, "jcjj", "jyjj" },
    { "7.0 SDDS", 7, 0x90007, "jcmm", "jymm" },
    { "7.1 SDDS", 8, 0xA0008, "jcnn", "jynn" },
    { "7.0", 7, 0xB0007, "jckk", "jykk" },
    { "7.1", 8, 0xC0008, "jcll", "jyll" },
    { "7.0.2", 9, 0x140009, "jcoo", "jyoo" },
    { "7.1.2", 10, 0xD000A, "jcpp", "jypp" },
    { "ambisonics 1", 4, 0xE0004, "jcqq", "jyqq" },
    { "ambisonics 2", 9, 0x120009, "jcrr", "jyrr" },
    { "ambisonics 3", 16, 0x130010, "jcss", "jyss" },
    { "5.0.2", 7, 0x150007, "jctt", "jytt" },
    { "5.1.2", 8, 0x160008, "jcuu", "jyuu" },
    { "5.0.4", 9, 0x170009, "jcvv", "jyvv" },
    { "5.1.4", 10, 0x18000A, "jcww", "jyww" },
    { "7.0.4", 11, 0x19000B, "jcxx", "jyxx" },
    { "7.1.4", 12, 0x1A000C, "jcyy", "jyyy" },
    { "7.0.6", 13, 0x23000D, "jczz", "jyzz" },
    { "7.1.6", 14, 0x24000E, "jcAA", "jyAA" },
    { "9.0.4", 13, 0x1B000D, "jcBB", "jyBB" },
    { "9.1.4", 14, 0x1C000E, "jcCC", "jyCC" },
    { "9.0.6", 15, 0x1D000F, "jcDD", "jyDD" },
    { "9.1.6", 16, 0x1E0010, "jcEE", "jyEE" },
    { "ambisonics 4", 25, 0x1F0019, "jcFF", "jyFF" },
    { "ambisonics 5", 36, 0x200024, "jcGG", "jyGG" },
    { "ambisonics 6", 49, 0x210031, "jcHH", "jyHH" },
    { "ambisonics 7", 64, 0x220040, "jcII", "jyII" },
};

// Gives the full property list for one row in the order the library must add it. The same stem
// format is used for input and output. Positions 6 and 7 hold the native and AudioSuite
// identifiers, and the layout test reads them by index.
std::vector<std::pair<PropertyId, std::int32_t>> expectedProperties (const Configuration& c)
{
    // Packs four characters with the first in the highest byte: "jcbb" becomes 0x6A636262. Going
    // through uint8_t first keeps a negative char from filling the higher bytes with ones.
    const auto code = [] (const char* s)
    {
        return static_cast<std::int32_t> ((std::uint32_t (std::uint8_t (s[0])) << 24) |
                                          (std::uint32_t (std::uint8_t (s[1])) << 16) |
                                          (std::uint32_t (std::uint8_t (s[2])) << 8) | std::uint8_t (s[3]));
    };
    return {
        { PropertyId::manufacturerId, code ("Brlx") },
        { PropertyId::productId, code ("Qlmr") },
        { PropertyId::canBypass, 1 },
        { PropertyId::inputStemFormat, c.stemFormat },
        { PropertyId::outputStemFormat, c.stemFormat },
        { PropertyId::usesClientGui, 0 },
        { PropertyId::nativePluginId, code (c.nativeId) },
        { PropertyId::audioSuitePluginId, code (c.audioSuiteId) },
        { PropertyId::supportsMultiMono, 1 },
        { PropertyId::observesTransportState, 1 },
    };
}

// Holds the loaded library and its entry points for as long as the object lives. Construction does
// not report failure itself: a library that does not load leaves the handle null, and a missing
// symbol leaves its pointer null.
struct StandInLibrary
{
    StandInLibrary()
    {
        // RTLD_NOW makes an unresolved function fail here and not at its first call in the middle
        // of a test. RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded
        // later.
        handle = dlopen (QUILLMAR_AAX_STAND_IN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        startup = find<ACFStartupFn> ("ACFStartup");
        shutdown = find<ACFShutdownFn> ("ACFShutdown");
        registerPlugin = find<ACFRegisterPluginFn> ("ACFRegisterPlugin");
        registerComponent = find<ACFRegisterComponentFn> ("ACFRegisterComponent");
        getClassFactory = find<ACFGetClassFactoryFn> ("ACFGetClassFactory");
        getSdkVersion = find<ACFGetSDKVersionFn> ("ACFGetSDKVersion");
        canUnloadNow = find<ACFCanUnloadNowFn> ("ACFCanUnloadNow");
        setTraceSink = find<QuillmarAaxSetTraceSinkFn> ("QuillmarAaxSetTraceSink");
        getDiagnostics = find<QuillmarAaxGetDiagnosticsFn> ("QuillmarAaxGetDiagnostics");
    }
    ~StandInLibrary()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    // The caller names the function type, and nothing checks it against the exported symbol. A
    // name that is not exported gives a null pointer, which complete() detects.
    template <typename Fn>
    Fn find (const char* name)
    {
        return reinterpret_cast<Fn> (dlsym (handle, name));
    }

    // Has to be true before any of the pointers is called.
    bool complete() const
    {
        return handle != nullptr && startup && shutdown && registerPlugin && registerComponent && getClassFactory &&
               getSdkVersion && canUnloadNow && setTraceSink && getDiagnostics;
    }

    void* handle = nullptr;
    ACFStartupFn startup = nullptr;
    ACFShutdownFn shutdown = nullptr;
    ACFRegisterPluginFn registerPlugin = nullptr;
    ACFRegisterComponentFn registerComponent = nullptr;
    ACFGetClassFactoryFn getClassFactory = nullptr;
    ACFGetSDKVersionFn getSdkVersion = nullptr;
    ACFCanUnloadNowFn canUnloadNow = nullptr;
    QuillmarAaxSetTraceSinkFn setTraceSink = nullptr;
    QuillmarAaxGetDiagnosticsFn getDiagnostics = nullptr;
};

// Each test gets its own fixture object, which loads the library on construction and releases it
// on destruction. SetUp and TearDown put startup and shutdown around the test body, and whatever
// the library traces in between lands in traces.
class AaxRegistration : public JuceTest
{
protected:
    // The handle is checked before the symbols, while dlerror() still describes the failed load.
    // The sink is set before startup so that a trace from startup is collected too.
    void SetUp() override
    {
        ASSERT_NE (lib.handle, nullptr) << dlerror();
        ASSERT_TRUE (lib.complete()) << "an entry point is not exported";
        lib.setTraceSink (&AaxRegistration::collectTrace, &traces);
        ASSERT_EQ (lib.startup(), AAX_SUCCESS);
    }
    // Runs even when an assertion in SetUp failed, hence the check before any pointer is called.
    // The sink must be taken away here, because it points at traces, which is destroyed before lib
    // and so before the library is released.
    void TearDown() override
    {
        if (lib.complete())
        {
            EXPECT_EQ (lib.shutdown(), AAX_SUCCESS);
            lib.setTraceSink (nullptr, nullptr);
        }
    }

    // Static because the library takes a plain function pointer. The context is the address of the
    // fixture's traces, as passed in SetUp, and the text is copied into a string of its own.
    static void collectTrace (void* context, const char* text)
    {
        static_cast<std::vector<std::string>*> (context)->emplace_back (text);
    }

    // Takes a snapshot of the library's counters. Tests compare two snapshots instead of reading
    // absolute numbers, so scans made earlier do not matter.
    RegistrationDiagnostics diagnostics() const
    {
        RegistrationDiagnostics d{};
        lib.getDiagnostics (&d);
        return d;
    }

    Result scan (RecordingCollection& collection, Collection** filled)
    {
        return lib.registerPlugin (&collection, filled);
    }

    // Declared before traces, and therefore destroyed after it.
    StandInLibrary lib;
    std::vector<std::string> traces;
};

TEST_F (AaxRegistration, ScanRegistersOneEffectUnderThePluginsIdentity)
{
    RecordingCollection collection;
    Collection* filled = nullptr;

    ASSERT_EQ (scan (collection, &filled), AAX_SUCCESS);
    // The library has to hand back the collection it was given, not one of its own.
    EXPECT_EQ (filled, &collection);
    EXPECT_EQ (collection.calls, expectedCollectionCalls);
    // Asserted, not just expected, because front() on an empty vector below would be undefined.
    ASSERT_EQ (collection.descriptors.size(), 1u);
    ASSERT_EQ (collection.effects.size(), 1u);

    const auto& effect = *collection.effects.front();
    // The effect that was added must be the same object that newDescriptor handed out.
    EXPECT_EQ (&effect, collection.descriptors.front().get());
    EXPECT_EQ (effect.names, std::vector<std::string>{ "QUILLMAR" }); // plug-in name and getName merged
    EXPECT_EQ (effect.categories, std::vector<std::uint32_t>{ 2u });  // Dynamics
    EXPECT_TRUE (effect.meters.empty());
    EXPECT_TRUE (effect.resources.empty()); // no page table
    ASSERT_EQ (effect.creationCallbacks.size(), 2u);
    EXPECT_EQ (effect.creationCallbacks[0].first, CreationCallbackKind::guiObject);
    EXPECT_EQ (effect.creationCallbacks[1].first, CreationCallbackKind::parametersObject);
    EXPECT_TRUE (traces.empty());
}

TEST_F (AaxRegistration, EveryMatchedLayoutBecomesOneConfigurationInListOrder)
{
    RecordingCollection collection;
    Collection* filled = nullptr;
    ASSERT_EQ (scan (collection, &filled), AAX_SUCCESS);
    ASSERT_EQ (collection.effects.size(), 1u);

    // Requests are counted apart from added components, so one that was asked for and then dropped
    // would show.
    const auto& effect = *collection.effects.front();
    // 34 x 34 pairs tried; only the formats paired with themselves pass.
    EXPECT_EQ (effect.componentRequests, 34);
    ASSERT_EQ (effect.components.size(), std::size (expectedConfigurations));

    // Sets drop repeated values, so their sizes at the end tell whether an identifier was used
    // twice.
    std::set<std::int32_t> nativeIds, audioSuiteIds;
    for (size_t i = 0; i < effect.components.size(); ++i)
    {
        const auto& expected = expectedConfigurations[i];
        const auto& component = *effect.components[i];
        SCOPED_TRACE (std::string ("configuration ") + std::to_string (i + 1) + ": " + expected.layout);

        // Checks the table against itself: 0x60006 & 0xffff is 6, the channel count of 5.1.
        EXPECT_EQ (expected.stemFormat & 0xffff, expected.channels);
        EXPECT_EQ (component.calls, expectedContextCalls);
        ASSERT_EQ (component.maps.size(), 1u);
        const auto& properties = component.maps.front()->properties;
        EXPECT_EQ (properties, expectedProperties (expected));

        ASSERT_EQ (component.processCallbacks.size(), 1u);
        EXPECT_NE (component.processCallbacks.front().first, nullptr);
        EXPECT_EQ (component.processCallbacks.front().second, component.maps.front().get());

        // A wrong property list has already been reported above without ending the test, so the
        // size is checked before positions 6 and 7 are read.
        if (properties.size() == 10)
        {
            EXPECT_EQ (fourCC (properties[6].second), expected.nativeId);
            nativeIds.insert (properties[6].second);
            audioSuiteIds.insert (properties[7].second);
        }
    }
    // Fails for a repeated identifier and also for a row that the size check above left out.
    EXPECT_EQ (nativeIds.size(), std::size (expectedConfigurations));
    EXPECT_EQ (audioSuiteIds.size(), std::size (expectedConfigurations));
}

// Scans twice with separate collections and looks at how far the counters moved. Equal growth in
// created and deleted processors shows that neither scan leaves one behind.
TEST_F (AaxRegistration, TemporaryProcessorIsMadeForAaxAndDeletedOnEveryScan)
{
    const auto before = diagnostics();
    RecordingCollection first, second;
    Collection* filled = nullptr;
    ASSERT_EQ (scan (first, &filled), AAX_SUCCESS);
    ASSERT_EQ (scan (second, &filled), AAX_SUCCESS);
    const auto after = diagnostics();

    EXPECT_EQ (after.processorsCreated - before.processorsCreated, 2);
    EXPECT_EQ (after.processorsDeleted - before.processorsDeleted, 2);
    EXPECT_EQ (after.lastProcessorWasMadeForAax, 1);

    // Nothing is kept between scans: the second sees what the first saw.
    ASSERT_EQ (first.effects.size(), 1u);
    ASSERT_EQ (second.effects.size(), 1u);
    // Asserted before the loop, which uses one index for both lists.
    ASSERT_EQ (first.effects[0]->components.size(), second.effects[0]->components.size());
    for (size_t i = 0; i < first.effects[0]->components.size(); ++i)
        EXPECT_EQ (first.effects[0]->components[i]->maps.front()->properties,
                   second.effects[0]->components[i]->maps.front()->properties);
}

TEST_F (AaxRegistration, CollectionWithoutEffectDescriptorGetsNothing)
{
    HostBehaviour behaviour;
    behaviour.giveEffectDescriptor = false;
    RecordingCollection collection (behaviour);
    // Starts out non-null on purpose: only then does the null checked below show that the library
    // cleared it.
    Collection* filled = &collection;

    EXPECT_EQ (scan (collection, &filled), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (filled, nullptr);
    EXPECT_TRUE (collection.calls.empty());
    EXPECT_TRUE (collection.effects.empty());
    EXPECT_TRUE (traces.empty());
}

// Two kinds of trouble at once: the add and set calls report an error, and some component requests
// get nothing. The scan must still succeed and make the full list of collection calls.
TEST_F (AaxRegistration, HostErrorsAndRefusedComponentsDoNotStopTheDescription)
{
    HostBehaviour behaviour;
    behaviour.callResult = AAX_ERROR_NULL_OBJECT; // every add and set call reports an error
    behaviour.refuseEveryNthComponent = 3;        // and every third component request gets nothing
    RecordingCollection collection (behaviour);
    Collection* filled = nullptr;

    ASSERT_EQ (scan (collection, &filled), AAX_SUCCESS);
    EXPECT_EQ (collection.calls, expectedCollectionCalls);
    ASSERT_EQ (collection.effects.size(), 1u);

    const auto& effect = *collection.effects.front();
    EXPECT_EQ (effect.componentRequests, 34);
    // The multiples of 3 from 3 to 33 are 11 requests, which leaves 23 components.
    ASSERT_EQ (effect.components.size(), 34u - 11u);

    // The refused ones are skipped; the others keep their place in the list.
    size_t next = 0;
    // Requests count from 1, as componentRequests does, while next moves on only for a component
    // that was given. Request 3 is skipped, so request 4 compares the LCRS row at index 3 with the
    // component at index 2.
    for (int request = 1; request <= 34; ++request)
    {
        if (request % 3 == 0)
            continue;
        const auto& expected = expectedConfigurations[request - 1];
        // Ends the test before the next line could index past the end of the list.
        ASSERT_LT (next, effect.components.size());
        EXPECT_EQ (effect.components[next]->maps.front()->properties, expectedProperties (expected)) << expected.layout;
        ++next;
    }
}

// One fault, the place where it is thrown and the trace it must leave. The name becomes part of
// the test's name, so it has to be unique and made of letters and digits.
struct ExceptionCase
{
    const char* name;
    bool inEffectDescriptor; // otherwise in the first component descriptor request
    Fault fault;
    const char* trace;
};

// gtest shows a case by its name, not as a dump of its bytes.
void PrintTo (const ExceptionCase& c, std::ostream* os) { *os << c.name; }

// Adds a parameter to the fixture, which keeps its setup and teardown. TEST_P needs the parameter
// interface.
class AaxRegistrationExceptions : public AaxRegistration, public ::testing::WithParamInterface<ExceptionCase>
{
};

// The exception starts inside a call that the library makes into the collection or the descriptor,
// and it must not come out of registerPlugin. The library turns it into an error result, a null
// output pointer and one trace.
TEST_P (AaxRegistrationExceptions, AreCaughtTracedAndReportedAsErrors)
{
    const auto& c = GetParam();
    HostBehaviour behaviour;
    (c.inEffectDescriptor ? behaviour.faultInNewDescriptor : behaviour.faultInNewComponent) = c.fault;
    RecordingCollection collection (behaviour);
    // Non-null beforehand, so that the null afterwards is the library's doing.
    Collection* filled = &collection;
    const auto before = diagnostics();

    const auto result = scan (collection, &filled);

    EXPECT_NE (result, AAX_SUCCESS);
    EXPECT_EQ (filled, nullptr);
    // Comparing the whole vector also rules out a second trace.
    EXPECT_EQ (traces, std::vector<std::string>{ c.trace });
    EXPECT_TRUE (collection.effects.empty());
    const auto after = diagnostics();
    // Compares the growth of both counters instead of a fixed number, so it holds whether or not a
    // processor had been made before the exception.
    EXPECT_EQ (after.processorsCreated - before.processorsCreated,
               after.processorsDeleted - before.processorsDeleted); // the temporary is deleted on the way out
}

// The traces end with the text of the runtime_error thrown in raise, or with "unknown" for the
// int, which has no text. The lambda names each test after its case instead of a bare index.
INSTANTIATE_TEST_SUITE_P (
    Faults,
    AaxRegistrationExceptions,
    ::testing::Values (
        ExceptionCase{ "standardInCollection",
                       true,
                       Fault::standardException,
                       "AAXRegisterPlugin exception caught: descriptor pool exhausted" },
        ExceptionCase{
            "unknownInCollection", true, Fault::unknownException, "AAXRegisterPlugin exception caught: unknown" },
        ExceptionCase{ "standardInDescriptor",
                       false,
                       Fault::standardException,
                       "AAXRegisterPlugin exception caught: descriptor pool exhausted" },
        ExceptionCase{
            "unknownInDescriptor", false, Fault::unknownException, "AAXRegisterPlugin exception caught: unknown" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// Covers the entry points a scan does not use, and the null arguments of those that write through
// a pointer.
TEST_F (AaxRegistration, OtherEntryPointsAnswerAndRefuseNullPointers)
{
    std::uint64_t version = 0;
    EXPECT_EQ (lib.getSdkVersion (&version), AAX_SUCCESS);
    EXPECT_NE (version, 0u);
    EXPECT_EQ (lib.getSdkVersion (nullptr), AAX_ERROR_NULL_OBJECT);

    Collection* filled = nullptr;
    EXPECT_EQ (lib.registerPlugin (nullptr, &filled), AAX_ERROR_NULL_OBJECT);
    RecordingCollection collection;
    EXPECT_EQ (lib.registerPlugin (&collection, nullptr), AAX_ERROR_NULL_OBJECT);
    // With no place for the result, the library must refuse before it touches the collection.
    EXPECT_TRUE (collection.calls.empty());

    // Any valid address does here: it only has to be non-null, so that the null after the failed
    // call shows the output was cleared.
    void* factory = &version;
    EXPECT_NE (lib.getClassFactory ("anything", &factory), AAX_SUCCESS);
    EXPECT_EQ (factory, nullptr);
    EXPECT_EQ (lib.getClassFactory ("anything", nullptr), AAX_ERROR_NULL_OBJECT);

    void* component = &version;
    // Unlike the class factory request, this one answers with success although it hands out no
    // component.
    EXPECT_EQ (lib.registerComponent (0, &component), AAX_SUCCESS);
    EXPECT_EQ (component, nullptr);
    EXPECT_EQ (lib.registerComponent (0, nullptr), AAX_ERROR_NULL_OBJECT);

    EXPECT_EQ (lib.canUnloadNow(), AAX_SUCCESS);
}
} // namespace
