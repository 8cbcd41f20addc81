#include "EditorWindow.h"
#include "RealTimePlayer.h"
#include "Report.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>

namespace juce
{
// The step of JUCE's own dispatch loop; the host runs it itself between checks.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tessavine::host
{
namespace
{
// Deadlines for what the page and the view process do, made for a busy machine: each wait
// ends as soon as what it waits for has happened.
constexpr int loadTimeoutMs = 60000;
constexpr int pageStepTimeoutMs = 60000;
// The probe's test posts reach 65 MiB, which WebKit copies between its processes.
constexpr int postsTimeoutMs = 300000;

void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        juce::dispatchNextMessageOnSystemQueue (false);   // waits for the next message
}

/** The web-view layer's diagnostics lines ("<ms> <text>"), read as they grow. The plug-in
    writes them once the host has named the file through the plug-in's own entry for test hosts.
*/
class DiagnosticsLog
{
public:
    /** Keeps the lines in the given file, or in a temporary one when none is given. */
    explicit DiagnosticsLog (const juce::File& given)
        : file (given != juce::File() ? given : juce::File::createTempFile (".diagnostics")),
          keep (given != juce::File())
    {
        file.deleteFile();
    }

    ~DiagnosticsLog()
    {
        if (! keep)
            file.deleteFile();
    }

    /** Turns the diagnostics on in the loaded plug-in of the bundle, with the sizes of the
        probe's test posts; false if it has no entry for them.
    */
    bool enableIn (const juce::File& bundle, const juce::String& posts) const
    {
        for (const auto& binary : bundle.getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so"))
        {
            // The module is loaded already; this only finds it.
            if (auto* module = ::dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD))
            {
                using Entry = void (*) (const char*);
                const auto entry = reinterpret_cast<Entry> (::dlsym (module, "tessavineSetEditorDiagnosticsFile"));

                const auto postsEntry = reinterpret_cast<Entry> (::dlsym (module, "tessavineSetEditorDiagnosticsPosts"));

                if (entry != nullptr)
                    entry (file.getFullPathName().toRawUTF8());

                if (postsEntry != nullptr)
                    postsEntry (posts.toRawUTF8());

                ::dlclose (module);

                if (entry != nullptr)
                    return true;
            }
        }

        return false;
    }

    /** Lines written since mark(). */
    juce::StringArray linesSinceMark() const
    {
        refresh();
        juce::StringArray lines;
        lines.addLines (content.substring (markedSize));
        lines.removeEmptyStrings();
        return lines;
    }

    void mark()
    {
        refresh();
        markedSize = content.length();
    }

    /** The text of the first line since mark() that starts with prefix (or with orPrefix),
        waiting for it. */
    std::optional<juce::String> waitFor (const juce::String& prefix, int timeoutMs, const juce::String& orPrefix = {}) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            for (auto& line : linesSinceMark())
            {
                const auto text = line.fromFirstOccurrenceOf (" ", false, false);
                if (text.startsWith (prefix) || (orPrefix.isNotEmpty() && text.startsWith (orPrefix)))
                    return text;
            }

            if (juce::Time::getMillisecondCounter() > end)
                return std::nullopt;

            pump (5);
        }
    }

    /** Waits until at least `wanted` lines since mark() start with prefix; false on timeout. */
    bool waitForCount (const juce::String& prefix, int wanted, int timeoutMs) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (count (prefix) < wanted)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            pump (5);
        }

        return true;
    }

    /** How many lines since mark() start with prefix. */
    int count (const juce::String& prefix) const
    {
        int n = 0;
        for (auto& line : linesSinceMark())
            if (line.fromFirstOccurrenceOf (" ", false, false).startsWith (prefix))
                ++n;
        return n;
    }

private:
    // Reads only what was appended since the last look.
    void refresh() const
    {
        juce::FileInputStream in (file);

        if (! in.openedOk() || in.getTotalLength() <= readBytes)
            return;

        in.setPosition (readBytes);
        juce::MemoryBlock block;
        in.readIntoMemoryBlock (block);
        readBytes += (juce::int64) block.getSize();
        content += block.toString();
    }

    juce::File file;
    bool keep = false;
    mutable juce::String content;
    mutable juce::int64 readBytes = 0;
    int markedSize = 0;
};

class EditorWindowFrame : public juce::DocumentWindow
{
public:
    explicit EditorWindowFrame (juce::AudioProcessorEditor& editor)
        : DocumentWindow ("Tessavine", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (20, 20);
        setVisible (true);
    }

    void closeButtonPressed() override {}
};

/** Whether a picture shows a page rather than an empty window: more than a few colours. */
bool showsPage (const juce::File& picture)
{
    const auto image = juce::ImageFileFormat::loadFrom (picture);
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight() && colours.size() <= 10; y += 2)
        for (int x = 0; x < image.getWidth() && colours.size() <= 10; x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());

    return colours.size() > 10;
}

/** Runs a program to its end (a minute at most) while the message loop goes on, so that the
    plug-in's editor keeps sending its events meanwhile; true if it ended with 0. */
bool runWhilePumping (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, 0))
        return false;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) pageStepTimeoutMs;

    while (process.isRunning())
    {
        if (juce::Time::getMillisecondCounter() > end)
        {
            process.kill();
            process.waitForProcessToFinish (-1);
            return false;
        }

        pump (10);
    }

    return process.getExitCode() == 0;
}

/** Takes a picture of a window with ImageMagick's import, again until it shows the page (the
    view paints a moment after the page has loaded) or the deadline passes. */
bool takeScreenshot (juce::ComponentPeer& peer, const juce::File& file)
{
    const auto id = juce::String::toHexString ((juce::pointer_sized_int) peer.getNativeHandle());
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) pageStepTimeoutMs;

    for (;;)
    {
        const auto ok = runWhilePumping ({ "import", "-window", "0x" + id, file.getFullPathName() });

        if (! ok || showsPage (file) || juce::Time::getMillisecondCounter() > end)
            return ok;

        pump (100);
    }
}

/** Gesture starts and ends the host sees on any parameter. */
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    explicit GestureCount (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureCount() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        (starting ? begins : ends) += 1;
        lastIndex = index;
    }

    juce::AudioProcessor& processor;
    std::atomic<int> begins { 0 }, ends { 0 }, lastIndex { -1 };
};

/** Moves or presses the X pointer with xdotool; false if it failed. */
bool pointer (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    return runWhilePumping (command);
}

template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pump (5);
    }

    return true;
}

/** Children of a process whose name starts with the prefix. */
juce::Array<int> childrenOf (int parent, const juce::String& namePrefix)
{
    juce::Array<int> found;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        if (fields.size() > 2 && fields[1].getIntValue() == parent && name.startsWith (namePrefix))
            found.add (entry.getFile().getFileName().getIntValue());
    }

    return found;
}

/** The message thread's heartbeat: the longest gap between its beats, and when they came. */
struct Heartbeat : juce::Timer
{
    Heartbeat() { startTimer (10); }

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounter();
        longest = std::max (longest, now - last);
        last = now;
        beats.push_back (now);
    }

    int beatsBetween (juce::uint32 from, juce::uint32 to) const
    {
        return (int) std::count_if (beats.begin(), beats.end(), [=] (auto t) { return t >= from && t <= to; });
    }

    juce::uint32 last = juce::Time::getMillisecondCounter(), longest = 0;
    std::vector<juce::uint32> beats;
};

int countOpenFileDescriptors()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories) ;
}

/** Processes whose parent is this one, each as "pid:state:name" (e.g. "4711:Z:gsettings"). */
juce::StringArray childProcesses()
{
    juce::StringArray children;
    const auto self = juce::String (::getpid());

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces and parentheses itself.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens (afterName, " ", "");

        if (fields.size() > 2 && fields[1] == self)
            children.add (entry.getFile().getFileName() + ":" + fields[0] + ":" + name);
    }

    return children;
}
} // namespace

void nameHostTimerThread()
{
    struct Idle : juce::Timer
    {
        void timerCallback() override {}
    } idle;

    // The thread starts from the message loop once the first timer exists; no plug-in is
    // loaded yet, so the only one of that name is the host's.
    idle.startTimer (1000);

    for (int attempt = 0; attempt < 200; ++attempt)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        {
            const auto comm = entry.getFile().getChildFile ("comm");

            if (comm.loadFileAsString().trim() == "JUCE Timer")
            {
                // Written in place: /proc takes no replacement file.
                if (const auto fd = ::open (comm.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC); fd >= 0)
                {
                    [[maybe_unused]] const auto written = ::write (fd, "host timer", 10);
                    ::close (fd);
                }

                return;
            }
        }

        pump (5);
    }
}

void runEditor (const EditorSettings& settings, PluginLoader& loader,
                const std::function<void (juce::AudioPluginInstance&)>& prepare)
{
    DiagnosticsLog log (settings.diagnostics);
    auto instance = loader.createInstance (48000.0, 512);
    prepare (*instance);

    if (! log.enableIn (juce::File (loader.getDescription().fileOrIdentifier), settings.posts))
        throw HostFailure { ExitCode::plugin, "the plug-in has no entry for the editor's diagnostics" };

    if (! instance->hasEditor())
        throw HostFailure { ExitCode::plugin, "the plug-in has no editor" };

    // Set before prepareToPlay, which hands the processing mode to the plug-in.
    instance->setNonRealtime (settings.offline);
    instance->prepareToPlay (48000.0, 512);
    tools::RealTimePlayer player (*instance, { settings.heldNotes.begin(), settings.heldNotes.end() });
    // Measured after the first editor, which opens what stays open for good (the X connection).
    int fdsAfterFirst = -1;

    for (int cycle = 1; cycle <= settings.cycles; ++cycle)
    {
        log.mark();
        const auto openedAt = juce::Time::getMillisecondCounterHiRes();
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

        if (editor == nullptr)
            throw HostFailure { ExitCode::plugin, "the plug-in made no editor" };

        auto window = std::make_unique<EditorWindowFrame> (*editor);
        const auto loadedOrFailed = log.waitFor ("page loaded", loadTimeoutMs, "failed");
        const auto loaded = loadedOrFailed && loadedOrFailed->startsWith ("page loaded") ? loadedOrFailed : std::nullopt;
        const auto firstAnswer = log.waitFor ("first-answer", pageStepTimeoutMs);
        const auto viewStarted = log.waitFor ("started", 10);

        FactLine ("EDITOR").integer ("cycle", cycle)
            .flag ("loaded", loaded.has_value())
            .number ("ms", juce::Time::getMillisecondCounterHiRes() - openedAt, 1)
            .word ("first_answer_ms", firstAnswer ? firstAnswer->fromFirstOccurrenceOf (" ", false, false) : juce::String ("none"))
            .word ("pid", viewStarted ? viewStarted->fromFirstOccurrenceOf (" ", false, false) : juce::String ("none"))
            .integer ("width", editor->getWidth()).integer ("height", editor->getHeight());

        if (! loaded)
        {
            const auto failure = log.waitFor ("failed", 10);
            throw HostFailure { ExitCode::plugin, "the editor page did not load"
                                                  + (failure ? ": " + *failure : juce::String()) };
        }

        if (cycle == 1)
        {
            // Whether the page talks to the editor through the web extension's page channel.
            FactLine ("PAGE_CHANNEL").flag ("ready", log.count ("page channel") > 0);

            if (const auto burst = log.waitFor ("page burst", pageStepTimeoutMs))
                FactLine ("BURST").word ("answered", burst->fromFirstOccurrenceOf ("page burst ", false, false)
                                                          .upToFirstOccurrenceOf (" ", false, false))
                                  .flag ("nul_read", log.count ("page nul read") > 0)
                                  .flag ("surrogate_read", log.count ("page surrogate read") > 0)
                                  .flag ("lone_surrogate_read", log.count ("page lone surrogate a" + juce::String::charToString (0xfffd) + "b") > 0);

            // The probe's test posts: what a page that replaced String.prototype.toWellFormed
            // had read (in seven ways), then each size: whether it was read, and the time until
            // the call after it was answered. A page that ended stops the wait at once.
            if (settings.posts.isNotEmpty())
            {
                log.waitFor ("page posts done", postsTimeoutMs, "ended");
                const auto wholeLoneSurrogate = "a" + juce::String::charToString (0xfffd) + "b";
                int loneSurrogatesWhole = 0;

                for (const auto& line : log.linesSinceMark())
                    if (line.contains ("page replaced lone surrogate ") && line.endsWith (wholeLoneSurrogate))
                        ++loneSurrogatesWhole;

                FactLine ("REPLACED").integer ("surrogate_read", log.count ("page replaced surrogate read"))
                                     .integer ("lone_surrogate_read", loneSurrogatesWhole)
                                     .flag ("replacement_read", log.count ("page replacement read") > 0);

                for (const auto& size : juce::StringArray::fromTokens (settings.posts, ",", ""))
                {
                    const auto after = log.waitFor ("page after " + size + " ms ", 0);
                    FactLine ("POST").word ("size", size)
                                     .flag ("read", log.count ("page post " + size + " read") > 0)
                                     .flag ("next_answered", after.has_value())
                                     .word ("ms", after ? after->fromLastOccurrenceOf (" ", false, false) : juce::String ("none"));
                }
            }

            // Native round trips timed by the page: while it starts, then once it has settled.
            using FactAndLine = std::pair<const char*, const char*>;

            for (const auto& [fact, label] : { FactAndLine { "STARTUP_ROUNDTRIP", "page startup-roundtrip " },
                                               FactAndLine { "ROUNDTRIP", "page roundtrip " } })
            {
                if (const auto roundTrip = log.waitFor (label, pageStepTimeoutMs))
                {
                    const auto parts = juce::StringArray::fromTokens (*roundTrip, " ", "");
                    FactLine (fact).word ("p50_ms", parts[3]).word ("p99_ms", parts[5]).word ("mean_ms", parts[7]);
                }
            }

            if (settings.screenshot != juce::File())
            {
                const auto ok = takeScreenshot (*window->getPeer(), settings.screenshot);
                FactLine ("SCREENSHOT").flag ("ok", ok).quoted ("file", settings.screenshot.getFullPathName());
            }

            // Events the page received about each second, as the page itself counted them, and
            // the milliseconds each count took: three counts from here on.
            log.mark();
            log.waitForCount ("page events", 3, pageStepTimeoutMs);
            juce::StringArray counts, times;
            for (auto& line : log.linesSinceMark())
            {
                // "<time> page events <count> in <ms> ms"
                const auto words = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (" page events ", false, false), " ", "");
                if (words.size() == 4)
                {
                    counts.add (words[0]);
                    times.add (words[2]);
                }
            }
            FactLine ("EVENTS").word ("per_second", counts.joinIntoString (",")).word ("ms", times.joinIntoString (","));

            if (settings.hideShow)
            {
                log.mark();
                window->setVisible (false);
                log.waitFor ("hidden", pageStepTimeoutMs);
                log.mark();
                // Nothing may be sent in this second: it is watched for, not waited for.
                pump (1000);
                FactLine ("HIDDEN").integer ("events_sent", log.count ("event "));
                log.mark();
                window->setVisible (true);
                const auto reloaded = log.waitFor ("page loaded", loadTimeoutMs);
                FactLine ("SHOWN").flag ("reloaded", reloaded.has_value()).integer ("commits", log.count ("committed juce://"));
            }

            if (settings.killView && viewStarted)
            {
                const auto pid = viewStarted->fromFirstOccurrenceOf (" ", false, false).getIntValue();
                const auto blocksBefore = player.getBlocks();
                log.mark();
                ::kill (pid, SIGKILL);
                const auto ended = log.waitFor ("ended", pageStepTimeoutMs);
                const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) pageStepTimeoutMs;

                // The audio goes on: blocks keep coming after the view has gone.
                while (player.getBlocks() - blocksBefore <= 20 && juce::Time::getMillisecondCounter() < end)
                    pump (10);

                FactLine ("KILLED").integer ("pid", pid).flag ("noticed", ended.has_value())
                    .integer ("blocks_after", player.getBlocks() - blocksBefore);
            }
        }

        if (cycle == 1 && settings.killWeb && viewStarted)
        {
            const auto web = childrenOf (viewStarted->fromFirstOccurrenceOf (" ", false, false).getIntValue(), "WebKitWebProces");
            log.mark();

            for (auto pid : web)
                ::kill (pid, SIGKILL);

            // The page comes back in a new web process, and the events reach it again.
            const auto reloaded = log.waitFor ("page loaded", loadTimeoutMs);
            log.mark();
            log.waitFor ("page events", pageStepTimeoutMs);
            FactLine ("WEB_KILLED").integer ("processes", web.size()).flag ("reloaded", reloaded.has_value())
                .integer ("events_sent", log.count ("event ")).flag ("view_ended", log.count ("ended") > 0);
        }

        if (cycle == 1 && settings.stopPage.isNotEmpty() && viewStarted)
        {
            // A page that stops reading: the host's message thread must go on regardless.
            const auto viewPid = viewStarted->fromFirstOccurrenceOf (" ", false, false).getIntValue();
            const auto targets = settings.stopPage == "view" ? juce::Array<int> { viewPid }
                                                             : childrenOf (viewPid, "WebKitWebProces");
            const auto stopMs = (int) (settings.stopSeconds * 1000.0);
            log.mark();
            Heartbeat heartbeat;
            pump (200);
            heartbeat.longest = 0;
            const auto stoppedAt = juce::Time::getMillisecondCounter();

            for (auto pid : targets)
                ::kill (pid, SIGSTOP);

            // Released from another thread: the message thread may be the one that is stuck.
            std::thread release ([&targets, stopMs]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (stopMs));
                for (auto pid : targets)
                    ::kill (pid, SIGCONT);
            });

            pump (stopMs);
            release.join();
            pump (1000);
            const auto longest = heartbeat.longest;
            FactLine ("STOPPED").quoted ("what", settings.stopPage).integer ("processes", targets.size())
                .integer ("longest_stall_ms", (int) longest)
                .integer ("beats_last_2s", heartbeat.beatsBetween (stoppedAt + (juce::uint32) stopMs - 2000, stoppedAt + (juce::uint32) stopMs))
                .flag ("page_ended", log.count ("ended") > 0);
        }

        if (cycle == 1 && settings.dragAt)
        {
            // A drag the page starts and never ends, since the page goes mid-drag: the host
            // must see the gesture end all the same.
            GestureCount gestures (*instance);
            const auto at = editor->getScreenPosition() + *settings.dragAt;
            pointer ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "mousedown", "1" });
            pointer ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y - 20) });
            const auto began = pumpUntil ([&] { return gestures.begins > 0; }, pageStepTimeoutMs);
            log.mark();

            if (settings.dragThen == "reload")
            {
                window->setVisible (false);
                log.waitFor ("hidden", pageStepTimeoutMs);
                window->setVisible (true);
                log.waitFor ("page loaded", loadTimeoutMs);
            }
            else if (settings.dragThen == "kill-web")
            {
                if (viewStarted)
                    for (auto pid : childrenOf (viewStarted->fromFirstOccurrenceOf (" ", false, false).getIntValue(), "WebKitWebProces"))
                        ::kill (pid, SIGKILL);

                log.waitFor ("page loaded", loadTimeoutMs);
            }
            else if (settings.dragThen == "kill-view")
            {
                if (viewStarted)
                    ::kill (viewStarted->fromFirstOccurrenceOf (" ", false, false).getIntValue(), SIGKILL);

                log.waitFor ("ended", pageStepTimeoutMs);
            }

            const auto ended = pumpUntil ([&] { return gestures.ends >= gestures.begins; }, pageStepTimeoutMs);
            FactLine ("DRAG").flag ("began", began).flag ("ended", ended).quoted ("then", settings.dragThen);
            pointer ({ "mouseup", "1" });
            pump (500);
            FactLine ("GESTURES").integer ("begins", gestures.begins).integer ("ends", gestures.ends)
                .integer ("parameter", gestures.lastIndex);
        }

        if (settings.seconds > 0.0)
        {
            // Whatever happens meanwhile (a test driving the pointer), the longest time the
            // message thread was away.
            Heartbeat heartbeat;
            pump ((int) (settings.seconds * 1000.0));
            FactLine ("HEARTBEAT").integer ("longest_stall_ms", (int) std::max (heartbeat.longest, juce::Time::getMillisecondCounter() - heartbeat.last));
        }

        instance->editorBeingDeleted (editor.get());
        window.reset();
        editor.reset();
        pump (50);

        if (cycle == 1)
            fdsAfterFirst = countOpenFileDescriptors();
    }

    // WebKit's own helper processes leave a moment after the view process.
    juce::StringArray children;
    const auto childrenDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) pageStepTimeoutMs;

    for (;;)
    {
        children = childProcesses();
        if (children.isEmpty() || juce::Time::getMillisecondCounter() > childrenDeadline)
            break;
        pump (50);
    }

    FactLine ("RENDER").integer ("blocks", player.getBlocks()).number ("peak", player.getPeak(), 4);
    FactLine ("LEAKS").integer ("fds_after_first", fdsAfterFirst).integer ("fds_after", countOpenFileDescriptors())
        .quoted ("children", children.joinIntoString (" "));
}

} // namespace tessavine::host
