/*
 * Writes strict JSON text by hand. escapeJsonString quotes string contents, and formatJsonNumber
 * writes fixed-decimal numbers that ignore the locale. appendJsonInt and appendJsonDouble add
 * "name":value members to a comma-separated list, which wrapJsonObject and wrapJsonArray then
 * enclose. toJsonText walks a juce::var recursively through writeValue and reuses the same string
 * escaping.
 */
#include "editor/webview/JsonStandIn.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tessavine::web::detail
{

juce::String escapeJsonString (const juce::String& text)
{
    juce::String out;
    // The 8 spare bytes leave room for a few escapes before the string must grow.
    out.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '\\': out << "\\\\"; break;
            case '"':  out << "\\\""; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                if (c < 0x20)
                    out << "\\u00" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
                else
                    out += c;
        }
    }

    return out;
}

juce::String formatJsonNumber (double value, int decimals)
{
    if (! std::isfinite (value))
        return "null";

    // The clamp keeps the requested precision within what the buffer below can hold.
    decimals = juce::jlimit (0, 60, decimals);
    // Sized for the largest double in fixed notation: 309 integer digits, 60 decimals, a sign and
    // a point still fit within 400 characters.
    char buffer[400];
    // "%.*f" is the C locale's unless someone calls setlocale(LC_NUMERIC); to_chars never
    // looks at a locale.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value,
                                       std::chars_format::fixed, decimals);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

static juce::String& appendName (juce::String& members, const char* name)
{
    // A comma only before the second and later members, so the first member has none.
    if (members.isNotEmpty())
        members << ',';
    // Returns the string so the caller can stream the value straight after the colon.
    return members << '"' << name << "\":";
}

juce::String& appendJsonInt (juce::String& members, const char* name, int value)
{
    return appendName (members, name) << value;
}

juce::String& appendJsonDouble (juce::String& members, const char* name, double value, int decimals)
{
    return appendName (members, name) << formatJsonNumber (value, decimals);
}

juce::String wrapJsonObject (const juce::String& members)  { return "{" + members + "}"; }
juce::String wrapJsonArray (const juce::String& elements)  { return "[" + elements + "]"; }

static void writeValue (juce::String& out, const juce::var& value, int depth)
{
    // Nesting deeper than 256 levels is written as null, which bounds the recursion on deeply
    // nested or self-referencing values.
    if (depth > 256)
    {
        out << "null";
        return;
    }

    if (value.isString())
    {
        out << '"' << escapeJsonString (value.toString()) << '"';
    }
    else if (value.isBool())
    {
        out << (static_cast<bool> (value) ? "true" : "false");
    }
    else if (value.isInt() || value.isInt64())
    {
        out << juce::String (static_cast<juce::int64> (value));
    }
    else if (value.isDouble())
    {
        const auto d = static_cast<double> (value);

        if (! std::isfinite (d))
        {
            out << "null";
            return;
        }

        char buffer[64];
        // Without a format, to_chars writes the shortest text that reads back as the same double,
        // for example 0.1 rather than 0.1000000000000000055.
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), d);
        out << juce::String (buffer, (size_t) (result.ptr - buffer));
    }
    else if (auto* array = value.getArray())
    {
        out << '[';
        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << ',';
            writeValue (out, array->getReference (i), depth + 1);
        }
        out << ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out << '{';
        bool first = true;
        for (auto& property : object->getProperties())
        {
            if (! first)
                out << ',';
            first = false;
            out << '"' << escapeJsonString (property.name.toString()) << "\":";
            writeValue (out, property.value, depth + 1);
        }
        out << '}';
    }
    else
    {
        // Void, undefined, methods, binary data and any other kind become null.
        out << "null";
    }
}

juce::String toJsonText (const juce::var& value)
{
    juce::String out;
    writeValue (out, value, 0);
    return out;
}

} // namespace tessavine::web::detail
