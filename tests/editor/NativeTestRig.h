#pragma once

// A processor with the editor's natives and no window: calls go in as the JSON text of the
// arguments array the page sends, answers are counted, and the message loop is pumped while a
// dialog is open. File dialogs run a stub "zenity" put first on PATH, told what to answer
// through files in its folder.

#include "common/JsonTextReader.h"
#include "editor/NativeFunctions.h"
#include "presets/PresetTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <unistd.h>

#if __has_include("webview/WebBridgeCore.h")
 #include "webview/WebBridgeCore.h"
 #define TESSAVINE_NATIVE_TESTS_USE_BRIDGE 1
#else
 #define TESSAVINE_NATIVE_TESTS_USE_BRIDGE 0
#endif

namespace tessavine::test
{

/** What a native answered: how often, and the last answer. */
struct AnswerRecord
{
    int count = 0;
    juce::var value;
};

/** A stub file dialog first on PATH: it records its working directory and arguments, then
    prints the path in "answer", or exits as cancelled when that file says "cancel"; while a
    file "hold" exists it keeps the dialog open.
*/
class StubZenity
{
public:
    StubZenity()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("tessavine-stub-zenity-" + juce::Uuid().toDashedString());
        folder.createDirectory();

        const auto script = folder.getChildFile ("zenity");
        script.replaceWithText ("#!/bin/sh\n"
                                "dir=\"$(dirname \"$0\")\"\n"
                                "{ printf '%s\\n' \"$PWD\"; printf '%s\\n' \"$@\"; } > \"$dir/last-call\"\n"
                                "while [ -e \"$dir/hold\" ]; do sleep 0.02; done\n"
                                "answer=\"$(cat \"$dir/answer\")\"\n"
                                "[ \"$answer\" = cancel ] && exit 1\n"
                                "printf '%s\\n' \"$answer\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        answer ("cancel");

        // JUCE picks kdialog in KDE sessions; the stub must be the dialog found.
        ::unsetenv ("KDE_FULL_SESSION");
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        ::setenv ("PATH", (folder.getFullPathName() + ":" + path).toRawUTF8(), 1);
    }

    ~StubZenity()
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", path.fromFirstOccurrenceOf (":", false, false).toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** The dialog's next answer: a path, or "cancel". */
    void answer (const juce::String& text) const   { folder.getChildFile ("answer").replaceWithText (text); }

    /** Keeps the next dialog open until release(). */
    void hold() const                              { folder.getChildFile ("hold").create(); }
    void release() const                           { folder.getChildFile ("hold").deleteFile(); }

    /** The working directory and arguments of the last dialog, one per line. */
    juce::StringArray lastCall() const
    {
        return juce::StringArray::fromLines (folder.getChildFile ("last-call").loadFileAsString().trimEnd());
    }

    juce::File folder;
};

/** The processor, the editor's chooser slot and the natives, under a temporary HOME. */
class NativeRig
{
public:
    NativeRig()
        : processor (std::make_unique<TessavineAudioProcessor>()),
          natives (createNativeFunctions (*processor, fileChooser))
    {
    }

    ~NativeRig()
    {
       #if TESSAVINE_NATIVE_TESTS_USE_BRIDGE
        bridgeCore.reset();
       #endif
        fileChooser.reset();
    }

    /** The native of that name, or nullptr. */
    const web::WebBrowserComponent::NativeFunction* find (const juce::String& name) const
    {
        for (auto& native : natives)
            if (native.name.toString() == name)
                return &native.function;

        return nullptr;
    }

    /** Calls a native with arguments given directly; the record counts every answer. */
    std::shared_ptr<AnswerRecord> start (const juce::String& name, const juce::Array<juce::var>& args)
    {
        auto record = std::make_shared<AnswerRecord>();
        auto* function = find (name);

        if (function == nullptr)
        {
            ADD_FAILURE() << "no native " << name;
            return record;
        }

        (*function) (args, [record] (juce::var answer)
        {
            ++record->count;
            record->value = std::move (answer);
        });

        return record;
    }

    /** Calls the native as the page does: its arguments are the JSON text of the page's
        "params" array. With the editor's bridge core built, the call goes through it as the
        page's message and the answer is read back from the JSON the page would get.
    */
    std::shared_ptr<AnswerRecord> startJson (const juce::String& name, const juce::String& argumentsJson)
    {
        EXPECT_TRUE (parseJson (argumentsJson).isArray()) << argumentsJson;

       #if TESSAVINE_NATIVE_TESTS_USE_BRIDGE
        const auto resultId = ++lastResultId;
        auto record = std::make_shared<AnswerRecord>();
        answersById[resultId] = record;

        const auto message = "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"" + name
                           + "\",\"params\":" + argumentsJson + ",\"resultId\":" + juce::String (resultId) + "}}";
        EXPECT_TRUE (bridge().handlePageMessage (message.toStdString())) << message;
        return record;
       #else
        const auto parsed = parseJson (argumentsJson);
        return start (name, parsed.isArray() ? *parsed.getArray() : juce::Array<juce::var>());
       #endif
    }

    /** Calls a native that answers before it returns and gives its answer. */
    juce::var call (const juce::String& name, const juce::String& argumentsJson = "[]")
    {
        const auto record = startJson (name, argumentsJson);
        EXPECT_EQ (record->count, 1) << name << " " << argumentsJson;
        return record->value;
    }

    /** Runs the message loop until the record has an answer (or a generous limit that only
        catches a hang), then a little longer so that a second answer would show.
    */
    static void waitForAnswer (const AnswerRecord& record)
    {
        test::pumpMessagesUntil ([&record] { return record.count != 0; });
        test::pumpMessagesFor (50);
    }

   #if TESSAVINE_NATIVE_TESTS_USE_BRIDGE
    /** The editor's bridge core with the natives registered as the editor registers them. */
    web::WebBridgeCore& bridge()
    {
        if (bridgeCore == nullptr)
        {
            web::WebBrowserComponent::Options options;

            for (auto& native : natives)
                options = options.withNativeFunction (native.name, native.function);

            bridgeCore = std::make_unique<web::WebBridgeCore> (options);
            bridgeCore->setEventSink ([this] (const juce::String& eventId, const juce::String& payloadJson)
            {
                if (eventId != "__juce__complete")
                    return;

                const auto payload = parseJson (payloadJson);
                const auto id = (int) payload.getProperty ("promiseId", -1);

                if (auto found = answersById.find (id); found != answersById.end())
                {
                    ++found->second->count;
                    found->second->value = payload.getProperty ("result", {});
                }
                else
                {
                    ADD_FAILURE() << "an answer to no call: " << payloadJson;
                }
            });
        }

        return *bridgeCore;
    }

    std::unique_ptr<web::WebBridgeCore> bridgeCore;
    std::map<int, std::shared_ptr<AnswerRecord>> answersById;
    int lastResultId = 0;
   #endif

    tessavine::test::TemporaryHome home;
    std::unique_ptr<TessavineAudioProcessor> processor;
    std::shared_ptr<juce::FileChooser> fileChooser;
    std::vector<NamedNativeFunction> natives;
};

} // namespace tessavine::test
