#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <iterator>

/** Writes a number in fixed-point notation with the given number of decimals and "." as
    the decimal point ("1200.000000" for 1200 with six), whatever locale the host process
    has set, and with every digit of large values.

    juce::String (double, int) follows the process-wide C++ locale and cuts long numbers,
    so files and pages that other programs read use this instead. Values that are not
    finite are written "nan", "inf" or "-inf".
*/
inline juce::String formatDecimal (double value, int decimals)
{
    // Room for the 309 integer digits of the largest double, a sign, the point and the decimals.
    char digits[400];
    const auto result = std::to_chars (std::begin (digits), std::end (digits), value,
                                       std::chars_format::fixed, juce::jlimit (0, 60, decimals));

    if (result.ec != std::errc())
        return {};

    return juce::String (digits, (size_t) (result.ptr - digits));
}
