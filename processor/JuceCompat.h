#pragma once

// The few places where JUCE 7.0.5 (Debian) and JUCE 8 differ. Nothing else in the project
// looks at JUCE_VERSION.

#include <juce_audio_processors/juce_audio_processors.h>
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

// JUCE 8 rewrites a parameter's stored value only when the new value differs from it by more
// than float precision; JUCE 7.0.5 rewrites it on any difference. So after the host sets the
// attack to exactly 26, JUCE 8 still saves "26.00000190734863" and JUCE 7.0.5 saves "26.0".
// Both read back as the same parameter value.
constexpr bool rewritesNearlyEqualStoredValues = !QUILLMAR_JUCE8;

// JUCE 8 keeps each parameter at its default as it comes back through the normalised form
// (attack: the float just above 26) and stores exactly that in the tree. JUCE 7.0.5 snaps
// the value back onto the 0.1 grid while it builds the tree, so its saved blocks differ.
// Give a JUCE 7 parameter state the same starting values, in the tree and in the atomics
// that processBlock reads, so both builds save the same bytes and gate alike.
inline void useNormalisedDefaults (juce::AudioProcessorValueTreeState& state)
{
#if QUILLMAR_JUCE8
    juce::ignoreUnused (state);
#else
    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto value = ranged->getNormalisableRange().convertFrom0to1 (ranged->getDefaultValue());
        // The atomic first: the tree change below then finds nothing to update.
        if (auto* raw = state.getRawParameterValue (ranged->paramID))
            raw->store (value, std::memory_order_relaxed);
        state.state.getChildWithProperty ("id", ranged->paramID).setProperty ("value", value, nullptr);
    }
#endif
}
} // namespace quillmar::compat

// JUCE 8 lets a processor choose its AAX plug-in IDs; 7.0.5 has no such hook.
#define QUILLMAR_HAS_AAX_CLIENT_EXTENSIONS QUILLMAR_JUCE8

namespace quillmar::compat
{
#if !QUILLMAR_JUCE8
inline juce::AudioChannelSet without (juce::AudioChannelSet set,
                                      std::initializer_list<juce::AudioChannelSet::ChannelType> types)
{
    for (const auto type : types)
        set.removeChannel (type);
    return set;
}
#endif

// Immersive layouts that JUCE 7.0.5 cannot create by name: built there from the nearest
// larger layout it has.
#if QUILLMAR_JUCE8
#define QUILLMAR_IMMERSIVE_LAYOUT(name, juce7Base, ...) \
    inline juce::AudioChannelSet name() { return juce::AudioChannelSet::name(); }
#else
#define QUILLMAR_IMMERSIVE_LAYOUT(name, juce7Base, ...) \
    inline juce::AudioChannelSet name() { return without (juce7Base(), { __VA_ARGS__ }); }
#endif

QUILLMAR_IMMERSIVE_LAYOUT (create5point0point2, juce::AudioChannelSet::create5point1point2, juce::AudioChannelSet::LFE)
QUILLMAR_IMMERSIVE_LAYOUT (create5point0point4, juce::AudioChannelSet::create5point1point4, juce::AudioChannelSet::LFE)
QUILLMAR_IMMERSIVE_LAYOUT (create7point0point6, juce::AudioChannelSet::create7point1point6, juce::AudioChannelSet::LFE)
QUILLMAR_IMMERSIVE_LAYOUT (create9point1point4,
                           juce::AudioChannelSet::create9point1point6,
                           juce::AudioChannelSet::topSideLeft,
                           juce::AudioChannelSet::topSideRight)
QUILLMAR_IMMERSIVE_LAYOUT (create9point0point4, create9point1point4, juce::AudioChannelSet::LFE)
QUILLMAR_IMMERSIVE_LAYOUT (create9point0point6, juce::AudioChannelSet::create9point1point6, juce::AudioChannelSet::LFE)

#undef QUILLMAR_IMMERSIVE_LAYOUT
} // namespace quillmar::compat
