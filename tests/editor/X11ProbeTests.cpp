// JUCE's X11 code asks gsettings for the desktop's theme when the desktop is first made, and
// gives up on it after 200 ms. A probe that takes longer (as on a busy machine) must be ended and
// reaped, not left behind in the host as a running child and then a zombie.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** This process's children, each as "pid:state:name". */
juce::StringArray childProcesses()
{
    juce::StringArray children;
    const auto self = juce::String (::getpid());

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        if (fields.size() > 2 && fields[1] == self)
            children.add (entry.getFile().getFileName() + ":" + fields[0] + ":" + name);
    }

    return children;
}

/** Sets an environment variable for the scope, then puts back what was there. */
class ScopedVariable
{
public:
    ScopedVariable (const char* nameToUse, const juce::String& value) : name (nameToUse)
    {
        if (const auto* old = std::getenv (name))
            previous = old;

        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedVariable()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST (X11Probes, ADesktopSettingsProbeThatOutlivesItsWaitIsEndedAndReaped)
{
    if (! juce::File ("/usr/bin/gsettings").existsAsFile())
        GTEST_SKIP() << "no gsettings here, so JUCE runs no probe";

    // gsettings opens the compiled schemas first; as a FIFO with no writer, that open never
    // returns, so the probe outlasts any wait.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    ASSERT_EQ (::mkfifo (folder.getFile().getChildFile ("gschemas.compiled").getFullPathName().toRawUTF8(), 0600), 0);
    const ScopedVariable schemas ("GSETTINGS_SCHEMA_DIR", folder.getFile().getFullPathName());
    // No X server: the theme is not read from XSETTINGS, so JUCE falls back to the probe.
    const ScopedVariable display ("DISPLAY", ":65000");

    ASSERT_TRUE (childProcesses().isEmpty()) << childProcesses().joinIntoString (" ");
    juce::Desktop::getInstance();

    juce::StringArray left;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    do
    {
        left = childProcesses();
        if (left.isEmpty())
            break;
        juce::Thread::sleep (20);
    }
    while (juce::Time::getMillisecondCounter() < deadline);

    EXPECT_TRUE (left.isEmpty()) << "left behind: " << left.joinIntoString (" ");

    // Whatever was left is ended here, so that the run itself stays clean.
    for (const auto& child : left)
    {
        const auto pid = child.upToFirstOccurrenceOf (":", false, false).getIntValue();
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}
