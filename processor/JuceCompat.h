#pragma once

// The few places where JUCE 7.0.5 (Debian) and JUCE 8 differ. Nothing else in the project
// looks at JUCE_VERSION.

#include <juce_core/juce_core.h>

#define QUILLMAR_JUCE8 (JUCE_VERSION >= 0x80000)
