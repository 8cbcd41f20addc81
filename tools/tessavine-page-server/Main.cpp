// tessavine-page-server: the editor page in an ordinary browser. It runs the real processor in
// real time and the real editor off screen, and serves the editor's page on 127.0.0.1 with the
// editor's own bridge core behind it: every native function and relay the editor registers is
// served unchanged. The page's window.__JUCE__ comes from a bootstrap script that talks to the
// bridge over a WebSocket.
//
//   tessavine-page-server [--port N] [--hold-notes 60,64,67] [--diagnostics FILE] [--posts SIZES]
//
// Prints "SERVING http://127.0.0.1:PORT/TOKEN/" when ready and runs until SIGTERM (or SIGINT)
// or the end of standard input. Every request's path starts with the random token; others are
// refused. Lines on standard input play the host for tests (see HostCommands). The editor's
// file dialogs open on $DISPLAY (a bare X server will do); with none they answer as cancelled.

#include "PageServer.h"
#include "RealTimePlayer.h"
#include "WindowManagerAtoms.h"

#include "editor/PluginEditor.h"

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>

namespace tessavine::pageserver
{
namespace
{
/**
    The host's side of the parameters, for tests: lines on standard input play the host.

        set ID VALUE    sets the parameter's plain value from this (non-message) thread, as
                        host automation does; prints "SET ID VALUE" (a value that is no finite
                        number is refused, as a host would)
        get ID          prints "VALUE ID PLAIN"
        gestures ID     prints "GESTURES ID BEGINS ENDS": the change gestures the page made

    Unknown commands or identifiers print "ERROR ...".
*/
class HostCommands : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostCommands (TessavineAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~HostCommands() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    /** Runs one command line; returns the answer line. */
    std::string run (const juce::String& line)
    {
        const auto words = juce::StringArray::fromTokens (line.trim(), " ", "");

        if (words.isEmpty())
            return {};

        const auto command = words[0];
        auto* parameter = words.size() > 1 ? processor.getParameterTree().getParameter (words[1]) : nullptr;

        if (command == "set" && parameter != nullptr && words.size() == 3)
        {
            if (const auto plain = finiteNumber (words[2].toStdString()))
            {
                parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) *plain));
                return "SET " + words[1].toStdString() + " " + juce::String ((float) *plain).toStdString();
            }
        }

        if (command == "get" && parameter != nullptr)
            return "VALUE " + words[1].toStdString() + " "
                 + juce::String (parameter->convertFrom0to1 (parameter->getValue()), 6).toStdString();

        if (command == "gestures" && parameter != nullptr)
        {
            const auto index = (size_t) parameter->getParameterIndex();
            return "GESTURES " + words[1].toStdString() + " " + std::to_string (begins[index].load())
                 + " " + std::to_string (ends[index].load());
        }

        return "ERROR " + line.toStdString();
    }

private:
    // The whole text as a finite number ("nan", "inf" and "1e999" are none).
    static std::optional<double> finiteNumber (const std::string& text)
    {
        char* end = nullptr;
        const auto value = std::strtod (text.c_str(), &end);

        if (text.empty() || end != text.c_str() + text.size() || ! std::isfinite (value)
            || ! std::isfinite ((float) value))
            return std::nullopt;

        return value;
    }

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        if (index >= 0 && index < (int) begins.size())
            (starting ? begins : ends)[(size_t) index]++;
    }

    TessavineAudioProcessor& processor;
    std::array<std::atomic<int>, 64> begins {}, ends {};
};

constexpr const char* usageLine = "usage: tessavine-page-server [--port N] [--hold-notes 60,64,67] [--diagnostics FILE] [--posts SIZES]\n";

constexpr const char* helpText = R"(
Serves the editor's page, with the real instrument and editor behind it, on 127.0.0.1: prints
"SERVING http://127.0.0.1:PORT/TOKEN/" and runs until SIGTERM, Ctrl-C or the end of standard input.

  --port N                 the port to listen on (default 0: any free one)
  --hold-notes 60,64,67    keys held from the start, so that the live displays move
  --diagnostics FILE       keep the web view's diagnostics lines in FILE (an absolute path)
  --posts SIZES            sizes in bytes, separated by commas, of test texts the page's probe posts
  --help, -h               this text

Lines on standard input play the host: "set ID VALUE", "get ID" and "gestures ID".
)";

[[noreturn]] void usage (const std::string& message)
{
    std::cerr << "tessavine-page-server: " << message << "\n" << usageLine;
    std::exit (2);
}

// A decimal number from 0 to max, or none: digits only, and no value past max, however many digits.
std::optional<int> wholeNumberUpTo (const juce::String& text, int max)
{
    const auto digits = text.trim();

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return std::nullopt;

    long long value = 0;

    for (auto c : digits)
    {
        value = value * 10 + (c - '0');
        if (value > max)
            return std::nullopt;
    }

    return (int) value;
}
} // namespace
} // namespace tessavine::pageserver

int main (int argc, char* argv[])
{
    using namespace tessavine::pageserver;

    int port = 0;
    std::vector<int> notes;

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];

        if (option == "--help" || option == "-h")
        {
            std::cout << usageLine << helpText;
            return 0;
        }

        if (option != "--port" && option != "--diagnostics" && option != "--hold-notes" && option != "--posts")
            usage ("unknown option " + option);

        if (i + 1 >= argc)
            usage ("missing value after " + option);

        const juce::String value (argv[++i]);

        if (option == "--port")
        {
            const auto number = wholeNumberUpTo (value, 65535);
            if (! number)
                usage ("--port wants 0..65535");
            port = *number;
        }
        else if (option == "--diagnostics")
        {
            // The web view's test probe and its log (see web::setDiagnosticsFile).
            if (! juce::File::isAbsolutePath (value))
                usage ("--diagnostics wants an absolute path");
            tessavine::web::setDiagnosticsFile (juce::File (value));
        }
        else if (option == "--posts")
        {
            // The probe's test posts (see web::setDiagnosticsPosts): sizes in bytes.
            for (auto& size : juce::StringArray::fromTokens (value, ",", ""))
                if (! wholeNumberUpTo (size, 1 << 30))
                    usage ("--posts wants sizes in bytes separated by commas");
            tessavine::web::setDiagnosticsPosts (value);
        }
        else if (option == "--hold-notes")
        {
            for (auto& key : juce::StringArray::fromTokens (value, ",", ""))
            {
                const auto number = wholeNumberUpTo (key, 127);
                if (! number)
                    usage ("--hold-notes wants keys 0..127 separated by commas");
                notes.push_back (*number);
            }
        }
    }

    // Signals are taken by one thread with sigwait; every other thread leaves them blocked.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);
    std::signal (SIGPIPE, SIG_IGN);

    // Before JUCE connects to the display: the editor's file dialogs may open JUCE's own
    // chooser window at any time, and on a bare X server it needs these atoms.
    const tessavine::tools::WindowManagerAtoms windowManagerAtoms;
    const juce::ScopedJuceInitialiser_GUI juceLibrary;
    auto* messageManager = juce::MessageManager::getInstance();

    {
        tessavine::TessavineAudioProcessor processor;
        using tessavine::tools::RealTimePlayer;
        // As a host does: the rate and block size first, so that the processor reports them.
        processor.setRateAndBufferSizeDetails (RealTimePlayer::sampleRate, RealTimePlayer::blockSize);
        processor.prepareToPlay (RealTimePlayer::sampleRate, RealTimePlayer::blockSize);
        RealTimePlayer audio (processor, notes);
        std::unique_ptr<juce::AudioProcessorEditor> editorBase (processor.createEditorIfNeeded());
        auto* editor = dynamic_cast<tessavine::TessavineAudioProcessorEditor*> (editorBase.get());

        if (editor == nullptr)
        {
            std::cerr << "tessavine-page-server: the processor made no editor\n";
            return 1;
        }

        auto server = std::make_unique<PageServer> (*editor->getWebView());
        const auto boundPort = server->start (port);

        if (boundPort == 0)
        {
            std::cerr << "tessavine-page-server: cannot listen on 127.0.0.1:" << port << "\n";
            return 1;
        }

        std::thread ([messageManager, stopSignals]
        {
            int signal = 0;
            sigwait (&stopSignals, &signal);
            messageManager->stopDispatchLoop();
        }).detach();

        // The reading thread outlives the processor; it reaches the commands only under the lock.
        struct CommandLink { std::mutex lock; std::unique_ptr<HostCommands> commands; };
        auto link = std::make_shared<CommandLink>();
        link->commands = std::make_unique<HostCommands> (processor);

        std::thread ([messageManager, link]
        {
            std::string line;
            while (std::getline (std::cin, line))
            {
                std::lock_guard<std::mutex> lock (link->lock);
                if (link->commands == nullptr)
                    break;
                const auto answer = link->commands->run (juce::String::fromUTF8 (line.c_str()));
                if (! answer.empty())
                    std::cout << answer << std::endl;
            }
            messageManager->stopDispatchLoop();
        }).detach();

        std::cout << "SERVING http://127.0.0.1:" << boundPort << "/" << server->getToken() << "/" << std::endl;

        messageManager->runDispatchLoop();

        server.reset();
        {
            std::lock_guard<std::mutex> lock (link->lock);
            link->commands.reset();
        }
        processor.editorBeingDeleted (editorBase.get());
        editorBase.reset();
    }

    return 0;
}
