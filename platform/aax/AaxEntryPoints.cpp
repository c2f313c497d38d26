// The library's exported entry points, as a host finds them after loading it.

#include "platform/aax/AaxDescription.h"

#include <atomic>
#include <exception>
#include <string>

using namespace quillmar::aax;

namespace
{
// Registrations running right now; the library must stay loaded while any is.
std::atomic<int> registrationsRunning{ 0 };

// The library's own view of the host's collection. Every call goes straight through; it only
// remembers that the host gave it something to fill.
class CollectionWrapper final : public Collection
{
public:
    explicit CollectionWrapper (Collection& hostCollection) : host (hostCollection) {}

    EffectDescriptor* newDescriptor() override { return host.newDescriptor(); }
    Result addEffect (const char* effectId, EffectDescriptor* descriptor) override
    {
        return host.addEffect (effectId, descriptor);
    }
    Result setManufacturerName (const char* name) override { return host.setManufacturerName (name); }
    Result addPackageName (const char* name) override { return host.addPackageName (name); }
    Result setPackageVersion (std::uint32_t version) override { return host.setPackageVersion (version); }

    Collection& hostCollection() const { return host; }

private:
    Collection& host;
};
} // namespace

#define QUILLMAR_AAX_EXPORT extern "C" __attribute__ ((visibility ("default")))

QUILLMAR_AAX_EXPORT Result ACFStartup() { return AAX_SUCCESS; }

QUILLMAR_AAX_EXPORT Result ACFShutdown() { return AAX_SUCCESS; }

QUILLMAR_AAX_EXPORT Result ACFRegisterPlugin (Collection* hostCollection, Collection** filledCollection)
{
    if (filledCollection != nullptr)
        *filledCollection = nullptr;

    if (hostCollection == nullptr || filledCollection == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    struct Running
    {
        Running() { ++registrationsRunning; }
        ~Running() { --registrationsRunning; }
    } running;

    Result result = AAX_ERROR_UNKNOWN_EXCEPTION;
    CollectionWrapper collection (*hostCollection);

    try
    {
        result = describeEffect (collection);
    }
    catch (const std::exception& e)
    {
        trace (("AAXRegisterPlugin exception caught: " + std::string (e.what())).c_str());
        return AAX_ERROR_UNKNOWN_EXCEPTION;
    }
    catch (...)
    {
        trace ("AAXRegisterPlugin exception caught: unknown");
        return AAX_ERROR_UNKNOWN_EXCEPTION;
    }

    if (result == AAX_SUCCESS)
        *filledCollection = &collection.hostCollection();

    return result;
}

// The plug-in has no components beyond its one effect.
QUILLMAR_AAX_EXPORT Result ACFRegisterComponent (std::int32_t, void** componentDefinition)
{
    if (componentDefinition == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *componentDefinition = nullptr;
    return AAX_SUCCESS;
}

// No class can be made through a factory here: instances come only from the registration.
QUILLMAR_AAX_EXPORT Result ACFGetClassFactory (const char*, void** factory)
{
    if (factory == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *factory = nullptr;
    return AAX_ERROR_NO_SUCH_CLASS;
}

QUILLMAR_AAX_EXPORT Result ACFGetSDKVersion (std::uint64_t* version)
{
    if (version == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *version = standInSdkVersion;
    return AAX_SUCCESS;
}

QUILLMAR_AAX_EXPORT Result ACFCanUnloadNow() { return registrationsRunning.load() == 0 ? AAX_SUCCESS : AAX_ERROR_BUSY; }

// Not part of the format: lets a host or test see the layer's traces and registration counts.
QUILLMAR_AAX_EXPORT void QuillmarAaxSetTraceSink (TraceSink sink, void* context) { setTraceSink (sink, context); }

QUILLMAR_AAX_EXPORT void QuillmarAaxGetDiagnostics (RegistrationDiagnostics* out)
{
    if (out != nullptr)
        *out = registrationDiagnostics();
}
