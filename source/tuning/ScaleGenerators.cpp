/*
 * Builds cents lists for equal divisions, harmonic-series segments and alternating generator
 * stacks from clamped arguments. The harmonic and rank-2 generators hand their raw values to
 * normaliseScale, which wraps them into the period, sorts them, drops near duplicates and appends
 * the period. The equal division is already built in order and skips that step.
 */
#include "tuning/ScaleGenerators.h"

#include <algorithm>
#include <cmath>

namespace tessavine
{
namespace
{
double clampPeriod (double period) noexcept
{
    // Written so that NaN takes the upper limit.
    auto clamped = period < 2400.0 ? period : 2400.0;
    return clamped < 100.0 ? 100.0 : clamped;
}

double wrapIntoPeriod (double value, double period) noexcept
{
    // Far-away values are brought near first, so the stepping below stays short.
    constexpr double maxSteps = 64.0;

    // fmod keeps the sign, so -100000 in a 1200 period becomes -400, and the loop below lifts it
    // to 800.
    if (std::abs (value) > maxSteps * period)
        value = std::fmod (value, period);

    while (value < 0.0)
        value += period;

    // A value exactly on the period wraps to 0, so a harmonic landing on 2/1 merges with the
    // unison in normaliseScale.
    while (value >= period)
        value -= period;

    return value;
}
} // namespace

std::vector<double> generateEdoScale (int divisionCount, double period)
{
    const auto count = std::max (std::min (divisionCount, 72), 2);
    const auto step = clampPeriod (period) / count;

    std::vector<double> values;
    values.reserve ((size_t) count + 1);

    for (int k = 0; k <= count; ++k)
        values.push_back (k * step);

    return values;
}

std::vector<double> generateHarmonicScale (int startHarmonic, int endHarmonic)
{
    const auto start = std::max (std::min (startHarmonic, 32), 1);
    // The min is taken before the max, so start 32 forces end to 33 however large endHarmonic is.
    const auto end = std::max (std::min (endHarmonic, 64), start + 1);

    std::vector<double> values;
    values.reserve ((size_t) (end - start) + 1);
    values.push_back (0.0);

    for (int h = start + 1; h <= end; ++h)
        values.push_back (1200.0 * std::log2 ((double) h / (double) start));

    return normaliseScale (std::move (values), 1200.0);
}

std::vector<double> generateRank2Scale (double generator, double period, int noteCount)
{
    const auto clampedPeriod = clampPeriod (period);
    auto step = generator < clampedPeriod - 1.0 ? generator : clampedPeriod - 1.0;
    step = step < 1.0 ? 1.0 : step;
    const auto count = std::max (std::min (noteCount, 31), 3);

    std::vector<double> values;
    values.reserve ((size_t) count);
    values.push_back (0.0);

    for (int j = 1; j < count; ++j)
    {
        // j = 1, 2, 3, 4 give +1, -1, +2, -2 generators; generator 700, period 1200 and count 5
        // give 0, 700, -700, 1400, -1400, normalised to 0, 200, 500, 700, 1000, 1200.
        const auto multiple = (j + 1) / 2;
        values.push_back ((j % 2 == 1 ? multiple : -multiple) * step);
    }

    return normaliseScale (std::move (values), clampedPeriod);
}

std::vector<double> normaliseScale (std::vector<double> values, double period)
{
    values.erase (std::remove_if (values.begin(), values.end(), [] (double v) { return ! std::isfinite (v); }),
                  values.end());

    if (period > 0.0 && std::isfinite (period))
        for (auto& value : values)
            value = wrapIntoPeriod (value, period);

    std::sort (values.begin(), values.end());

    std::vector<double> kept;
    kept.reserve (values.size() + 1);

    // Only the last kept value is compared, so 0, 0.06, 0.12 keeps 0 and 0.12.
    for (const auto value : values)
        if (kept.empty() || ! isWithinTenthCent (value, kept.back()))
            kept.push_back (value);

    kept.push_back (period);
    return kept;
}

bool isWithinTenthCent (double a, double b) noexcept
{
    return std::abs (a - b) < 0.1;
}
} // namespace tessavine
