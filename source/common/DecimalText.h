#pragma once

#include "common/TextBuilder.h"

namespace tessavine
{
/** Writes a number in fixed-point notation with the given number of decimals and "." as
    the decimal point ("1200.000000" for 1200 with six), whatever locale the host process
    has set, and with every digit of large values.

    juce::String (double, int) follows the process-wide C++ locale and cuts long numbers,
    so files and pages that other programs read use this instead. Values that are not
    finite are written "nan", "inf" or "-inf".
*/
inline juce::String formatDecimal (double value, int decimals)
{
    return TextBuilder().appendDecimal (value, decimals).toString();
}
} // namespace tessavine
