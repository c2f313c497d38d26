#pragma once

// The test signal that the hosted bundles and the processor used directly both gate.

#include <cmath>

namespace quillmar::hosting
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 400; // about 2.3 s: opening, hold, closing and reopening
constexpr int numChannels = 2;

// Normalised values set on the three parameters before the first block (threshold, attack, release).
constexpr float parameterValues[3] = { 0.5f, 0.25f, 0.125f };

// Loud tone bursts over a quiet bed that sits below the threshold, differing between channels.
inline float inputSample (int channel, int n)
{
    const double t = n / sampleRate;
    const bool burst = (n / 22050) % 2 == 0;
    const double tone = std::sin (2.0 * 3.14159265358979 * (220.0 + 110.0 * channel) * t);
    const double bed = 0.0004 * std::sin (2.0 * 3.14159265358979 * 1370.0 * t + channel);
    return static_cast<float> ((burst ? 0.4 * tone : 0.0) + bed);
}
} // namespace quillmar::hosting
