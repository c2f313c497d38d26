#pragma once

// The few places where JUCE 7.0.5 (Debian) and JUCE 8 differ. Nothing else in the project
// looks at JUCE_VERSION.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#define QUILLMAR_JUCE8 (JUCE_VERSION >= 0x80000)

namespace quillmar::compat
{
// A plain font of the given height (JUCE 8 deprecates Font (float) in favour of FontOptions).
inline juce::Font plainFont (float height)
{
#if QUILLMAR_JUCE8
    return juce::Font (juce::FontOptions (height));
#else
    return juce::Font (height);
#endif
}

// Width of a single line of text in the given font.
inline float stringWidth (const juce::Font& font, const juce::String& text)
{
#if QUILLMAR_JUCE8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace quillmar::compat
