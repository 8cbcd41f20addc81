#pragma once

#include "common/JsonTextReader.h"
#include "webview/WebBrowserComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tessavine
{
class TextBuilder;
}

namespace tessavine::web
{

/**
    The page bridge as text in, text out: what a page's frontend module sends (JSON messages
    through window.__JUCE__.postMessage) goes in, and events for the page come out as an event
    id with its payload as JSON text. It knows nothing of windows, sockets or processes, so the
    embedded view and any other transport (a test, the page server) share it unchanged.

    The protocol is the one the framework's frontend files speak:
    - page to native: {"eventId":id,"payload":value}; the event "__juce__invoke" with
      {"name","params","resultId"} calls a native function;
    - native to page: backend.emitByBackend(id, text), where text is the payload's JSON; a
      native's answer is the event "__juce__complete" with {"promiseId","result"}.

    Everything runs on the message thread, except that a native function's completion may be
    called from any thread: the answer is then carried to the message thread.
*/
class WebBridgeCore
{
public:
    using Options = WebBrowserComponent::Options;

    /** Receives what goes to the page: an event id and its payload as JSON text. */
    using EventSink = std::function<void (const juce::String& eventId, const juce::String& payloadJson)>;

    /** Takes the native functions, event listeners, initialisation data and resource provider
        of the options.
    */
    explicit WebBridgeCore (const Options& options);

    /** Answers still on their way are dropped. */
    ~WebBridgeCore();

    /** Sets where events for the page go; an empty sink drops them. */
    void setEventSink (EventSink sink);

    /** A new document is starting: answers to calls of earlier documents are dropped, since a
        new document numbers its calls from 0 again. The earlier page has ended (see pageEnded()).
    */
    void pageLoadStarted();

    /** The page has gone without a successor (its process ended, its connection closed): the
        options' lifetime listeners are told, so that what it left open is closed.
    */
    void pageEnded();

    /** Handles one message the page posted, as the UTF-8 bytes it arrived as. A message that is
        not one strict JSON value (see parseJsonCuttingBounds; a raw NUL byte anywhere makes it
        none) or not of the protocol's shape is ignored, and so is an event other than a call
        that holds values past pageMessageBounds.

        A call is taken apart before any of it is built, and each of its fields, and each of
        its first maxCallArguments arguments, is read within pageMessageBounds of its own: so
        its name and id are read whatever its arguments hold, and it is answered once. A value
        past the bounds stands as void in its place, and arguments past maxCallArguments are
        ignored: the function reads its arguments by position as ever. A call whose name or id
        is itself past the bounds is answered as an unknown function, or with no id. The answer
        echoes the id's own text where it reads whole, so that it costs what the call did.
        Returns false if the message was ignored.
    */
    bool handlePageMessage (std::string_view messageUtf8);

    /** What a page message, or each field and argument of a call, may hold. A page sends a
        few dozen values in a message at most (a scale travels as text in one string); past a
        thousand, what a message costs follows its length, not its shape.
    */
    static constexpr JsonBounds pageMessageBounds { 64, maxJsonObjectMembers, 1024 };

    /** The most arguments of a call that are read; no native function lists more than a few. */
    static constexpr int maxCallArguments = 16;

    /** Sends an event to the page (through the sink). */
    void emitEvent (const juce::Identifier& eventId, const juce::var& payload);

    /** Serves a resource through the options' provider; no provider or no resource gives no
        value.
    */
    std::optional<WebBrowserComponent::Resource> getResource (const juce::String& path) const;

    /** window.__JUCE__.initialisationData as JSON: the six arrays the frontend module reads
        (platform "linux", function names, global event ids, sliders, toggles, combo boxes) and
        any other names the options added.
    */
    juce::String getInitialisationDataJson() const;

    /** The script that defines window.__JUCE__ at document start, followed by the options'
        user scripts. postFunction is a script expression of a function (text) that hands the
        text to the transport, for example "(text) => window.__send(text)".
    */
    juce::String createBootstrapScript (const juce::String& postFunction) const;

    /** A script that delivers an event to the page; it does nothing (and throws nothing) when
        the page has no bridge yet.
    */
    static juce::String createEmitScript (const juce::String& eventId, const juce::String& payloadJson);

    /** The text as a JavaScript string literal in double quotes, safe inside any script: every
        control character, U+2028, U+2029 and "</" are escaped.
    */
    static juce::String toJavaScriptStringLiteral (const juce::String& text);

    /** Appends toJavaScriptStringLiteral's text to a script being built. */
    static void appendJavaScriptStringLiteral (TextBuilder& script, const juce::String& text);

private:
    struct Link;
    struct Answer;

    void invokeNativeFunction (const JsonOutline* payload);
    void deliverAnswer (int generation, const std::string& resultIdJson, const juce::var& result);

    Options options;
    EventSink sink;
    int generation = 0;
    std::shared_ptr<Link> link;

    JUCE_DECLARE_NON_COPYABLE (WebBridgeCore)
};

} // namespace tessavine::web
