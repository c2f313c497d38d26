/*
 * Checks a processor's three float parameters from both sides: the numbers they hold and the text
 * a host shows or sends back. A table of expected ids, ranges and texts drives the first three
 * tests, while the typed-text and locale tests carry their own cases. Values pass through JUCE's
 * normalised 0 to 1 form on the way in and out, so the comparisons in plain units allow a small
 * tolerance. Each test builds its own processor, so a value set in one cannot leak into another.
 */
#include "support/TestSupport.h"

namespace
{
// Through the base class, where the framework's text and value operations are public.
juce::RangedAudioParameter& floatParameter (QUILLMARAudioProcessor& p, const char* id)
{
    auto* parameter = p.apvts.getParameter (id);
    // A dynamic_cast of a null pointer gives null, so this one check catches both an unknown id
    // and a parameter of another type before the dereference below.
    if (dynamic_cast<juce::AudioParameterFloat*> (parameter) == nullptr)
        throw std::runtime_error (std::string ("no float parameter ") + id);
    return *parameter;
}

// getValue() is normalised, so it is mapped back through the parameter's range: 0.5 on a range of
// -80 to -10 gives -45.
float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, defaultValue;
    const char* defaultText;
    const char* startText;
    const char* endText;
};

// Row order matters: the first test matches row n to the processor's parameter n. The three texts
// belong to the default, to normalised 0 and to normalised 1.
const ParameterRow parameterRows[] = {
    { "threshold", "Threshold", -80.0f, -10.0f, -68.0f, "-68.0 dB", "-80.0 dB", "-10.0 dB" },
    { "attack", "Attack", 0.1f, 50.0f, 26.0f, "26.0 ms", "0.1 ms", "50.0 ms" },
    { "release", "Release", 5.0f, 500.0f, 200.0f, "200.0 ms", "5.0 ms", "500.0 ms" },
};
} // namespace

using ParameterLayout = JuceTest;

TEST_F (ParameterLayout, ThreeParametersInOrderWithTheirRangesAndDefaults)
{
    QUILLMARAudioProcessor p;
    const auto& parameters = p.getParameters();
    // Fatal on a mismatch, because the loop below indexes the list with a fixed bound of three.
    ASSERT_EQ (parameters.size(), 3);
    EXPECT_EQ (p.apvts.state.getType().toString(), "QuillmarParameters");

    for (int index = 0; index < 3; ++index)
    {
        const auto& row = parameterRows[index];
        SCOPED_TRACE (row.id);

        // Also fatal: an AudioParameterFloat is a RangedAudioParameter, so once this holds the
        // next cast cannot give null.
        ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameters[index]), nullptr);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        EXPECT_EQ (parameter, p.apvts.getParameter (row.id));
        EXPECT_EQ (parameter->getParameterIndex(), index);

        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_EQ (parameter->getName (100), row.name);
        // The unit is already part of the value text, so a host that appends the label would show
        // a non-empty one twice.
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (parameter->isAutomatable());

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, 0.1f);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // For threshold the probe is -80 + 0.25 * 70 = -62.5, which must map to 0.25; a skewed
        // range would give another number.
        EXPECT_EQ (range.convertTo0to1 (row.start + 0.25f * (row.end - row.start)), 0.25f); // linear

        // JUCE 8 keeps the default as it comes back through the normalised form (26.000002).
        EXPECT_NEAR (range.convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue, 1.0e-4f);
        EXPECT_NEAR (plainValue (*parameter), row.defaultValue, 1.0e-4f);
        // The raw value is in plain units, not normalised, so it is compared with the same
        // default.
        EXPECT_NEAR (p.apvts.getRawParameterValue (row.id)->load(), row.defaultValue, 1.0e-4f);
        EXPECT_EQ (parameter->getCurrentValueAsText(), row.defaultText);
    }
}

TEST_F (ParameterLayout, TextsHaveOneDecimalAndTheUnitWhateverTheLengthAsked)
{
    QUILLMARAudioProcessor p;
    for (const auto& row : parameterRows)
    {
        SCOPED_TRACE (row.id);
        auto& parameter = floatParameter (p, row.id);
        // 0 and 4 are shorter than any default text in the table, 8 just fits "-68.0 dB", and 1024
        // leaves ample room; a formatter that cut its text to the limit would fail.
        for (const int maximumLength : { 0, 4, 8, 1024 })
        {
            EXPECT_EQ (parameter.getText (parameter.getDefaultValue(), maximumLength), row.defaultText);
            EXPECT_EQ (parameter.getText (0.0f, maximumLength), row.startText);
            EXPECT_EQ (parameter.getText (1.0f, maximumLength), row.endText);
        }
    }

    // The functions themselves, on values between the steps: the nearest tenth.
    EXPECT_EQ (QUILLMARAudioProcessor::thresholdStringFromValue (-40.04f, 2), "-40.0 dB");
    EXPECT_EQ (QUILLMARAudioProcessor::attackStringFromValue (12.36f, 2), "12.4 ms");
    // Rounding has to carry into the whole part here: 499.96 becomes 500.0.
    EXPECT_EQ (QUILLMARAudioProcessor::releaseStringFromValue (499.96f, 2), "500.0 ms");
}

// Every legal step of every parameter: at most 8 characters, the right suffix, and the text reads
// back to the same value (a host that shows the text and lets the user retype it lands on the step).
TEST_F (ParameterLayout, EveryStepsTextIsShortAndReadsBackToTheSameStep)
{
    QUILLMARAudioProcessor p;
    for (const auto& row : parameterRows)
    {
        SCOPED_TRACE (row.id);
        auto& parameter = floatParameter (p, row.id);
        const juce::String suffix = juce::String (row.id) == "threshold" ? " dB" : " ms";
        // Rounded because the float quotient may fall just beside a whole number. Threshold gives
        // 70 / 0.1 = 700 steps, hence 701 values with both ends included.
        const int steps = juce::roundToInt ((row.end - row.start) / 0.1f);
        int failures = 0;

        // Stops after five failures per parameter, so a broken formatter does not flood the log
        // with thousands of lines.
        for (int k = 0; k <= steps && failures < 5; ++k)
        {
            // Snapping removes the float error of k * 0.1f, so the value is one the parameter can
            // really take.
            const float value = parameter.getNormalisableRange().snapToLegalValue (row.start + (float) k * 0.1f);
            const auto text = parameter.getText (parameter.convertTo0to1 (value), 0);
            const float readBack = parameter.convertFrom0to1 (parameter.getValueForText (text));
            // Both suffixes are three characters long, so dropping three leaves the bare number. A
            // number without a point yields an empty fraction and fails the length test. The
            // tolerance is a hundredth of a step: wide enough for the trip through 0 to 1, too
            // narrow to accept a neighbouring step.
            const bool good = text.length() <= 8 && text.endsWith (suffix) &&
                              text.dropLastCharacters (3).containsOnly ("-0123456789.") &&
                              text.dropLastCharacters (3).fromFirstOccurrenceOf (".", false, false).length() == 1 &&
                              std::abs (readBack - value) < 1.0e-3f;
            if (!good)
            {
                ++failures;
                ADD_FAILURE() << "step " << k << " value " << value << " text '" << text << "' reads back as "
                              << readBack;
            }
        }
    }
}

TEST_F (ParameterLayout, TypedTextIsReadByItsLeadingNumberThenLimitedAndSnapped)
{
    struct Row
    {
        const char* id;
        const char* text;
        float expected;
    };
    // Steps count from the start of the range: attack 12.36 lies 122.6 steps above 0.1, so it
    // snaps to step 123, which is 12.4. Out-of-range numbers land on the nearer end, and "fast",
    // with no number at all, ends at the release minimum.
    const Row rows[] = {
        { "threshold", "-40 dB", -40.0f }, { "threshold", "-40", -40.0f },     { "threshold", "-40.04", -40.0f },
        { "threshold", "-95", -80.0f },    { "threshold", "0 dB", -10.0f },    { "threshold", " -22.5dB", -22.5f },
        { "attack", "12.34", 12.3f },      { "attack", "12.36 ms", 12.4f },    { "attack", "0", 0.1f },
        { "attack", "0.14", 0.1f },        { "attack", "0.16", 0.2f },         { "attack", "99", 50.0f },
        { "release", "600", 500.0f },      { "release", "250.07 ms", 250.1f }, { "release", "1", 5.0f },
        { "release", "fast", 5.0f },
    };

    QUILLMARAudioProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " <- '" + row.text + "'");
        auto& parameter = floatParameter (p, row.id);
        // getValueForText() returns the normalised form that setValueNotifyingHost() takes, so no
        // conversion belongs between them.
        parameter.setValueNotifyingHost (parameter.getValueForText (row.text));
        EXPECT_NEAR (plainValue (parameter), row.expected, 1.0e-4f);
        EXPECT_NEAR (p.apvts.getRawParameterValue (row.id)->load(), row.expected, 1.0e-4f);
    }
}


TEST_F (ParameterLayout, TextsUseAPointUnderACommaLocale)
{
    CommaLocale comma;
    if (!comma.active)
        GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/setup-debian.sh generates de_DE.UTF-8)";

    // Proves that C formatting really writes a comma now; otherwise the expectations below could
    // pass without testing anything.
    char printed[32];
    std::snprintf (printed, sizeof (printed), "%.1f", 26.0);
    ASSERT_STREQ (printed, "26,0") << "the comma locale is not in effect";

    // Built after the locale is in effect, so construction runs under it too.
    QUILLMARAudioProcessor p;
    EXPECT_EQ (floatParameter (p, "attack").getCurrentValueAsText(), "26.0 ms");
    EXPECT_EQ (floatParameter (p, "threshold").getCurrentValueAsText(), "-68.0 dB");
    EXPECT_EQ (floatParameter (p, "release").getText (1.0f, 4), "500.0 ms");
    EXPECT_EQ (QUILLMARAudioProcessor::attackStringFromValue (0.1f, 0), "0.1 ms");

    // The reading direction: a parser that expected a comma would stop at the point and give 12.0,
    // far outside the tolerance.
    auto& attack = floatParameter (p, "attack");
    attack.setValueNotifyingHost (attack.getValueForText ("12.3 ms"));
    EXPECT_NEAR (plainValue (attack), 12.3f, 1.0e-4f);
}
