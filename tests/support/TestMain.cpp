#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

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
    // Processors create their preset folder under the user's home; a test run never
    // touches the real one. Tests that need a particular home set their own.
    const auto home = juce::File::createTempFile ("tessavine-test-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    const auto result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
