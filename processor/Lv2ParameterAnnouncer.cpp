#include "processor/Lv2ParameterAnnouncer.h"

namespace quillmar
{
void announceParametersToLv2Host (juce::AudioProcessor& processor)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;

    // The wrapper listens to the processor for parameter changes and marks each one it hears of;
    // it sends the marked ones with the value they hold when it next runs. No gesture is begun
    // or ended, so a host records no automation touch. The parameters' own listeners (the
    // parameter state, an open editor) hear their present value again and keep it.
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}
} // namespace quillmar
