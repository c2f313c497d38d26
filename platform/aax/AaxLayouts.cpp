/*
 * Holds two ordered tables of channel layouts and derives default plug-in IDs from the second.
 * stemFormats pairs each layout with its format index and drives the configurations offered to the
 * host, while pluginIdLayouts gives a layout its ID character purely by position. The two orders
 * differ, so neither table can replace the other. A layout added to the first also needs an entry
 * in the second, or its ID character falls back to that of the disabled layout.
 */
#include "platform/aax/AaxLayouts.h"

#include "processor/JuceCompat.h"

namespace quillmar::aax
{
namespace
{
using Set = juce::AudioChannelSet;
} // namespace

const std::vector<StemFormat>& stemFormats()
{
    // The index is written out because it doesn't follow the position: "7.0.2" has 20 and comes
    // before "7.1.2" with 13, whose packed value is (13 << 16) | 10 = 851978. The list is built
    // once, on the first call, and the returned reference stays valid afterwards.
    static const std::vector<StemFormat> formats{
        { "Mono", 0, Set::mono() },
        { "Stereo", 1, Set::stereo() },
        { "LCR", 2, Set::createLCR() },
        { "LCRS", 3, Set::createLCRS() },
        { "Quadraphonic", 4, Set::quadraphonic() },
        { "5.0", 5, Set::create5point0() },
        { "5.1", 6, Set::create5point1() },
        { "6.0", 7, Set::create6point0() },
        { "6.1", 8, Set::create6point1() },
        { "7.0 SDDS", 9, Set::create7point0SDDS() },
        { "7.1 SDDS", 10, Set::create7point1SDDS() },
        { "7.0", 11, Set::create7point0() },
        { "7.1", 12, Set::create7point1() },
        { "7.0.2", 20, Set::create7point0point2() },
        { "7.1.2", 13, Set::create7point1point2() },
        { "Ambisonics order 1", 14, Set::ambisonic (1) },
        { "Ambisonics order 2", 18, Set::ambisonic (2) },
        { "Ambisonics order 3", 19, Set::ambisonic (3) },
        { "5.0.2", 21, compat::create5point0point2() },
        { "5.1.2", 22, Set::create5point1point2() },
        { "5.0.4", 23, compat::create5point0point4() },
        { "5.1.4", 24, Set::create5point1point4() },
        { "7.0.4", 25, Set::create7point0point4() },
        { "7.1.4", 26, Set::create7point1point4() },
        { "7.0.6", 35, compat::create7point0point6() },
        { "7.1.6", 36, Set::create7point1point6() },
        { "9.0.4", 27, compat::create9point0point4() },
        { "9.1.4", 28, compat::create9point1point4() },
        { "9.0.6", 29, compat::create9point0point6() },
        { "9.1.6", 30, Set::create9point1point6() },
        { "Ambisonics order 4", 31, Set::ambisonic (4) },
        { "Ambisonics order 5", 32, Set::ambisonic (5) },
        { "Ambisonics order 6", 33, Set::ambisonic (6) },
        { "Ambisonics order 7", 34, Set::ambisonic (7) },
    };
    return formats;
}

// Position is meaning here: inserting, removing or moving an entry changes the ID character of the
// layouts behind it, and with it the IDs a host sees. New layouts belong at the end.
const std::vector<juce::AudioChannelSet>& pluginIdLayouts()
{
    // Unlike the stem-format list, plain 7.0 and 7.1 come before the SDDS layouts here.
    static const std::vector<juce::AudioChannelSet> layouts{
        Set::disabled(),
        Set::mono(),
        Set::stereo(),
        Set::createLCR(),
        Set::createLCRS(),
        Set::quadraphonic(),
        Set::create5point0(),
        Set::create5point1(),
        Set::create6point0(),
        Set::create6point1(),
        Set::create7point0(),
        Set::create7point1(),
        Set::create7point0SDDS(),
        Set::create7point1SDDS(),
        Set::create7point0point2(),
        Set::create7point1point2(),
        Set::ambisonic (1),
        Set::ambisonic (2),
        Set::ambisonic (3),
        compat::create5point0point2(),
        Set::create5point1point2(),
        compat::create5point0point4(),
        Set::create5point1point4(),
        Set::create7point0point4(),
        Set::create7point1point4(),
        compat::create7point0point6(),
        Set::create7point1point6(),
        compat::create9point0point4(),
        compat::create9point1point4(),
        compat::create9point0point6(),
        Set::create9point1point6(),
        Set::ambisonic (4),
        Set::ambisonic (5),
        Set::ambisonic (6),
        Set::ambisonic (7),
    };
    return layouts;
}

std::uint32_t defaultPluginIdForMainBusConfig (const juce::AudioChannelSet& input,
                                               const juce::AudioChannelSet& output,
                                               bool forAudioSuite)
{
    // Offers 62 characters. The 35 layouts use positions 0 to 34, from 'a' for disabled to 'I' for
    // seventh-order ambisonics.
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

    // A layout missing from the list counts as the disabled one; this plug-in never offers one.
    const auto characterFor = [] (const juce::AudioChannelSet& set)
    {
        const auto& layouts = pluginIdLayouts();
        // Sets are compared by their channel types, not by their size, so 7.0 at position 10 gives
        // 'k' while 7.0 SDDS, also seven channels, gives 'm'. A failed search yields the list's
        // size, which the next line turns into 0.
        const auto position = std::find (layouts.begin(), layouts.end(), set) - layouts.begin();
        return alphabet[position < static_cast<std::ptrdiff_t> (layouts.size()) ? position : 0];
    };

    // Mono in and stereo out sit at positions 1 and 2, so the native code is "jcbc", or
    // 0x6a636263. For AudioSuite only the second character changes, giving "jybc", or 0x6a796263,
    // which keeps the two IDs of a configuration distinct.
    return fourCharCode ('j', forAudioSuite ? 'y' : 'c', characterFor (input), characterFor (output));
}
} // namespace quillmar::aax
