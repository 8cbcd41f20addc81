/*
 * Runs every Google Test in the binary inside one global environment that, when the juce_events
 * module is compiled in, creates a JUCE GUI initialiser before the first test and destroys it
 * after the last.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#if JUCE_MODULE_AVAILABLE_juce_events
 #include <juce_events/juce_events.h>
#endif

namespace
{
// JUCE's singletons and leak detectors want the library initialised around the whole run.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
       #if JUCE_MODULE_AVAILABLE_juce_events
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
       #endif
    }

    void TearDown() override
    {
       #if JUCE_MODULE_AVAILABLE_juce_events
        init.reset();
       #endif
    }

private:
   #if JUCE_MODULE_AVAILABLE_juce_events
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
   #endif
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
