#pragma once

// The host side of the AAX registration, as this library sees it. The real SDK is not
// available here; this small layer stands in for the part of it that the registration
// talks to. The host owns every object it hands out; the library only calls into them.

#include <cstdint>

namespace quillmar::aax
{
using Result = std::int32_t;

// Result codes. Only success and the null-object error are fixed by the format; the other
// values are this layer's own.
enum : Result
{
    AAX_SUCCESS = 0,
    AAX_ERROR_NULL_OBJECT = -30001,
    AAX_ERROR_UNKNOWN_EXCEPTION = -30002,
    AAX_ERROR_NO_SUCH_CLASS = -30003,
    AAX_ERROR_BUSY = -30004
};

// Property identifiers, with the values of the format's property enumeration.
enum class PropertyId : std::int32_t
{
    manufacturerId = 11,
    productId = 12,
    nativePluginId = 13,
    audioSuitePluginId = 14,
    inputStemFormat = 51,
    outputStemFormat = 52,
    canBypass = 60,
    usesClientGui = 151,
    supportsMultiMono = 304,
    observesTransportState = 309
};

// Plug-in category flags. The build settings name the category by this identifier.
constexpr std::uint32_t AAX_ePlugInCategory_Dynamics = 2;

// The fields of the algorithm context that a configuration declares.
enum class ContextField : std::int32_t
{
    audioInputs,
    audioOutputs,
    bufferLength,
    bypass,
    instance,
    preparedFlag,
    meterTaps,
    sideChainBuffer,
    midiInput,
    midiOutput,
    auxOutputs
};

enum class MidiNodeKind : std::int32_t
{
    localInput,
    localOutput
};

enum class ResourceKind : std::int32_t
{
    pageTableFile,
    pageTableSearchPath
};

enum class CreationCallbackKind : std::int32_t
{
    guiObject,
    parametersObject
};

using CreationCallback = void* (*) ();
using NativeProcessCallback = void (*) (void* const* instances, std::int32_t numInstances);

class PropertyMap
{
public:
    virtual ~PropertyMap() = default;
    virtual Result addProperty (PropertyId id, std::int32_t value) = 0;
};

class ComponentDescriptor
{
public:
    virtual ~ComponentDescriptor() = default;

    virtual Result addAudioInput (ContextField field) = 0;
    virtual Result addAudioOutput (ContextField field) = 0;
    virtual Result addBufferLength (ContextField field) = 0;
    virtual Result addSideChainInput (ContextField field) = 0;
    virtual Result addDataInPort (ContextField field, std::uint32_t sizeInBytes) = 0;
    virtual Result addPrivateData (ContextField field, std::uint32_t sizeInBytes) = 0;
    virtual Result addMeterTaps (ContextField field, const std::uint32_t* meterIds, std::uint32_t numMeters) = 0;
    virtual Result addMidiNode (ContextField field, MidiNodeKind kind, const char* name, std::uint32_t channelMask) = 0;
    virtual Result addAuxOutputStem (ContextField field, std::uint32_t stemFormat, const char* name) = 0;

    // A new, empty property map, owned by the host.
    virtual PropertyMap* newPropertyMap() = 0;
    virtual Result addNativeProcessCallback (NativeProcessCallback callback, const PropertyMap* properties) = 0;
};

class EffectDescriptor
{
public:
    virtual ~EffectDescriptor() = default;

    // A new, empty component descriptor, owned by the host; null when it cannot give one.
    virtual ComponentDescriptor* newComponentDescriptor() = 0;
    virtual Result addComponent (ComponentDescriptor* component) = 0;

    virtual Result addName (const char* name) = 0;
    virtual Result addCategory (std::uint32_t categoryFlags) = 0;
    virtual Result addMeter (std::uint32_t meterId, const char* name, std::int32_t meterKind) = 0;
    virtual Result addResourceInfo (ResourceKind kind, const char* value) = 0;
    virtual Result addCreationCallback (CreationCallbackKind kind, CreationCallback callback) = 0;
};

class Collection
{
public:
    virtual ~Collection() = default;

    // A new, empty effect descriptor, owned by the host; null when it cannot give one.
    virtual EffectDescriptor* newDescriptor() = 0;
    virtual Result addEffect (const char* effectId, EffectDescriptor* descriptor) = 0;
    virtual Result setManufacturerName (const char* name) = 0;
    virtual Result addPackageName (const char* name) = 0;
    virtual Result setPackageVersion (std::uint32_t version) = 0;
};

// Where the library's trace texts go: a host or test installs a sink; without one they go to stderr.
using TraceSink = void (*) (void* context, const char* text);

// Counts kept by the library about the temporary processors that descriptions create.
struct RegistrationDiagnostics
{
    std::int32_t processorsCreated;
    std::int32_t processorsDeleted;
    std::int32_t lastProcessorWasMadeForAax; // 1 when the processor knew, while constructed, that AAX made it
};

constexpr std::uint64_t standInSdkVersion = 0x0002000100000000ull;

} // namespace quillmar::aax

// The library's exported entry points. Function pointer types, for a host that looks them up.
extern "C"
{
    using ACFStartupFn = quillmar::aax::Result (*)();
    using ACFShutdownFn = quillmar::aax::Result (*)();
    using ACFRegisterPluginFn = quillmar::aax::Result (*) (quillmar::aax::Collection* hostCollection,
                                                           quillmar::aax::Collection** filledCollection);
    using ACFRegisterComponentFn = quillmar::aax::Result (*) (std::int32_t index, void** componentDefinition);
    using ACFGetClassFactoryFn = quillmar::aax::Result (*) (const char* classId, void** factory);
    using ACFGetSDKVersionFn = quillmar::aax::Result (*) (std::uint64_t* version);
    using ACFCanUnloadNowFn = quillmar::aax::Result (*)();

    using QuillmarAaxSetTraceSinkFn = void (*) (quillmar::aax::TraceSink sink, void* context);
    using QuillmarAaxGetDiagnosticsFn = void (*) (quillmar::aax::RegistrationDiagnostics* out);
}
