/*
 * Checks a processor straight after construction: open gate, a rate of 44100, no signal flagged
 * yet.
 */
#include "support/TestSupport.h"

using ProcessorSmoke = JuceTest;

TEST_F (ProcessorSmoke, NewProcessorIsInResetState)
{
    QUILLMARAudioProcessor p;
    EXPECT_EQ (p.getName(), "QUILLMAR");
    EXPECT_TRUE (QuillmarTestAccess::gateOpen (p));
    EXPECT_EQ (QuillmarTestAccess::currentSampleRate (p), 44100.0);
    EXPECT_FALSE (p.signalPresent.load());
}
