#pragma once

#include "processor/Gate.h"

// The gate in its plainest per-sample form, kept as the oracle that quillmar::Gate must match bit
// for bit: one square root, logarithm and power per sample, the decisions on levels. It shares
// only the constants and the state record with the shipping gate, so a test can run both side by
// side on the same input and compare everything.
struct ReferenceGate
{
    quillmar::Gate::State state;
    float gainReductionDb[quillmar::Gate::kMaxPublishedChannels]{};
    bool signalPresent = false;

    // Takes the sample rate and resets, as quillmar::Gate::prepare.
    void prepare (double sampleRate);

    // Gates the channels in place, as quillmar::Gate::process.
    void process (float* const* channels, int numChannels, int numSamples, quillmar::Gate::Parameters parameters);
};
