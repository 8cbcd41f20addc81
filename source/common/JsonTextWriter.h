#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/**
    Builders of the compact JSON texts the editor hands to its page: cents lists, records of
    the tuning library and the presets, and event payloads.

    Every text is strict JSON that any parser accepts: no white space, "." as the decimal
    point whatever the process locale, every digit of large numbers, null for a number that
    is not finite, and strings with every control character escaped. The builders keep no
    state and may be called from any thread.

    Records are written as member lists (the inside of an object: "a":1,"b":"x") and element
    lists (the inside of an array), then wrapped:

    @code
    juce::String elements;
    for (auto& preset : presets)
    {
        juce::String members;
        appendJsonString (members, "name", preset.name);
        appendJsonInt (members, "isFactory", preset.isFactory ? 1 : 0);
        if (elements.isNotEmpty())
            elements << ',';
        elements << wrapJsonObject (members);
    }
    auto text = wrapJsonArray (elements);
    @endcode
*/
namespace tessavine
{

/** Returns the text escaped for use between the double quotes of a JSON string: backslash and
    double quote get a backslash, the control characters U+0000..U+001F become \b \f \n \r \t
    or \u00XX, and everything else (non-ASCII letters included) stays as its UTF-8 bytes.
    Bytes that are not well-formed UTF-8 (an encoded surrogate, a Latin-1 letter) become
    U+FFFD each, so the page always gets UTF-8; every builder below escapes this way.
*/
juce::String escapeJsonString (const juce::String& text);

/** Returns a JSON number with exactly the given number of decimals (0..60) in fixed notation,
    such as "701.955000" or "-0.0000", or "null" when the value is not finite.
*/
juce::String formatJsonNumber (double value, int decimals);

/** Returns a JSON array of the values, each with 6 decimals: "[0.000000,100.000000]". */
juce::String toJsonArray (const std::vector<double>& values);

/** Returns a JSON array of the texts (UTF-8 bytes), each as an escaped JSON string. */
juce::String toJsonStringArray (const std::vector<std::string>& texts);

/** Appends the member "name":value to a member list, with a comma when the list is not
    empty. The name is a plain ASCII literal written as it is. Returns the list.
*/
juce::String& appendJsonInt (juce::String& members, const char* name, int value);

/** Appends "name":value with the given number of decimals (null when not finite). */
juce::String& appendJsonDouble (juce::String& members, const char* name, double value, int decimals);

/** Appends "name":"value" with the value escaped by escapeJsonString(). */
juce::String& appendJsonString (juce::String& members, const char* name, const juce::String& value);

/** Returns "{" + members + "}". */
juce::String wrapJsonObject (const juce::String& members);

/** Returns "[" + elements + "]". */
juce::String wrapJsonArray (const juce::String& elements);

/** Writes a juce::var as compact JSON text.

    Strings are escaped as by escapeJsonString(); ints and int64s are written as integers;
    doubles in their shortest form that reads back to the same value (exponent notation when
    that is shorter, "1e+300"), null when not finite; void, undefined, methods and binary
    data as null; objects with their properties in order. Nesting deeper than 256 levels
    (such as a structure that contains itself) is cut off with null.
*/
juce::String toJsonText (const juce::var& value);

} // namespace tessavine
