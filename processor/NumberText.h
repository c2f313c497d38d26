#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <functional>

// Numbers as text with a point, whatever locale the host has set. juce::String (double, places)
// formats through an ostream that takes the global C++ locale, so under a decimal comma it writes
// "26,0": value texts would show it and a saved state would read back as 26.
namespace quillmar::numberText
{
// Fixed notation with the given number of decimals, rounded to nearest.
inline juce::String fixed (double value, int decimals)
{
    char digits[64];
    const auto result =
        std::to_chars (std::begin (digits), std::end (digits), value, std::chars_format::fixed, decimals);
    return juce::String (digits, (size_t) (result.ptr - digits));
}

// Exactly one decimal: the text of a parameter value or a control.
inline juce::String oneDecimal (float value) { return fixed ((double) value, 1); }

// The text that JUCE gives a double property in the XML of a value tree, as it writes it under
// the classic locale, for magnitudes from 1e-5 to 1e6 (every parameter value). Outside that range
// JUCE's own scientific form is kept: false is returned.
inline bool asJuceWritesIt (double value, juce::String& text)
{
    const auto magnitude = std::abs (value);
    if (!(magnitude > 1.0e-5 && magnitude < 1.0e6))
        return false;

    if (std::equal_to<double>() ((double) (int) value, value)) // a whole number
    {
        text = fixed (value, 1);
        return true;
    }

    const int decimals = magnitude < 1.0e-4   ? 20
                         : magnitude < 1.0e-3 ? 19
                         : magnitude < 1.0e-2 ? 18
                         : magnitude < 1.0e-1 ? 17
                         : magnitude < 1.0    ? 16
                         : magnitude < 1.0e1  ? 15
                         : magnitude < 1.0e2  ? 14
                         : magnitude < 1.0e3  ? 13
                         : magnitude < 1.0e4  ? 12
                         : magnitude < 1.0e5  ? 11
                                              : 10;

    // Trailing zeros go, one digit after the point stays.
    auto digits = fixed (value, decimals);
    const auto point = digits.indexOfChar ('.');
    int end = digits.length();
    while (end > point + 2 && digits[end - 1] == '0')
        --end;
    text = digits.substring (0, end);
    return true;
}
} // namespace quillmar::numberText
