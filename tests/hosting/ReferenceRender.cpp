// Writes the processor's output for the hosting tests' signal, as raw 32-bit floats
// (channel after channel for each block), to the file named on the command line.

#include "tests/hosting/ReferenceSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <memory>

// Exits with 2 for a wrong argument count, 1 when the file can't be written and 0 on success.
int main (int argc, char** argv)
{
    using namespace quillmar::hosting;
    if (argc != 2)
        return 2;

    // Declared before the processor, so it is destroyed after it and the message machinery
    // outlives the parameters that need it.
    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    const auto& parameters = processor->getParameters();
    for (int i = 0; i < 3; ++i)
        parameters[i]->setValueNotifyingHost (parameterValues[i]);

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::MemoryOutputStream out;
    for (int block = 0; block < numBlocks; ++block)
    {
        // Refilled for each block because processBlock overwrites the buffer in place. The index
        // runs on across blocks: block 2, sample 5 asks for n = 517.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, inputSample (c, block * blockSize + i));

        processor->processBlock (buffer, midi);

        // 400 blocks of 2 x 256 floats make 819200 bytes.
        for (int c = 0; c < numChannels; ++c)
            out.write (buffer.getReadPointer (c), sizeof (float) * static_cast<size_t> (blockSize));
    }
    processor->releaseResources();

    return juce::File (juce::String (argv[1])).replaceWithData (out.getData(), out.getDataSize()) ? 0 : 1;
}
