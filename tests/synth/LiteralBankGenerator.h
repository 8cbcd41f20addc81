#pragma once

#include "synth/WavetableBanks.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tessavine;

/*  The bank generator exactly as the algorithm reads, one sine per partial per sample, with no
    sharing between frames or mip levels; each partial's sines are taken less their mean over the
    frame, which centres the frame. Slow (a few seconds for a bank of 16 partials); the fast
    generator must match it sample for sample.
*/
namespace tessavine::test::literal
{
constexpr double pi = 3.141592653589793;

inline double partialSine (const WavetablePartial& p, int s)
{
    return std::sin (s * (1.0 / 2048.0) * (2.0 * pi) * p.ratio + p.phase);
}

inline double partialMean (const WavetablePartial& p)
{
    double sum = 0.0;

    for (int s = 0; s < 2048; ++s)
        sum += partialSine (p, s);

    return sum * (1.0 / 2048.0);
}

inline void renderPartialFrame (float* out, int frame, int mipLevel, const WavetablePartial* partials, int numPartials)
{
    const double base = 20.0 * std::pow (2.0, mipLevel);
    const double pos = frame / 255.0;
    std::vector<double> means;

    for (int k = 0; k < numPartials; ++k)
        means.push_back (partialMean (partials[k]));

    for (int s = 0; s < 2048; ++s)
    {
        double sum = 0.0, total = 0.0;

        for (int k = 0; k < numPartials; ++k)
        {
            const auto& p = partials[k];

            if (p.ratio * (2.0 * base) > 21600.0)
                continue;

            double w;

            if (p.morphEnd <= p.morphStart)
                w = 1.0;
            else if (pos <= p.morphStart)
                w = 0.0;
            else if (pos >= p.morphEnd)
                w = 1.0;
            else
            {
                const double x = std::sin (((pos - p.morphStart) / (p.morphEnd - p.morphStart)) * pi * 0.5);
                w = x * x;
            }

            w = w * p.amplitude;

            if (w > 0.0001)
            {
                sum += w * (partialSine (p, s) - means[(std::size_t) k]);
                total += w;
            }
        }

        out[s] = (float) (total > 0.0 ? sum * (1.0 / std::max (1.0, total)) : sum);
    }
}

inline void buildPartialBank (float* destination, const WavetablePartial* partials, int numPartials)
{
    float frameBuffer[2048];

    for (int m = 0; m <= 10; ++m)
        for (int f = 0; f <= 255; ++f)
        {
            renderPartialFrame (frameBuffer, f, m, partials, numPartials);
            std::copy (frameBuffer, frameBuffer + 2048, destination + ((std::size_t) m * 256 + (std::size_t) f) * 2048);
        }
}

inline std::vector<float> buildBank (int bankIndex)
{
    std::vector<float> bank (WavetableBanks::samplesPerBank);
    const auto table = WavetableBanks::getPartialTable (bankIndex);
    buildPartialBank (bank.data(), table.partials, table.size);
    return bank;
}
} // namespace tessavine::test::literal
