#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace tessavine::test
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
} // namespace tessavine::test

#include <locale>

namespace tessavine::test
{
/** Makes the process-wide C++ locale one that writes "1.234,5" (as a host or another
    plug-in in the same process may do) for as long as it lives. */
class CommaDecimalLocale
{
public:
    CommaDecimalLocale() : previous (std::locale::global (std::locale (std::locale::classic(), new CommaPunctuation))) {}
    ~CommaDecimalLocale() { std::locale::global (previous); }

private:
    struct CommaPunctuation : public std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    std::locale previous;
};
} // namespace tessavine::test
