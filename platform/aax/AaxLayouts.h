#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace quillmar::aax
{
// One entry of the format's stem-format list: the layout the wrapper tries on each main bus.
struct StemFormat
{
    const char* name;
    std::uint32_t formatIndex;
    juce::AudioChannelSet channels;

    // Index in the upper 16 bits, channel count in the lower 16.
    std::uint32_t value() const { return (formatIndex << 16) | static_cast<std::uint32_t> (channels.size()); }
};

// Every stem format, in the order the wrapper offers them to the host.
const std::vector<StemFormat>& stemFormats();

// The layouts that the default plug-in ID scheme numbers, the disabled layout first.
const std::vector<juce::AudioChannelSet>& pluginIdLayouts();

// A four-character code as one 32-bit value, first character in the most significant byte.
constexpr std::uint32_t fourCharCode (char a, char b, char c, char d)
{
    return (static_cast<std::uint32_t> (static_cast<unsigned char> (a)) << 24) |
           (static_cast<std::uint32_t> (static_cast<unsigned char> (b)) << 16) |
           (static_cast<std::uint32_t> (static_cast<unsigned char> (c)) << 8) |
           static_cast<std::uint32_t> (static_cast<unsigned char> (d));
}

// The framework's default plug-in ID for a main-bus configuration: "jc" (native) or "jy"
// (AudioSuite) followed by one character for the input layout and one for the output.
std::uint32_t defaultPluginIdForMainBusConfig (const juce::AudioChannelSet& input,
                                               const juce::AudioChannelSet& output,
                                               bool forAudioSuite);
} // namespace quillmar::aax
