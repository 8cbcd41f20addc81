/*
 * Builds one line of space-separated tokens for each FactLine object and writes it to stdout when
 * the object is destroyed. Every appender goes through append, so the key word comes first and the
 * fields follow in call order. quote and formatNumber are static and also serve other code that
 * needs the same text forms. parseFiniteNumber and toDecibels are free helpers for reading numbers
 * and converting levels.
 */
#include "Report.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

namespace tessavine::host
{

FactLine::FactLine (const char* key) : line (key) {}

// std::endl ends the line and flushes it, so a temporary FactLine reaches stdout at the end of its
// full expression.
FactLine::~FactLine()
{
    std::cout << line.toStdString() << std::endl;
}

FactLine& FactLine::append (const juce::String& token)
{
    // The leading space separates tokens. The key given to the constructor is the first token and
    // needs none.
    line << ' ' << token;
    return *this;
}

FactLine& FactLine::word (const juce::String& token)           { return append (token); }
FactLine& FactLine::quoted (const juce::String& text)          { return append (quote (text)); }
FactLine& FactLine::integer (juce::int64 value)                { return append (juce::String (value)); }
FactLine& FactLine::number (double value, int decimals)        { return append (formatNumber (value, decimals)); }

FactLine& FactLine::word (const char* name, const juce::String& token)    { return append (juce::String (name) + "=" + token); }
FactLine& FactLine::quoted (const char* name, const juce::String& text)   { return append (juce::String (name) + "=" + quote (text)); }
FactLine& FactLine::integer (const char* name, juce::int64 value)         { return append (juce::String (name) + "=" + juce::String (value)); }
FactLine& FactLine::flag (const char* name, bool value)                   { return append (juce::String (name) + (value ? "=true" : "=false")); }

FactLine& FactLine::number (const char* name, double value, int decimals)
{
    return append (juce::String (name) + "=" + formatNumber (value, decimals));
}

juce::String FactLine::quote (const juce::String& text)
{
    juce::String result ("\"");

    for (auto c : text)
    {
        // A backslash or double quote gets a backslash in front of it, so a"b is written as
        // "a\"b".
        if (c == '"' || c == '\\')
            result << '\\' << juce::String::charToString (c);
        else if (c < 0x20 || c == 0x7f)
            result << ' ';   // one fact per line: no control characters inside a text
        else
            result << juce::String::charToString (c);
    }

    return result + "\"";
}

juce::String FactLine::formatNumber (double value, int decimals)
{
    if (std::isnan (value))
        return "nan";

    if (std::isinf (value))
        return value > 0 ? "inf" : "-inf";

    char buffer[64];
    // decimals is clamped to 0..17. For example, number(0.8) with the default 6 gives 0.800000.
    std::snprintf (buffer, sizeof (buffer), "%.*f", juce::jlimit (0, 17, decimals), value);
    return buffer;
}

std::optional<double> parseFiniteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    // Letters other than e and E fail the character filter, which refuses "nan" and "inf".
    // Requiring a digit refuses texts such as "+", "." or "e".
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.eE+-")
        || ! trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();

    // This refuses values that overflow, such as "1e999".
    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

double toDecibels (double linear)
{
    // For example, 0.5 gives about -6.02. Zero and negative inputs give -inf instead of a log
    // error.
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity();
}

} // namespace tessavine::host
