#include "support/MessagePump.h"

#include "common/JsonTextWriter.h"
#include "webview/WebBridgeCore.h"

#include <gtest/gtest.h>

#include <thread>

namespace tessavine::web
{
namespace
{
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

struct SentEvent
{
    juce::String eventId;
    juce::var payload;
    juce::String payloadJson;
};

// A core with a recording sink; the payload text is parsed back, so every test also checks
// that what goes to the page is JSON.
struct BridgeFixture : ::testing::Test
{
    std::vector<SentEvent> sent;
    std::unique_ptr<WebBridgeCore> core;

    void make (const WebBrowserComponent::Options& options)
    {
        core = std::make_unique<WebBridgeCore> (options);
        core->setEventSink ([this] (const juce::String& id, const juce::String& json)
        {
            const auto parsed = juce::JSON::fromString (json);
            EXPECT_TRUE (! parsed.isVoid() || json == "null") << json;
            sent.push_back ({ id, parsed, json });
        });
    }

    /** Hands the core a page message, as the UTF-8 bytes a transport would. */
    bool post (const juce::String& text)
    {
        return core->handlePageMessage (text.toStdString());
    }

    void invoke (const juce::String& name, const juce::String& paramsJson, int resultId)
    {
        post (R"({"eventId":"__juce__invoke","payload":{"name":")" + name
                                 + R"(","params":)" + paramsJson + R"(,"resultId":)" + juce::String (resultId) + "}}");
    }

    std::vector<SentEvent> answers() const
    {
        std::vector<SentEvent> result;
        for (auto& e : sent)
            if (e.eventId == "__juce__complete")
                result.push_back (e);
        return result;
    }
};

WebBrowserComponent::Options withAdder()
{
    return WebBrowserComponent::Options{}.withNativeFunction ("add",
        [] (const juce::Array<juce::var>& args, WebBrowserComponent::NativeFunctionCompletion done)
        {
            done ((int) args[0] + (int) args[1]);
        });
}

TEST_F (BridgeFixture, InvokeCallsTheNativeByNameAndCompletesItsPromise)
{
    make (withAdder());
    invoke ("add", "[2,40]", 7);

    const auto a = answers();
    ASSERT_EQ (a.size(), 1u);
    EXPECT_EQ ((int) a[0].payload["promiseId"], 7);
    EXPECT_EQ ((int) a[0].payload["result"], 42);
}

TEST_F (BridgeFixture, EveryCallIsAnsweredExactlyOnce)
{
    WebBrowserComponent::NativeFunctionCompletion kept;

    make (WebBrowserComponent::Options{}
              .withNativeFunction ("twice", [] (auto&, auto done) { done (1); done (2); })
              .withNativeFunction ("never", [] (auto&, auto) {})
              .withNativeFunction ("later", [&kept] (auto&, auto done) { kept = std::move (done); }));

    invoke ("twice", "[]", 1);
    invoke ("never", "[]", 2);      // dropped without an answer: answers with no value
    invoke ("unknown", "[]", 3);    // no such native: answers with no value
    invoke ("later", "[]", 4);

    ASSERT_EQ (answers().size(), 3u);
    EXPECT_EQ ((int) answers()[0].payload["result"], 1);
    EXPECT_TRUE (answers()[1].payload["result"].isVoid());
    EXPECT_EQ ((int) answers()[1].payload["promiseId"], 2);
    EXPECT_EQ ((int) answers()[2].payload["promiseId"], 3);

    auto copy = kept;
    kept ("done");
    copy ("again");
    kept = nullptr;
    copy = nullptr;
    ASSERT_EQ (answers().size(), 4u);
    EXPECT_EQ (answers()[3].payload["result"].toString(), "done");
}

TEST_F (BridgeFixture, AnswersFromAnotherThreadArriveOnTheMessageThread)
{
    std::vector<std::thread> threads;
    make (WebBrowserComponent::Options{}.withNativeFunction ("slow", [&threads] (const juce::Array<juce::var>& args, auto done)
    {
        threads.emplace_back ([value = args[0], done = std::move (done)]
        {
            juce::Thread::sleep (5);
            done (value);
        });
    }));

    for (int i = 0; i < 20; ++i)
        invoke ("slow", "[" + juce::String (i) + "]", i);

    for (auto& t : threads)
        t.join();

    // Nothing is delivered on the worker threads themselves.
    EXPECT_TRUE (answers().empty());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return answers().size() == 20; }));

    std::set<int> ids;
    for (auto& a : answers())
    {
        EXPECT_EQ ((int) a.payload["promiseId"], (int) a.payload["result"]);
        ids.insert ((int) a.payload["promiseId"]);
    }
    EXPECT_EQ (ids.size(), 20u);
}

TEST_F (BridgeFixture, AnswersToAnEarlierDocumentAreDropped)
{
    WebBrowserComponent::NativeFunctionCompletion kept;
    make (WebBrowserComponent::Options{}.withNativeFunction ("later", [&kept] (auto&, auto done) { kept = std::move (done); }));

    invoke ("later", "[]", 0);
    core->pageLoadStarted();   // the new document numbers its calls from 0 again
    kept (123);
    kept = nullptr;
    EXPECT_TRUE (answers().empty());
}

TEST_F (BridgeFixture, AnAnswerAfterTheCoreIsGoneIsDropped)
{
    WebBrowserComponent::NativeFunctionCompletion kept;
    make (WebBrowserComponent::Options{}.withNativeFunction ("later", [&kept] (auto&, auto done) { kept = std::move (done); }));

    invoke ("later", "[]", 0);
    core.reset();
    std::thread ([&kept] { kept (1); }).join();
    kept (2);
    kept = nullptr;
    pumpMessagesFor (20);
    EXPECT_TRUE (sent.empty());
}

TEST_F (BridgeFixture, PageEventsReachTheirListenersAndNativeEventsReachTheSink)
{
    std::vector<juce::var> received;
    make (WebBrowserComponent::Options{}
              .withEventListener ("knob", [&received] (juce::var v) { received.push_back (v); })
              .withEventListener ("other", [] (juce::var) { FAIL(); }));

    EXPECT_TRUE (post (R"({"eventId":"knob","payload":{"value":0.25}})"));
    EXPECT_TRUE (post (R"({"eventId":"nobody","payload":1})"));
    ASSERT_EQ (received.size(), 1u);
    EXPECT_DOUBLE_EQ ((double) received[0]["value"], 0.25);

    core->emitEvent ("activeNotes", "[{\"midi\":60}]");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].eventId, "activeNotes");
    EXPECT_EQ (sent[0].payload.toString(), "[{\"midi\":60}]");
}

TEST_F (BridgeFixture, MessagesOfAnotherShapeAreIgnored)
{
    int calls = 0;
    make (WebBrowserComponent::Options{}.withNativeFunction ("f", [&calls] (auto&, auto done) { ++calls; done (0); }));

    for (const auto* text : { "", "not json", "[]", "42", "\"x\"", "{}", R"({"eventId":""})",
                              R"({"payload":1})", "{\"eventId\":\"__juce__invoke\"" })
        EXPECT_FALSE (post (text)) << text;

    // An invoke with odd parts still answers once and calls nothing it should not.
    post (R"({"eventId":"__juce__invoke","payload":{"name":"f","params":"x","resultId":1}})");
    post (R"({"eventId":"__juce__invoke","payload":null})");
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (answers().size(), 2u);
}

TEST_F (BridgeFixture, OnlyStrictJsonIsReadAndEveryCallWithAnIdIsAnswered)
{
    std::vector<juce::var> calls;
    make (WebBrowserComponent::Options{}.withNativeFunction ("echo", [&calls] (const juce::Array<juce::var>& args, auto done)
    {
        calls.push_back (args[0]);
        done (args[0]);
    }));

    // The first overflowed the stack of JUCE's parser, the second its integer accumulator.
    const juce::String refused[] = {
        "['\"'," + juce::String::repeatedString ("[", 100000),
        R"({"eventId":"__juce__invoke","payload":{"name":"echo","params":['"'],"resultId":[99999999999999999999999]}})",
        R"({"eventId":"__juce__invoke","payload":{"name":"echo","params":[1],"resultId":1}}x)",
        R"({"eventId":"__juce__invoke","payload":{"name":"echo","params":[1,],"resultId":1}})",
    };

    for (auto& text : refused)
        EXPECT_FALSE (post (text)) << text.substring (0, 60);

    EXPECT_TRUE (calls.empty());
    EXPECT_TRUE (sent.empty());

    // Text a juce::String cannot hold, or that is no text, arrives as U+FFFD: the call is made and answered.
    invoke ("echo", R"(["a\u0000b"])", 5);
    invoke ("echo", R"(["\ud800 pad"])", 6);

    const auto replaced = [] (const char* before, const char* after)
    {
        return juce::String (before) + juce::String::charToString (0xfffd) + after;
    };

    ASSERT_EQ (answers().size(), 2u);
    EXPECT_EQ ((int) answers()[0].payload["promiseId"], 5);
    EXPECT_EQ (answers()[0].payload["result"].toString(), replaced ("a", "b"));
    EXPECT_EQ (answers()[1].payload["result"].toString(), replaced ("", " pad"));
}

TEST_F (BridgeFixture, AValuePastTheReadersBoundsStandsAsVoidInItsPlace)
{
    // Like the editor's natives: "takesOne" reads its first argument and answers a call
    // without one with false; "takesNone" ignores its arguments.
    std::vector<juce::var> firstArguments;
    make (WebBrowserComponent::Options{}
              .withNativeFunction ("takesOne", [&firstArguments] (const juce::Array<juce::var>& args, auto done)
              {
                  if (args.isEmpty())
                      return done (false);
                  firstArguments.push_back (args[0]);
                  done (true);
              })
              .withNativeFunction ("takesNone", [] (auto&, auto done) { done (42); }));

    const auto members = [] (int count)
    {
        juce::StringArray list;
        for (int i = 0; i < count; ++i)
            list.add ("\"m" + juce::String (i) + "\":" + juce::String (i));
        return "{" + list.joinIntoString (",") + "}";
    };

    // An argument is the fourth level of a message: arrays are built down to the 64th.
    const auto nested = [] (int depth, const char* inside)
    {
        return juce::String::repeatedString ("[", depth) + inside + juce::String::repeatedString ("]", depth);
    };

    // Each value past the bounds, and next to some of them one just within.
    struct Case { juce::String argument, read; };
    const Case cases[] = {
        { members (17), "null" },
        { members (16), members (16) },
        { nested (80, ""), nested (61, "null") },
        { nested (61, ""), nested (61, "") },
        { "{\"\":1}", "null" },
        { "1e1234567890", "null" },
        { "[" + juce::String::repeatedString ("0,", WebBridgeCore::pageMessageBounds.maxValues) + "0]", "null" },
    };

    // Each value past the bounds is read as void where it stands; the others are read whole.
    int id = 0;
    for (const auto& c : cases)
    {
        invoke ("takesNone", "[" + c.argument + "]", ++id);
        invoke ("takesOne", "[5," + c.argument + "]", ++id);
        invoke ("takesOne", "[" + c.argument + ",5]", ++id);
    }

    const auto a = answers();
    ASSERT_EQ ((int) a.size(), id);
    for (int i = 0; i < id; ++i)
    {
        EXPECT_EQ ((int) a[(size_t) i].payload["promiseId"], i + 1);
        EXPECT_EQ (a[(size_t) i].payload["result"], i % 3 == 0 ? juce::var (42) : juce::var (true)) << i;
    }

    ASSERT_EQ (firstArguments.size(), 2 * std::size (cases));
    for (size_t i = 0; i < firstArguments.size(); i += 2)
    {
        EXPECT_EQ (firstArguments[i], juce::var (5)) << i;
        EXPECT_EQ (toJsonText (firstArguments[i + 1]), cases[i / 2].read) << i;
    }

    // A call whose id is past the bounds is answered with no id, and one whose payload is
    // past them as an unknown function: the payload is the second level of a message and
    // the id the third, so an id is built down to 62 arrays deep.
    const auto payloadOf = [] (const juce::String& id, int extraMembers, const juce::String& extraName)
    {
        auto payload = R"({"name":"takesNone","params":[],"resultId":)" + id;
        for (int i = 0; i < extraMembers; ++i)
            payload << ",\"" << extraName << (extraName.isEmpty() ? "" : juce::String (i)) << "\":" << i;
        return payload + "}";
    };

    struct CallCase { juce::String payload, promiseId; juce::var result; };
    const CallCase calls[] = {
        { payloadOf ("1e1234567890", 0, "x"), "null", 42 },
        { payloadOf (nested (62, "7"), 0, "x"), nested (62, "7"), 42 },
        { payloadOf (nested (63, "7"), 0, "x"), nested (62, "null"), 42 },
        { payloadOf ("9", 13, "x"), "9", 42 },
        { payloadOf ("9", 14, "x"), "null", {} },
        { payloadOf ("9", 1, ""), "null", {} },
    };

    for (const auto& c : calls)
    {
        EXPECT_TRUE (post (R"({"eventId":"__juce__invoke","payload":)" + c.payload + "}")) << c.payload.substring (0, 80);
        EXPECT_EQ (toJsonText (answers().back().payload["promiseId"]), c.promiseId) << c.payload.substring (0, 80);
        EXPECT_EQ (answers().back().payload["result"], c.result) << c.payload.substring (0, 80);
    }

    // Other events past the bounds, and text that is not JSON, are ignored as before.
    EXPECT_FALSE (post (R"({"eventId":"knob","payload":{"":1}})"));
    EXPECT_FALSE (post (R"({"eventId":"__juce__invoke","payload":{"name":"takesNone","params":[{"":1},],"resultId":1}})"));
}

TEST_F (BridgeFixture, AnAnswerEchoesItsCallsIdAsTheCallWroteIt)
{
    make (WebBrowserComponent::Options{}.withNativeFunction ("f", [] (auto&, auto done) { done (42); }));

    const auto nested = [] (int depth, const juce::String& inside)
    {
        return juce::String::repeatedString ("[", depth) + inside + juce::String::repeatedString ("]", depth);
    };
    const auto escapes = "\"" + juce::String::repeatedString ("\\\"", 100000) + "\"";

    // An id that reads whole comes back as its own text, so the page gets exactly the value it
    // sent (an unpaired surrogate, every digit); one past the bounds as it reads, and one
    // that is not UTF-8 as it reads too, since the page's channel takes UTF-8 alone.
    struct Case { std::string id, echoed; };
    const Case cases[] = {
        { escapes.toStdString(), escapes.toStdString() },
        { R"([ "m\u00e9\/" , [1.50e3,"\ud800",-0,{"k":null}] ])", R"([ "m\u00e9\/" , [1.50e3,"\ud800",-0,{"k":null}] ])" },
        { nested (62, "7").toStdString(), nested (62, "7").toStdString() },
        { nested (63, "7").toStdString(), nested (62, "null").toStdString() },
        { "[\"a\xff\"]", "[\"a\xef\xbf\xbd\"]" },
        { "{\"\":1}", "null" },
    };

    for (const auto& c : cases)
    {
        const auto message = R"({"eventId":"__juce__invoke","payload":{"name":"f","params":[],"resultId":)" + c.id + "}}";
        EXPECT_TRUE (core->handlePageMessage (message)) << c.id.substr (0, 80);
        ASSERT_FALSE (answers().empty());
        EXPECT_EQ (answers().back().payloadJson.toStdString(), "{\"promiseId\":" + c.echoed + ",\"result\":42}") << c.id.substr (0, 80);
    }

    EXPECT_EQ (answers().size(), std::size (cases));
}

TEST_F (BridgeFixture, ACallIsAnsweredOnceWithItsIdWhateverItsArgumentsHold)
{
    std::vector<juce::Array<juce::var>> calls;
    make (WebBrowserComponent::Options{}.withNativeFunction ("record", [&calls] (const juce::Array<juce::var>& args, auto done)
    {
        calls.push_back (args);
        done (args.size());
    }));

    const auto zeros = [] (int count) { return juce::String::repeatedString ("0,", count).dropLastCharacters (1); };
    constexpr auto maxValues = WebBridgeCore::pageMessageBounds.maxValues;
    constexpr auto maxArguments = WebBridgeCore::maxCallArguments;

    // Counts around every place where a message's values, or a call's arguments, run out.
    std::vector<int> counts { 0, 1, maxArguments - 2, maxArguments - 1, maxArguments, maxArguments + 1, 2 * maxValues, 100000 };
    for (int k = maxValues - 16; k <= maxValues + 8; ++k)
        counts.push_back (k);

    // The id before the arguments and after them, as a number and in the page's own shape.
    const juce::String ids[] = { "7", "[\"mark\",7]" };
    for (const auto count : counts)
    {
        // 5 and count zeros as arguments, or 5 after one argument of count zeros.
        struct Shape { juce::String params; int arguments; };
        const Shape shapes[] = {
            { "[5" + juce::String (count > 0 ? "," : "") + zeros (count) + "]", std::min (count + 1, maxArguments) },
            { "[[" + zeros (count) + "],5]", 2 },
        };

        for (const auto& shape : shapes)
        {
            for (const auto& id : ids)
            {
                for (const bool idFirst : { false, true })
                {
                    const auto where = "count " + juce::String (count) + ", params " + shape.params.substring (0, 8) + ", id " + id + (idFirst ? " first" : " last");
                    const auto params = "\"params\":" + shape.params;
                    const auto resultId = "\"resultId\":" + id;
                    const auto answersBefore = sent.size();
                    const auto callsBefore = calls.size();

                    EXPECT_TRUE (post (R"({"eventId":"__juce__invoke","payload":{"name":"record",)"
                                       + (idFirst ? resultId + "," + params : params + "," + resultId) + "}}")) << where;

                    // Made once and answered once, with its id.
                    ASSERT_LE (sent.size(), answersBefore + 1) << where;
                    ASSERT_LE (calls.size(), callsBefore + 1) << where;
                    EXPECT_EQ (sent.size(), answersBefore + 1) << where;
                    EXPECT_EQ (calls.size(), callsBefore + 1) << where;

                    if (sent.size() == answersBefore + 1)
                    {
                        EXPECT_EQ (toJsonText (sent.back().payload["promiseId"]), id) << where;
                    }

                    if (calls.size() == callsBefore)
                        continue;

                    const auto& args = calls.back();
                    EXPECT_EQ (args.size(), shape.arguments) << where;

                    if (shape.params.startsWith ("[["))
                    {
                        // The argument stands whole while it fits in the values of its own.
                        EXPECT_EQ (args[0].isVoid(), count + 1 > maxValues) << where;
                        EXPECT_EQ (args[1], juce::var (5)) << where;
                    }
                    else
                    {
                        EXPECT_EQ (args[0], juce::var (5)) << where;
                    }
                }
            }
        }
    }
}

TEST_F (BridgeFixture, ACallIsReadAsTheWholeMessageReadsIt)
{
    // Random messages near the protocol's shape, with repeated, escaped and unknown members,
    // some past the bounds and some broken: where no part holds more values than its bound,
    // the call made and its answer are those of the whole message read at once, a value past
    // the bounds standing as void in both; text that is not JSON makes none.
    std::vector<juce::Array<juce::var>> calls;
    make (WebBrowserComponent::Options{}.withNativeFunction ("record", [&calls] (const juce::Array<juce::var>& args, auto done)
    {
        calls.push_back (args);
        done (args.size());
    }));

    juce::Random random (20261213);
    const char* const names[] = { "eventId", "payload", "name", "params", "resultId", "p\\u0061rams", "x" };
    const char* const scalars[] = { "1", "-2.5", "\"record\"", "\"__juce__invoke\"", "null", "true", "[]", "{}", "\"a\\u00e9\"" };

    const auto member = [&] (const juce::String& value)
    {
        // Now and then an empty name, which no object read may hold.
        const auto* name = random.nextInt (40) == 0 ? "" : names[random.nextInt ((int) std::size (names))];
        return "\"" + juce::String (name) + "\":" + value;
    };

    const auto generate = [&] (auto&& self, int depth) -> juce::String
    {
        const auto kind = random.nextInt (depth > 3 ? 2 : 5);
        if (kind < 2)
            return scalars[random.nextInt ((int) std::size (scalars))];

        juce::StringArray items;
        for (int i = random.nextInt (kind == 2 || random.nextInt (8) == 0 ? 20 : 5); --i >= 0;)
            items.add (kind == 2 ? self (self, depth + 1) : member (self (self, depth + 1)));
        return kind == 2 ? "[" + items.joinIntoString (",") + "]" : "{" + items.joinIntoString (",") + "}";
    };

    // Ids at the depth where they stop being built, and calls with members around the bound.
    const auto resultId = [&]
    {
        const auto depth = 61 + random.nextInt (3);
        return random.nextInt (8) == 0 ? juce::String::repeatedString ("[", depth) + "0" + juce::String::repeatedString ("]", depth)
                                       : generate (generate, 3);
    };

    const auto moreMembers = [&]
    {
        juce::String more;
        for (int i = random.nextInt (6) == 0 ? 12 + random.nextInt (4) : 0; --i >= 0;)
            more << "," << member (generate (generate, 4));
        return more;
    };

    int made = 0;

    for (int n = 0; n < 5000; ++n)
    {
        auto payload = "{\"name\":\"record\",\"params\":" + generate (generate, 3) + ",\"resultId\":" + resultId() + moreMembers() + "}";
        if (random.nextInt (3) == 0)
            payload = generate (generate, 1);

        auto text = R"({"eventId":"__juce__invoke","payload":)" + payload + (random.nextBool() ? R"(,"payload":)" + generate (generate, 1) : "") + "}";
        if (random.nextInt (4) == 0)
            text = text.substring (0, random.nextInt (text.length())) + text.substring (random.nextInt (text.length()));

        const auto whole = parseJsonCuttingBounds (text.toStdString(), { 64, maxJsonObjectMembers });
        const auto answersBefore = sent.size();
        const auto callsBefore = calls.size();
        const auto handled = post (text);

        ASSERT_LE (sent.size(), answersBefore + 1) << text;

        if (! whole.isJson)
        {
            EXPECT_FALSE (handled) << text;
            EXPECT_EQ (sent.size(), answersBefore) << text;
            continue;
        }

        if (whole.value["eventId"].toString() != "__juce__invoke")
            continue;

        const auto call = whole.value["payload"];
        EXPECT_TRUE (handled) << text;
        ASSERT_EQ (sent.size(), answersBefore + 1) << text;
        EXPECT_EQ (toJsonText (sent.back().payload["promiseId"]), toJsonText (call["resultId"])) << text;

        const auto record = call["name"].toString() == "record";
        ASSERT_EQ (calls.size(), callsBefore + (record ? 1 : 0)) << text;

        if (record)
        {
            juce::Array<juce::var> listed;
            if (auto* params = call["params"].getArray())
                for (int i = 0; i < std::min (params->size(), WebBridgeCore::maxCallArguments); ++i)
                    listed.add (params->getReference (i));

            EXPECT_EQ (toJsonText (calls.back()), toJsonText (listed)) << text;
            ++made;
        }
    }

    // The messages reach every path: calls made, and texts refused.
    EXPECT_GT (made, 1000);
    EXPECT_LT (made, 4500);
}

TEST_F (BridgeFixture, AMessageWithARawNulIsRefusedWhole)
{
    std::vector<juce::var> calls;
    make (WebBrowserComponent::Options{}.withNativeFunction ("echo", [&calls] (const juce::Array<juce::var>& args, auto done)
    {
        calls.push_back (args[0]);
        done (args[0]);
    }));

    const std::string call = R"({"eventId":"__juce__invoke","payload":{"name":"echo","params":[7],"resultId":1}})";
    const std::string withNul[] = { call + '\0', call + '\0' + "garbage", call.substr (0, 60) + '\0' + call.substr (60) };

    for (const auto& message : withNul)
        EXPECT_FALSE (core->handlePageMessage (message)) << message.size();

    EXPECT_TRUE (calls.empty());
    EXPECT_TRUE (sent.empty());
}

TEST_F (BridgeFixture, InitialisationDataHasEverySectionTheFrontendReads)
{
    make (withAdder()
              .withEventListener ("ev", [] (juce::var) {})
              .withInitialisationData ("__juce__sliders", "gain")
              .withInitialisationData ("__juce__sliders", "pan")
              .withInitialisationData ("__juce__toggles", "bypass"));

    const auto data = juce::JSON::parse (core->getInitialisationDataJson());
    for (const auto* key : { "__juce__platform", "__juce__functions", "__juce__registeredGlobalEventIds",
                             "__juce__sliders", "__juce__toggles", "__juce__comboBoxes" })
        EXPECT_TRUE (data[key].isArray()) << key;

    EXPECT_EQ (data["__juce__platform"][0].toString(), "linux");
    EXPECT_EQ (data["__juce__functions"][0].toString(), "add");
    EXPECT_EQ (data["__juce__registeredGlobalEventIds"][0].toString(), "ev");
    EXPECT_EQ (data["__juce__sliders"].size(), 2);
    EXPECT_EQ (data["__juce__comboBoxes"].size(), 0);
}

TEST (BridgeScripts, StringLiteralsAreSafeInsideAnyScript)
{
    const juce::String text = juce::String ("a\"b\\c\n\r\t") + juce::String::charToString (0x2028)
                              + juce::String::charToString (0x2029) + "</script>" + juce::String::charToString (1);
    const auto literal = WebBridgeCore::toJavaScriptStringLiteral (text);

    EXPECT_EQ (literal, "\"a\\\"b\\\\c\\u000a\\u000d\\u0009\\u2028\\u2029<\\u002fscript>\\u0001\"");

    // Characters near the escaped ones pass through unchanged, whatever their UTF-8 length.
    const auto chars = [] (std::initializer_list<juce::juce_wchar> list)
    {
        juce::String s;
        for (auto c : list)
            s += juce::String::charToString (c);
        return s;
    };
    const std::pair<juce::String, juce::String> cases[] = {
        { chars ({ 0x7f, 0x80, 0x2027, 0x202a }), "\"\\u007f" + chars ({ 0x80, 0x2027, 0x202a }) + "\"" },
        { chars ({ 0x1f3b5, 0x2028 }) + "<", "\"" + chars ({ 0x1f3b5 }) + "\\u2028<\"" },
        { "</</" + chars ({ 0xe9 }) + "/", "\"<\\u002f<\\u002f" + chars ({ 0xe9 }) + "/\"" },
        { "", "\"\"" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ (WebBridgeCore::toJavaScriptStringLiteral (input), expected) << input;

    const auto script = WebBridgeCore::createEmitScript ("activeNotes", "[]");
    EXPECT_EQ (script, "window.__JUCE__ && window.__JUCE__.backend && "
                       "window.__JUCE__.backend.emitByBackend(\"activeNotes\",\"[]\");");
}

} // namespace
} // namespace tessavine::web
