#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace tuning_test
{
/** Reads "0, 93.9, 195.8" into doubles, as the values read in text. */
inline std::vector<double> parseList (const std::string& text)
{
    std::vector<double> values;
    const char* cursor = text.c_str();

    while (*cursor != 0)
    {
        char* end = nullptr;
        values.push_back (std::strtod (cursor, &end));
        cursor = end;

        while (*cursor == ',' || *cursor == ' ')
            ++cursor;
    }

    return values;
}

/** k * step for k = 0 .. count - 1, the step computed first. */
inline std::vector<double> multiples (double step, int count)
{
    std::vector<double> values;

    for (int k = 0; k < count; ++k)
        values.push_back (k * step);

    return values;
}
} // namespace tuning_test
