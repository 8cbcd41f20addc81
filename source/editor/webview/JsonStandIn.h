#pragma once

#include <juce_core/juce_core.h>

/**
    The few JSON text builders the web-view layer and the editor's events need, kept private to
    the layer until the shared builders replace them. Strict JSON: every control character
    escaped, "." decimals whatever the locale, every digit of large numbers, null for values
    that are not finite.
*/
namespace tessavine::web::detail
{

/** The text escaped for the inside of a JSON string. */
juce::String escapeJsonString (const juce::String& text);

/** Fixed notation with the given decimals (0..60), or "null" when the value is not finite. */
juce::String formatJsonNumber (double value, int decimals);

/** Appends "name":value to a member list. */
juce::String& appendJsonInt (juce::String& members, const char* name, int value);

/** Appends "name":value with the given decimals. */
juce::String& appendJsonDouble (juce::String& members, const char* name, double value, int decimals);

/** "{" + members + "}". */
juce::String wrapJsonObject (const juce::String& members);

/** "[" + elements + "]". */
juce::String wrapJsonArray (const juce::String& elements);

/** A juce::var as compact JSON text. */
juce::String toJsonText (const juce::var& value);

} // namespace tessavine::web::detail
