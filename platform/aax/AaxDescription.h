#pragma once

#include "platform/aax/AaxHostInterface.h"

namespace quillmar::aax
{
// Describes the plug-in into the host's collection: one effect with one configuration for each
// stem format that the processor accepts on both main buses. Calls into the collection may throw;
// the entry point catches.
Result describeEffect (Collection& collection);

RegistrationDiagnostics registrationDiagnostics();

// Trace output of the layer.
void setTraceSink (TraceSink sink, void* context);
void trace (const char* text);
} // namespace quillmar::aax
