#include "webview/WebBridgeCore.h"

#include "common/ExternalInput.h"
#include "common/JsonTextReader.h"
#include "common/JsonTextWriter.h"
#include "common/TextBuilder.h"

#include <BridgeScripts.h>
#include <juce_events/juce_events.h>

#include <atomic>

namespace tessavine::web
{

// Shared by the core and every completion it gave out, so that an answer arriving after the
// core is gone finds nothing to send to. Read and cleared on the message thread only.
struct WebBridgeCore::Link
{
    WebBridgeCore* core = nullptr;
};

// One call's answer. Every copy of the completion shares it, so the page gets exactly one
// answer: the first; one dropped without answering answers with no value.
struct WebBridgeCore::Answer
{
    Answer (std::shared_ptr<Link> l, int g, std::string id)
        : link (std::move (l)), generation (g), resultIdJson (std::move (id)) {}

    ~Answer() { answer ({}); }

    void answer (juce::var result)
    {
        if (answered.exchange (true))
            return;

        // Answered once: the id, as long as the call's message may be, is moved, not copied.
        auto deliver = [l = link, g = generation, id = std::move (resultIdJson), r = std::move (result)]
        {
            if (l->core != nullptr)
                l->core->deliverAnswer (g, id, r);
        };

        if (juce::MessageManager::existsAndIsCurrentThread())
            deliver();
        else
            juce::MessageManager::callAsync (std::move (deliver));
    }

    std::shared_ptr<Link> link;
    int generation;
    std::string resultIdJson;
    std::atomic<bool> answered { false };
};

WebBridgeCore::WebBridgeCore (const Options& o)
    : options (o), link (std::make_shared<Link>())
{
    link->core = this;
}

WebBridgeCore::~WebBridgeCore()
{
    link->core = nullptr;
}

void WebBridgeCore::setEventSink (EventSink newSink)
{
    sink = std::move (newSink);
}

void WebBridgeCore::pageLoadStarted()
{
    ++generation;
    pageEnded();
}

void WebBridgeCore::pageEnded()
{
    for (auto* listener : options.getLifetimeListeners())
        listener->webViewPageEnded();
}

namespace
{
/** Whether a value is an object that reading within pageMessageBounds keeps, for its members. */
bool isObjectWithinBounds (const JsonOutline* value)
{
    return value != nullptr && value->membersWithinBounds;
}

/** An object's member; the last one where a name repeats, as a parsed object holds it. */
const JsonOutline* findMember (const JsonOutline* object, std::string_view name)
{
    for (auto member = object->parts.rbegin(); member != object->parts.rend(); ++member)
        if (member->name == name)
            return &*member;

    return nullptr;
}

/** A value found at the given depth of a message, read within the bounds left to it there. */
BoundedJson readPart (const JsonOutline* part, int depth)
{
    if (part == nullptr)
        return {};

    auto bounds = WebBridgeCore::pageMessageBounds;
    bounds.maxDepth -= depth;
    return parseJsonCuttingBounds (part->text, bounds);
}

/** The JSON text that an answer echoes for a value found at the given depth: the value's own
    text where it reads whole and is UTF-8 throughout, so that the page gets back exactly what
    it sent, at the cost of a copy; otherwise what reading it gives (null for none), with each
    value past the bounds as null. Writing the read value again would cost more than the
    message did: a string of escaped quotes reads into half its length and writes back into
    its whole length again.
*/
std::string echoedJson (const JsonOutline* part, int depth)
{
    const auto read = readPart (part, depth);

    if (read.isJson && ! read.anyCut && ExternalInput::isWellFormedUtf8 (part->text.data(), part->text.size()))
        return std::string (part->text);

    return toJsonText (read.value).toStdString();
}
} // namespace

bool WebBridgeCore::handlePageMessage (std::string_view messageUtf8)
{
    // The page is outside input: only one strict JSON value is read, never by JUCE's parser,
    // and from its bytes, since a juce::String would end the text at a NUL. It is taken apart
    // down to a call's arguments before anything is built.
    constexpr auto keptParts = (size_t) std::max (pageMessageBounds.maxMembers, maxCallArguments);
    const auto message = outlineJson (messageUtf8, keptParts, 3, pageMessageBounds);

    if (! message.isJson || ! isObjectWithinBounds (&message))
        return false;

    const auto* eventIdPart = findMember (&message, "eventId");
    const auto eventId = readPart (eventIdPart, 1).value.toString();

    if (eventIdPart == nullptr || eventId.isEmpty())
        return false;

    if (eventId == "__juce__invoke")
    {
        invokeNativeFunction (findMember (&message, "payload"));
        return true;
    }

    const auto whole = parseJsonCuttingBounds (messageUtf8, pageMessageBounds);

    if (whole.anyCut)
        return false;

    const auto payload = whole.value.getProperty ("payload", {});

    // Copies: a listener may rebuild nothing here, but it may emit, and the list is ours.
    for (const auto& listener : options.getEventListeners())
        if (listener.eventId.toString() == eventId && listener.listener)
            listener.listener (payload);

    return true;
}

void WebBridgeCore::invokeNativeFunction (const JsonOutline* payload)
{
    // The payload is the message's second level, its members the third, the arguments the
    // fourth: each is read with the depth left to it, and with a count of values of its own.
    juce::String name;
    std::string resultIdJson = "null";
    juce::Array<juce::var> params;

    if (isObjectWithinBounds (payload))
    {
        name = readPart (findMember (payload, "name"), 2).value.toString();
        resultIdJson = echoedJson (findMember (payload, "resultId"), 2);

        if (const auto* arguments = findMember (payload, "params"); arguments != nullptr && arguments->isArray)
            for (size_t i = 0; i < std::min (arguments->parts.size(), (size_t) maxCallArguments); ++i)
                params.add (readPart (&arguments->parts[i], 3).value);
    }

    auto answer = std::make_shared<Answer> (link, generation, std::move (resultIdJson));
    WebBrowserComponent::NativeFunctionCompletion completion = [answer] (juce::var result)
    {
        answer->answer (std::move (result));
    };

    for (const auto& function : options.getNativeFunctions())
    {
        if (function.name.toString() == name && function.function)
        {
            function.function (params, std::move (completion));
            return;
        }
    }

    // Unknown name: the page's promise still settles, with no value.
    completion ({});
}

void WebBridgeCore::deliverAnswer (int answerGeneration, const std::string& resultIdJson, const juce::var& result)
{
    if (answerGeneration != generation || ! sink)
        return;

    // The payload toJsonText writes for {"promiseId":id,"result":result}, with the id's text
    // as it came.
    const auto resultJson = toJsonText (result);
    TextBuilder payload;
    payload.reserve (resultIdJson.size() + (size_t) resultJson.getNumBytesAsUTF8() + 32);
    payload << "{\"promiseId\":";
    payload.append (resultIdJson);
    payload << ",\"result\":" << resultJson << '}';
    sink ("__juce__complete", payload.toString());
}

void WebBridgeCore::emitEvent (const juce::Identifier& eventId, const juce::var& payload)
{
    if (sink)
        sink (eventId.toString(), toJsonText (payload));
}

std::optional<WebBrowserComponent::Resource> WebBridgeCore::getResource (const juce::String& path) const
{
    if (const auto& provider = options.getResourceProvider())
        return provider (path);

    return std::nullopt;
}

juce::String WebBridgeCore::getInitialisationDataJson() const
{
    auto* data = new juce::DynamicObject();

    auto arrayOf = [] (auto&& fill)
    {
        juce::Array<juce::var> items;
        fill (items);
        return juce::var (items);
    };

    data->setProperty ("__juce__platform", arrayOf ([] (auto& a) { a.add ("linux"); }));
    data->setProperty ("__juce__functions", arrayOf ([this] (auto& a)
    {
        for (const auto& f : options.getNativeFunctions())
            a.addIfNotAlreadyThere (f.name.toString());
    }));
    data->setProperty ("__juce__registeredGlobalEventIds", arrayOf ([this] (auto& a)
    {
        for (const auto& l : options.getEventListeners())
            a.addIfNotAlreadyThere (l.eventId.toString());
    }));

    for (const auto* name : { "__juce__sliders", "__juce__toggles", "__juce__comboBoxes" })
        data->setProperty (name, juce::Array<juce::var>());

    for (const auto& item : options.getInitialisationData())
    {
        const juce::Identifier name (item.name.isNotEmpty() ? item.name : juce::String ("_"));
        auto existing = data->getProperty (name);

        if (auto* array = existing.getArray())
            array->add (item.value);
        else
            data->setProperty (name, juce::Array<juce::var> { item.value });
    }

    return toJsonText (juce::var (data));
}

juce::String WebBridgeCore::createBootstrapScript (const juce::String& postFunction) const
{
    juce::String script;
    script << juce::String::fromUTF8 (BridgeScripts::bootstrap_js, BridgeScripts::bootstrap_jsSize)
           << "(" << getInitialisationDataJson() << ",\n" << postFunction << ");\n";

    for (const auto& userScript : options.getUserScripts())
        script << userScript << "\n";

    return script;
}

juce::String WebBridgeCore::createEmitScript (const juce::String& eventId, const juce::String& payloadJson)
{
    TextBuilder script;
    script.reserve ((size_t) (payloadJson.getNumBytesAsUTF8() + eventId.getNumBytesAsUTF8()) + 128);
    script << "window.__JUCE__ && window.__JUCE__.backend && window.__JUCE__.backend.emitByBackend(";
    appendJavaScriptStringLiteral (script, eventId);
    script << ',';
    appendJavaScriptStringLiteral (script, payloadJson);
    script << ");";
    return script.toString();
}

juce::String WebBridgeCore::toJavaScriptStringLiteral (const juce::String& text)
{
    TextBuilder literal;
    appendJavaScriptStringLiteral (literal, text);
    return literal.toString();
}

void WebBridgeCore::appendJavaScriptStringLiteral (TextBuilder& out, const juce::String& text)
{
    // Works on the UTF-8 bytes: every byte that needs an escape is ASCII, apart from the two
    // line separators U+2028 and U+2029 (E2 80 A8 and E2 80 A9), which end a line in older
    // JavaScript engines.
    static constexpr char hexDigits[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto numBytes = text.getNumBytesAsUTF8();

    out.reserve (out.getNumBytes() + numBytes + 8);
    out << '"';

    const auto escape = [&out] (unsigned int code)
    {
        const char sequence[] = { '\\', 'u', hexDigits[(code >> 12) & 15], hexDigits[(code >> 8) & 15],
                                  hexDigits[(code >> 4) & 15], hexDigits[code & 15], 0 };
        out << sequence;
    };

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = bytes[i];

        if (c == '\\' || c == '"')
            out << '\\' << (char) c;
        else if (c < 0x20 || c == 0x7f || (c == '/' && i > 0 && bytes[i - 1] == '<'))
            escape (c);
        else if (c == 0xe2 && i + 2 < numBytes && bytes[i + 1] == 0x80 && (bytes[i + 2] == 0xa8 || bytes[i + 2] == 0xa9))
        {
            escape (bytes[i + 2] == 0xa8 ? 0x2028u : 0x2029u);
            i += 2;
        }
        else
            out << (char) c;
    }

    out << '"';
}

} // namespace tessavine::web
