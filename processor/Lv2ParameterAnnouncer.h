#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillmar
{
// JUCE's LV2 wrapper sends the host a parameter's value only when the parameter changes, and
// does not answer a host that asks for the current values: without help an LV2 host shows every
// parameter as 0 after inserting the plug-in and after reopening a project. These tell the
// wrapper that every parameter holds its current value; the wrapper's next run() then sends them
// all to the host. Call them on the thread that creates the instance or restores its state,
// never on the audio thread. Outside the LV2 wrapper they do nothing: other formats' hosts read
// the values themselves.
void announceParametersToLv2Host (juce::AudioProcessor& processor);

// Announces when it leaves its scope, so every way out of a state restore reports the values
// that the restore left.
class Lv2ParameterAnnouncementOnExit
{
public:
    explicit Lv2ParameterAnnouncementOnExit (juce::AudioProcessor& p) : processor (p) {}
    ~Lv2ParameterAnnouncementOnExit() { announceParametersToLv2Host (processor); }

    Lv2ParameterAnnouncementOnExit (const Lv2ParameterAnnouncementOnExit&) = delete;
    Lv2ParameterAnnouncementOnExit& operator= (const Lv2ParameterAnnouncementOnExit&) = delete;

private:
    juce::AudioProcessor& processor;
};
} // namespace quillmar
