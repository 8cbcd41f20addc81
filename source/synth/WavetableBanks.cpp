/*
 * Builds the wavetable banks from partial tables and caches them for the whole program. For each
 * mip level and frame, the generator weighs every partial by its morph window and the level's band
 * limit. It then writes a normalised weighted sum of mean-free sine cycles, and copies any frame
 * whose weights repeat one already written. WavetableBankStore keeps one slot per bank. A slot
 * builds lazily on its first getBank under its own lock and publishes the result through an atomic
 * ready flag, so getBankIfReady can be polled without blocking. Prewarming hands banks to several
 * threads through takeNextBank, most recently requested first, then waits for banks still being
 * built elsewhere; WavetableBanks exposes one shared store and recipe lookups with clamped
 * indices.
 */
#include "synth/WavetableBanks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <thread>
#include <vector>

#if defined (__linux__)
 #include <sys/mman.h>
#endif

namespace tessavine
{
namespace
{
// The triangle phases and every sine argument below use this one value, so a phase of pi and the 2
// pi of a cycle agree exactly.
constexpr double pi = 3.141592653589793;

// Name and partials of one bank; size is the partial count, which makeRecipe takes from the array
// length so no separate count has to be kept in step.
struct BankRecipe
{
    const char* name;
    const WavetablePartial* partials;
    int size;
};

// N is deduced from the array reference, so passing a plain pointer instead of an array does not
// compile.
template <std::size_t N>
constexpr BankRecipe makeRecipe (const char* name, const WavetablePartial (&partials)[N])
{
    return { name, partials, (int) N };
}

// Partial tables as (ratio, morphStart, morphEnd, amplitude, phase), in the order the generator
// sums them. The values are exact as listed: the "Square" and "Triangle" amplitudes are
// four-decimal roundings, and "Triangle" takes its alternating signs from the phase pi.
constexpr WavetablePartial jiHarmonicPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 2.0, 0.05, 0.25, 0.7, 0.0 },
    { 1.5, 0.1, 0.35, 0.5, 0.0 },
    { 1.25, 0.15, 0.4, 0.4, 0.0 },
    { 3.0, 0.25, 0.5, 0.35, 0.0 },
    { 2.5, 0.3, 0.55, 0.3, 0.0 },
    { 4.0, 0.35, 0.6, 0.25, 0.0 },
    { 1.875, 0.4, 0.65, 0.2, 0.0 },
    { 1.2, 0.5, 0.75, 0.18, 0.0 },
    { 5.0, 0.55, 0.8, 0.15, 0.0 },
    { 6.0, 0.65, 0.85, 0.12, 0.0 },
    { 1.666667, 0.7, 0.9, 0.1, 0.0 },
};

constexpr WavetablePartial warmAnalogPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 2.0, 0.03, 0.15, 0.5, 0.0 },
    { 3.0, 0.08, 0.25, 0.33, 0.0 },
    { 4.0, 0.12, 0.3, 0.25, 0.0 },
    { 5.0, 0.18, 0.4, 0.2, 0.0 },
    { 6.0, 0.25, 0.45, 0.16, 0.0 },
    { 7.0, 0.3, 0.5, 0.14, 0.0 },
    { 8.0, 0.38, 0.55, 0.12, 0.0 },
    { 9.0, 0.45, 0.65, 0.1, 0.0 },
    { 10.0, 0.52, 0.72, 0.08, 0.0 },
    { 11.0, 0.6, 0.8, 0.06, 0.0 },
    { 12.0, 0.7, 0.9, 0.05, 0.0 },
};

// Ratios such as 1.003 and 0.997 are not whole numbers, so their cycles have a nonzero mean, which
// cycleOf subtracts before any frame uses them.
constexpr WavetablePartial choirPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 1.003, 0.02, 0.08, 0.8, 1.2 },
    { 0.997, 0.02, 0.08, 0.8, 2.5 },
    { 2.0, 0.04, 0.15, 0.5, 0.4 },
    { 2.005, 0.06, 0.18, 0.4, 1.8 },
    { 3.0, 0.08, 0.22, 0.75, 0.7 },
    { 4.0, 0.12, 0.3, 0.25, 1.5 },
    { 5.0, 0.16, 0.35, 0.65, 2.2 },
    { 6.0, 0.2, 0.4, 0.7, 0.3 },
    { 7.0, 0.28, 0.48, 0.2, 1.9 },
    { 8.0, 0.35, 0.55, 0.18, 2.8 },
    { 9.0, 0.4, 0.6, 0.45, 0.6 },
    { 10.0, 0.45, 0.65, 0.5, 3.1 },
    { 12.0, 0.55, 0.75, 0.35, 1.4 },
    { 14.0, 0.62, 0.82, 0.2, 2.0 },
    { 16.0, 0.72, 0.9, 0.1, 0.9 },
};

constexpr WavetablePartial stringsPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 2.0, 0.04, 0.18, 0.55, 0.0 },
    { 3.0, 0.08, 0.22, 0.4, 0.0 },
    { 4.0, 0.12, 0.28, 0.3, 0.0 },
    { 5.0, 0.16, 0.35, 0.24, 0.0 },
    { 6.0, 0.22, 0.42, 0.2, 0.0 },
    { 7.0, 0.28, 0.5, 0.17, 0.0 },
    { 8.0, 0.35, 0.58, 0.14, 0.0 },
    { 9.0, 0.42, 0.65, 0.11, 0.0 },
    { 10.0, 0.5, 0.72, 0.09, 0.0 },
    { 11.0, 0.58, 0.8, 0.07, 0.0 },
    { 12.0, 0.66, 0.88, 0.05, 0.0 },
};

// Most ratios here are not whole numbers, so these partials depend fully on the per-cycle mean
// removal in cycleOf to keep frames centred.
constexpr WavetablePartial glassPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 2.76, 0.05, 0.2, 0.55, 0.0 },
    { 5.404, 0.1, 0.3, 0.4, 0.0 },
    { 8.933, 0.18, 0.4, 0.25, 0.0 },
    { 1.506, 0.25, 0.45, 0.45, 0.0 },
    { 3.516, 0.32, 0.52, 0.3, 0.0 },
    { 6.684, 0.4, 0.62, 0.2, 0.0 },
    { 2.0, 0.15, 0.35, 0.35, 0.0 },
    { 4.0, 0.48, 0.68, 0.18, 0.0 },
    { 11.34, 0.55, 0.75, 0.12, 0.0 },
    { 7.21, 0.62, 0.82, 0.1, 0.0 },
    { 14.07, 0.7, 0.9, 0.06, 0.0 },
};

constexpr WavetablePartial evolvingPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 1.5, 0.02, 0.12, 0.5, 0.0 },
    { 3.0, 0.05, 0.2, 0.35, 0.0 },
    { 2.0, 0.25, 0.45, 0.55, 0.0 },
    { 5.0, 0.2, 0.4, 0.3, 0.0 },
    { 4.0, 0.4, 0.6, 0.4, 0.0 },
    { 7.0, 0.35, 0.55, 0.2, 0.0 },
    { 6.0, 0.55, 0.75, 0.25, 0.0 },
    { 8.0, 0.6, 0.8, 0.18, 0.0 },
    { 1.25, 0.5, 0.7, 0.3, 0.0 },
    { 10.0, 0.7, 0.88, 0.12, 0.0 },
    { 9.0, 0.75, 0.92, 0.1, 0.0 },
};

// Ratio 0.5 gives half a sine per frame; at phase 0 its samples average about 2 / pi, roughly
// 0.64, which cycleOf removes.
constexpr WavetablePartial organPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 2.0, 0.03, 0.12, 0.7, 0.0 },
    { 3.0, 0.08, 0.2, 0.55, 0.0 },
    { 4.0, 0.14, 0.28, 0.5, 0.0 },
    { 5.0, 0.2, 0.38, 0.35, 0.0 },
    { 6.0, 0.28, 0.45, 0.3, 0.0 },
    { 8.0, 0.35, 0.52, 0.25, 0.0 },
    { 0.5, 0.4, 0.58, 0.45, 0.0 },
    { 10.0, 0.48, 0.68, 0.15, 0.0 },
    { 12.0, 0.55, 0.75, 0.12, 0.0 },
    { 16.0, 0.65, 0.85, 0.08, 0.0 },
    { 0.25, 0.72, 0.9, 0.2, 0.0 },
};

constexpr WavetablePartial etherealPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 2.0, 0.05, 0.2, 0.4, 0.0 },
    { 3.0, 0.15, 0.35, 0.25, 0.0 },
    { 4.0, 0.3, 0.55, 0.15, 0.0 },
    { 1.498, 0.08, 0.28, 0.5, 0.0 },
    { 2.003, 0.1, 0.3, 0.3, 0.0 },
    { 5.0, 0.4, 0.65, 0.1, 0.0 },
    { 3.003, 0.45, 0.7, 0.12, 0.0 },
    { 6.0, 0.55, 0.78, 0.08, 0.0 },
    { 8.0, 0.65, 0.85, 0.06, 0.0 },
    { 0.999, 0.2, 0.5, 0.15, 0.0 },
    { 1.001, 0.22, 0.52, 0.15, 0.0 },
};

constexpr WavetablePartial darkMatterPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 0.5, 0.03, 0.15, 0.8, 0.0 },
    { 0.25, 0.08, 0.25, 0.5, 0.0 },
    { 2.0, 0.15, 0.35, 0.3, 0.0 },
    { 0.333, 0.2, 0.4, 0.35, 0.0 },
    { 1.5, 0.3, 0.5, 0.2, 0.0 },
    { 3.0, 0.45, 0.65, 0.12, 0.0 },
    { 0.75, 0.35, 0.55, 0.25, 0.0 },
    { 4.0, 0.6, 0.8, 0.08, 0.0 },
    { 0.667, 0.5, 0.72, 0.18, 0.0 },
    { 5.0, 0.72, 0.9, 0.05, 0.0 },
    { 0.125, 0.4, 0.65, 0.25, 0.0 },
};

// With morphEnd equal to morphStart, the weight is 1 at every position. Wherever ratio 1 stays
// under the band limit, build renders one frame and copies it everywhere else.
constexpr WavetablePartial sinePartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
};

constexpr WavetablePartial squarePartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 3.0, 0.05, 0.2, 0.3333, 0.0 },
    { 5.0, 0.1, 0.3, 0.2, 0.0 },
    { 7.0, 0.15, 0.4, 0.1429, 0.0 },
    { 9.0, 0.2, 0.5, 0.1111, 0.0 },
    { 11.0, 0.28, 0.58, 0.0909, 0.0 },
    { 13.0, 0.35, 0.65, 0.0769, 0.0 },
    { 15.0, 0.42, 0.72, 0.0667, 0.0 },
    { 17.0, 0.5, 0.78, 0.0588, 0.0 },
    { 19.0, 0.55, 0.82, 0.0526, 0.0 },
    { 21.0, 0.62, 0.87, 0.0476, 0.0 },
    { 23.0, 0.7, 0.92, 0.0435, 0.0 },
};

// The signs come from the phase, so every amplitude, and thus every weight, stays positive, and
// renderFrame's total adds them as they are.
constexpr WavetablePartial trianglePartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 3.0, 0.05, 0.2, 0.1111, pi },
    { 5.0, 0.12, 0.32, 0.04, 0.0 },
    { 7.0, 0.2, 0.45, 0.0204, pi },
    { 9.0, 0.3, 0.55, 0.0123, 0.0 },
    { 11.0, 0.42, 0.68, 0.0083, pi },
    { 13.0, 0.55, 0.78, 0.0059, 0.0 },
    { 15.0, 0.65, 0.88, 0.0044, pi },
};

constexpr WavetablePartial spectralCloudPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 1.003, 0.02, 0.1, 0.7, 1.2 },
    { 0.997, 0.02, 0.1, 0.7, 2.8 },
    { 2.0, 0.05, 0.2, 0.45, 0.5 },
    { 2.01, 0.08, 0.25, 0.4, 1.9 },
    { 1.498, 0.1, 0.3, 0.5, 3.1 },
    { 1.503, 0.1, 0.3, 0.5, 0.7 },
    { 3.0, 0.15, 0.35, 0.3, 2.2 },
    { 0.5, 0.2, 0.4, 0.55, 1.4 },
    { 4.0, 0.25, 0.5, 0.2, 0.3 },
    { 2.5, 0.3, 0.55, 0.25, 2.6 },
    { 1.333, 0.35, 0.6, 0.3, 1.8 },
    { 5.0, 0.45, 0.7, 0.15, 3.4 },
    { 3.5, 0.5, 0.75, 0.18, 0.9 },
    { 6.0, 0.6, 0.82, 0.1, 2.0 },
    { 7.01, 0.7, 0.9, 0.08, 1.1 },
};

constexpr WavetablePartial metallicResonancePartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 1.593, 0.05, 0.18, 0.65, 0.8 },
    { 2.136, 0.1, 0.28, 0.5, 1.6 },
    { 2.296, 0.08, 0.22, 0.55, 2.4 },
    { 2.653, 0.15, 0.35, 0.4, 0.4 },
    { 3.156, 0.22, 0.45, 0.3, 3.0 },
    { 3.501, 0.3, 0.55, 0.25, 1.2 },
    { 4.059, 0.38, 0.62, 0.18, 2.0 },
    { 4.601, 0.48, 0.72, 0.12, 0.6 },
    { 5.132, 0.55, 0.78, 0.1, 2.8 },
    { 5.406, 0.65, 0.85, 0.08, 1.4 },
    { 6.345, 0.72, 0.92, 0.05, 3.2 },
};

// The first two partials have an empty window and are present in every frame below the band limit.
constexpr WavetablePartial formantVowelPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 2.0, 0.0, 0.0, 0.75, 0.0 },
    { 3.0, 0.0, 0.08, 0.6, 0.0 },
    { 4.0, 0.05, 0.18, 0.45, 0.0 },
    { 5.0, 0.16, 0.32, 0.55, 0.0 },
    { 6.0, 0.24, 0.42, 0.65, 0.0 },
    { 7.0, 0.34, 0.52, 0.4, 0.0 },
    { 8.0, 0.44, 0.62, 0.3, 0.0 },
    { 9.0, 0.48, 0.65, 0.55, 0.0 },
    { 10.0, 0.56, 0.74, 0.25, 0.0 },
    { 11.0, 0.66, 0.82, 0.18, 0.0 },
    { 12.0, 0.76, 0.92, 0.1, 0.0 },
};

constexpr WavetablePartial warmSubPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 0.5, 0.0, 0.0, 0.85, 0.0 },
    { 0.25, 0.05, 0.15, 0.5, 0.0 },
    { 0.333, 0.08, 0.22, 0.4, 0.0 },
    { 0.75, 0.1, 0.25, 0.35, 0.0 },
    { 1.5, 0.2, 0.4, 0.25, 0.0 },
    { 2.0, 0.3, 0.5, 0.3, 0.0 },
    { 3.0, 0.42, 0.62, 0.18, 0.0 },
    { 4.0, 0.55, 0.75, 0.12, 0.0 },
    { 5.0, 0.68, 0.88, 0.06, 0.0 },
};

constexpr WavetablePartial softFlutePartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 2.0, 0.08, 0.25, 0.25, 0.0 },
    { 3.0, 0.12, 0.35, 0.15, 0.0 },
    { 4.0, 0.25, 0.5, 0.08, 0.0 },
    { 5.0, 0.4, 0.65, 0.05, 0.0 },
    { 1.002, 0.05, 0.18, 0.2, 1.5 },
    { 0.998, 0.05, 0.18, 0.2, 2.8 },
    { 6.0, 0.55, 0.78, 0.03, 0.0 },
    { 2.003, 0.15, 0.38, 0.12, 0.9 },
    { 7.0, 0.65, 0.88, 0.02, 0.0 },
};

constexpr WavetablePartial velvetPadPartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 2.0, 0.03, 0.15, 0.6, 0.0 },
    { 4.0, 0.08, 0.25, 0.35, 0.0 },
    { 6.0, 0.15, 0.38, 0.2, 0.0 },
    { 8.0, 0.25, 0.48, 0.12, 0.0 },
    { 3.0, 0.3, 0.55, 0.1, 0.0 },
    { 10.0, 0.4, 0.65, 0.06, 0.0 },
    { 5.0, 0.45, 0.68, 0.05, 0.0 },
    { 12.0, 0.55, 0.78, 0.03, 0.0 },
    { 0.5, 0.2, 0.42, 0.3, 0.0 },
};

// The fundamental's amplitude is 0.8. At position 0 only it takes part, so the total weight is
// 0.8, the normaliser is 1 / max (1, 0.8) = 1, and the frame is not scaled up.
constexpr WavetablePartial whisperPartials[] =
{
    { 1.0, 0.0, 0.0, 0.8, 0.0 },
    { 1.004, 0.02, 0.08, 0.65, 1.3 },
    { 0.996, 0.02, 0.08, 0.65, 2.7 },
    { 2.0, 0.1, 0.3, 0.2, 0.0 },
    { 2.007, 0.12, 0.32, 0.18, 1.8 },
    { 1.997, 0.12, 0.32, 0.18, 3.1 },
    { 1.5, 0.2, 0.45, 0.15, 0.5 },
    { 1.502, 0.22, 0.48, 0.12, 2.2 },
    { 3.0, 0.35, 0.6, 0.08, 0.0 },
    { 3.005, 0.38, 0.62, 0.06, 1.0 },
    { 4.0, 0.5, 0.75, 0.04, 0.0 },
    { 0.5, 0.15, 0.4, 0.25, 0.0 },
    { 5.0, 0.6, 0.82, 0.03, 0.0 },
    { 1.333, 0.45, 0.7, 0.06, 1.6 },
};

// Ratio 2.0 appears twice with different windows and phases; each entry is weighted and summed on
// its own, in table order.
constexpr WavetablePartial deepHazePartials[] =
{
    { 1.0, 0.0, 0.0, 1.0, 0.0 },
    { 0.5, 0.0, 0.0, 0.75, 0.0 },
    { 0.25, 0.05, 0.2, 0.45, 0.0 },
    { 2.0, 0.2, 0.5, 0.3, 0.0 },
    { 0.75, 0.08, 0.28, 0.35, 0.0 },
    { 1.5, 0.3, 0.58, 0.2, 0.0 },
    { 3.0, 0.45, 0.72, 0.1, 0.0 },
    { 0.333, 0.12, 0.35, 0.3, 0.0 },
    { 4.0, 0.6, 0.82, 0.05, 0.0 },
    { 1.001, 0.1, 0.3, 0.15, 1.4 },
    { 0.999, 0.1, 0.3, 0.15, 2.6 },
    { 2.0, 0.55, 0.78, 0.08, 1.0 },
};

// The position in this array is the bank index used by getPartialTable, getBankName and the
// store's slots.
constexpr BankRecipe bankRecipes[] =
{
    makeRecipe ("JI Harmonic", jiHarmonicPartials),
    makeRecipe ("Warm Analog", warmAnalogPartials),
    makeRecipe ("Choir", choirPartials),
    makeRecipe ("Strings", stringsPartials),
    makeRecipe ("Glass", glassPartials),
    makeRecipe ("Evolving", evolvingPartials),
    makeRecipe ("Organ", organPartials),
    makeRecipe ("Ethereal", etherealPartials),
    makeRecipe ("Dark Matter", darkMatterPartials),
    makeRecipe ("Sine", sinePartials),
    makeRecipe ("Square", squarePartials),
    makeRecipe ("Triangle", trianglePartials),
    makeRecipe ("Spectral Cloud", spectralCloudPartials),
    makeRecipe ("Metallic Resonance", metallicResonancePartials),
    makeRecipe ("Formant Vowel", formantVowelPartials),
    makeRecipe ("Warm Sub", warmSubPartials),
    makeRecipe ("Soft Flute", softFlutePartials),
    makeRecipe ("Velvet Pad", velvetPadPartials),
    makeRecipe ("Whisper", whisperPartials),
    makeRecipe ("Deep Haze", deepHazePartials),
};

// Keeps the array and numBanks in step, so a clamped index always lands on a recipe.
static_assert (std::size (bankRecipes) == WavetableBanks::numBanks, "one partial table per bank");

//==============================================================================
// A partial takes part in a frame only above this weight.
constexpr double weightFloor = 0.0001;

/*  Weight of a partial at a wavetable position, amplitude included, or 0 when it does not take
    part in the frame (above the band limit or not above the weight floor).
*/
inline double partialWeight (const WavetablePartial& p, double position, double mipBase) noexcept
{
    // Ratio times twice mipBase is compared with the band limit. Such a partial drops out of the
    // frame whatever its morph weight, and the larger mipBase is, the more partials drop out.
    if (p.ratio * (2.0 * mipBase) > WavetableBanks::bandLimit)
        return 0.0;

    double w;

    // An empty or reversed window, as with morphStart = morphEnd = 0, means the partial is fully
    // present at every position.
    if (p.morphEnd <= p.morphStart)
        w = 1.0;
    else if (position <= p.morphStart)
        w = 0.0;
    else if (position >= p.morphEnd)
        w = 1.0;
    else
    {
        // Sine squared over a quarter turn fades the partial in smoothly. Example: window 0.1 to
        // 0.3 at position 0.2 gives sin (pi / 4) squared = 0.5.
        const auto s = std::sin (((position - p.morphStart) / (p.morphEnd - p.morphStart)) * pi * 0.5);
        w = s * s;
    }

    // Example: that 0.5 times amplitude 0.4 gives 0.2. A product of 0.0001 or less counts as
    // absent, so the frame neither sums nor normalises it.
    w = w * p.amplitude;
    return w > weightFloor ? w : 0.0;
}

// Alignment of the cycle buffers: enough for any SIMD register width.
constexpr std::size_t cycleAlignment = 64;

#if ! JUCE_USE_SIMD
// One double standing in for a SIMD register where the platform has none.
struct ScalarLane
{
    // Only the members that sumCycles uses, each with one element per register, so the same block
    // loop runs on plain doubles.
    static constexpr std::size_t SIMDNumElements = 1;
    static constexpr std::size_t SIMDRegisterSize = sizeof (double);

    static ScalarLane expand (double v) noexcept                 { return { v }; }
    static ScalarLane fromRawArray (const double* a) noexcept    { return { *a }; }
    void copyToRawArray (double* a) const noexcept               { *a = value; }
    ScalarLane operator+ (ScalarLane other) const noexcept       { return { value + other.value }; }
    ScalarLane operator* (ScalarLane other) const noexcept       { return { value * other.value }; }

    double value;
};
#endif

/*  One frame's sample s is sum_k (w_k * (sin (s * (1 / 2048) * 2 pi * ratio_k + phase_k) - mean_k)),
    summed in table order from 0, times 1 / max (1, sum_k w_k), where mean_k is the mean of partial
    k's 2048 sines. A ratio that is not a whole number leaves its sines with a mean, which the
    oscillator would loop as a constant offset (DC); taking each partial's mean out of its cycle
    centres every frame for free, since a frame's mean is the weighted sum of its partials' means.
    The cycles depend on neither the frame nor the mip level, so every partial's cycle is
    computed once per bank and each frame is a weighted sum of those cycles in the same order and
    precision: the same samples, bit for bit.

    Frames whose weights equal those of the previous frame, or of the same frame one mip level
    down, are copies: the morph windows leave long runs of equal frames, and the lower mip levels
    of most banks drop no partial at all.
*/
class PartialBankGenerator
{
public:
    // Sizes every buffer once: cycles holds numPartials cycles of frameSize doubles in 64-byte
    // chunks, each weight table holds one weight per partial per frame of a level, and the frame
    // lists hold one entry per partial. A negative count becomes 0.
    PartialBankGenerator (const WavetablePartial* partialsToUse, int numPartialsToUse)
        : partials (partialsToUse),
          numPartials (std::max (0, numPartialsToUse)),
          cycles ((std::size_t) numPartials * WavetableBanks::frameSize / (cycleAlignment / sizeof (double))),
          cycleReady ((std::size_t) numPartials, false),
          previousMipWeights ((std::size_t) numPartials * WavetableBanks::framesPerMipLevel),
          mipWeights ((std::size_t) numPartials * WavetableBanks::framesPerMipLevel),
          frameCycles ((std::size_t) numPartials),
          frameWeights ((std::size_t) numPartials)
    {
    }

    // destination must hold the whole bank at the offsets frameOffset gives. Levels run in order,
    // so previousMipWeights holds the level just below when it is compared.
    void build (float* destination)
    {
        for (int mip = 0; mip < WavetableBanks::numMipLevels; ++mip)
        {
            const auto mipBase = WavetableBanks::mipBaseFrequency (mip);

            for (int frame = 0; frame < WavetableBanks::framesPerMipLevel; ++frame)
            {
                // Position runs from 0 at frame 0 to 1 at lastFrame; the morph windows are read
                // against it.
                const auto position = (double) frame / (double) WavetableBanks::lastFrame;
                auto* weights = weightsOf (mipWeights, frame);

                for (int k = 0; k < numPartials; ++k)
                    weights[k] = partialWeight (partials[k], position, mipBase);

                auto* out = destination + WavetableBanks::frameOffset (mip, frame);

                // A copy can replace rendering because equal weights select the same cycles with
                // the same weights in the same order, so the sum would be the same bit for bit.
                // The source is the frameSize floats just before out.
                if (frame > 0 && sameWeights (weights, weightsOf (mipWeights, frame - 1)))
                    std::memcpy (out, out - WavetableBanks::frameSize, frameBytes);
                else if (mip > 0 && sameWeights (weights, weightsOf (previousMipWeights, frame)))
                    std::memcpy (out, destination + WavetableBanks::frameOffset (mip - 1, frame), frameBytes);
                else
                    renderFrame (out, weights);
            }

            // After the swap, previousMipWeights holds this level's weights for the next level.
            // mipWeights is then overwritten row by row before each row is read.
            std::swap (mipWeights, previousMipWeights);
        }
    }

private:
    static constexpr std::size_t frameBytes = sizeof (float) * WavetableBanks::frameSize;

    // Row frame of a weight table: numPartials weights per frame, with frames stored back to back.
    double* weightsOf (std::vector<double>& table, int frame) noexcept
    {
        return table.data() + (std::size_t) frame * (std::size_t) numPartials;
    }

    bool sameWeights (const double* a, const double* b) const noexcept
    {
        return std::equal (a, a + numPartials, b);
    }

    const double* cycleOf (int k)
    {
        // Cycle k starts k * frameSize doubles into the chunk storage. frameSize is a whole number
        // of 8-double chunks, so each cycle begins on a 64-byte boundary.
        auto* cycle = cycles.data()->values + (std::size_t) k * WavetableBanks::frameSize;

        // A cycle is computed on first use only, so a partial that never gets a nonzero weight
        // costs no sines.
        if (! cycleReady[(std::size_t) k])
        {
            const auto& p = partials[k];

            double sum = 0.0;

            for (int s = 0; s < WavetableBanks::frameSize; ++s)
            {
                // Example: ratio 1 and phase 0 at sample 512 gives sin (512 / 2048 * 2 pi) = sin
                // (pi / 2) = 1.
                cycle[s] = std::sin ((double) s * (1.0 / WavetableBanks::frameSize) * (2.0 * pi) * p.ratio + p.phase);
                sum += cycle[s];
            }

            // After subtraction each cycle sums to about 0, so any weighted sum of cycles is
            // centred as well.
            const auto mean = sum * (1.0 / WavetableBanks::frameSize);

            for (int s = 0; s < WavetableBanks::frameSize; ++s)
                cycle[s] -= mean;

            cycleReady[(std::size_t) k] = true;
        }

        return cycle;
    }

    // Gathers the partials with nonzero weight into the scratch lists in table order, then sums
    // them. This fixed order is what makes copied frames equal to rendered ones.
    void renderFrame (float* out, const double* weights)
    {
        int count = 0;
        double total = 0.0;

        for (int k = 0; k < numPartials; ++k)
        {
            if (weights[k] > 0.0)
            {
                frameCycles[(std::size_t) count] = cycleOf (k);
                frameWeights[(std::size_t) count] = weights[k];
                total += weights[k];
                ++count;
            }
        }

        // With no partial the sum stays 0 and is stored as it is.
        const auto normaliser = 1.0 / std::max (1.0, total);
        // A total up to 1 leaves the frame unscaled, and a larger total divides it out. Example:
        // weights 1.0 and 0.5 give total 1.5 and normaliser 2 / 3.
        sumCycles (out, frameCycles.data(), frameWeights.data(), count, normaliser);
    }

    // A block of samples at a time, with the running sums in registers across the partials;
    // plain multiplies and adds in table order, as the one-sample-at-a-time sum does them.
    static void sumCycles (float* out, const double* const* cycleList, const double* weights,
                           int count, double normaliser) noexcept
    {
       #if JUCE_USE_SIMD
        using Vec = juce::dsp::SIMDRegister<double>;
       #else
        using Vec = ScalarLane;
       #endif

        constexpr int width = (int) Vec::SIMDNumElements;
        constexpr int numVecs = 8;
        // Samples per block: eight registers' worth, which is 8 for plain doubles or 32 with
        // four-double registers. The assert below requires frames to split into whole blocks.
        constexpr int block = width * numVecs;
        static_assert (WavetableBanks::frameSize % block == 0, "whole blocks per frame");
        static_assert (cycleAlignment % Vec::SIMDRegisterSize == 0, "cycles load as whole registers");

        for (int s = 0; s < WavetableBanks::frameSize; s += block)
        {
            // The running sums stay in registers while every partial adds its slice, so each
            // output sample is written once.
            Vec sum[numVecs];

            for (auto& v : sum)
                v = Vec::expand (0.0);

            for (int k = 0; k < count; ++k)
            {
                const auto w = Vec::expand (weights[k]);
                const auto* cycle = cycleList[k] + s;

                // These loads are aligned: each cycle starts on a 64-byte boundary, and s and v *
                // width are multiples of the register width.
                for (int v = 0; v < numVecs; ++v)
                    sum[v] = sum[v] + w * Vec::fromRawArray (cycle + v * width);
            }

            // copyToRawArray writes whole registers, so the scaled sums pass through this aligned
            // buffer. Conversion to float happens only here, after all partials are summed in
            // double.
            alignas (cycleAlignment) double scaled[block];

            for (int v = 0; v < numVecs; ++v)
                (sum[v] * Vec::expand (normaliser)).copyToRawArray (scaled + v * width);

            for (int j = 0; j < block; ++j)
                out[s + j] = (float) scaled[j];
        }
    }

    // Storage for the partials' cycles, aligned for whole-register loads.
    struct alignas (cycleAlignment) AlignedChunk
    {
        // Eight doubles, 64 bytes: one aligned chunk.
        double values[cycleAlignment / sizeof (double)];
    };

    static_assert (WavetableBanks::frameSize % (cycleAlignment / sizeof (double)) == 0, "whole chunks per cycle");

    const WavetablePartial* partials;
    int numPartials;
    // Only the cycles and cycleReady carry over from frame to frame and level to level.
    // frameCycles and frameWeights are scratch that each renderFrame call overwrites from index 0.
    std::vector<AlignedChunk> cycles;
    std::vector<bool> cycleReady;
    std::vector<double> previousMipWeights, mipWeights;
    std::vector<const double*> frameCycles;
    std::vector<double> frameWeights;
};

// Out-of-range indices go to the nearest bank: -3 becomes 0, and numBanks + 5 becomes the last
// bank.
int clampBankIndex (int bankIndex) noexcept
{
    return std::clamp (bankIndex, 0, WavetableBanks::numBanks - 1);
}

// The huge page of x86-64 and of 4 KiB-page arm64; a bank is a whole number of them.
constexpr std::size_t hugePageSize = (std::size_t) 2 * 1024 * 1024;
// The size of one whole bank; the assert below also makes it a whole number of 2 MiB pages.
constexpr std::size_t bankBytes = WavetableBanks::samplesPerBank * sizeof (float);

static_assert (bankBytes % hugePageSize == 0, "a bank fills whole huge pages");

/*  An uninitialised bank block on huge-page boundaries, advised to be backed by huge pages
    before the generator first touches it. The advice is only a wish: where the system keeps
    small pages the bank works just the same. Throws std::bad_alloc when there is no memory.
*/
float* allocateBankBlock()
{
    // The aligned operator new starts the block on a 2 MiB boundary, so the advised range covers
    // whole huge pages; on failure it throws rather than returning null.
    auto* block = ::operator new (bankBytes, std::align_val_t { hugePageSize });

   #if defined (__linux__) && defined (MADV_HUGEPAGE)
    // The return value is ignored: a refused advice simply leaves ordinary pages.
    madvise (block, bankBytes, MADV_HUGEPAGE);
   #endif

    return static_cast<float*> (block);
}
} // namespace

// Frees with the same size and alignment that allocateBankBlock used, as the aligned sized delete
// must match the aligned new.
void WavetableBankStore::BlockDeleter::operator() (float* block) const noexcept
{
    ::operator delete (block, bankBytes, std::align_val_t { hugePageSize });
}

//==============================================================================
WavetableBankStore::WavetableBankStore (Generator generatorToUse)
    : generator (generatorToUse != nullptr ? generatorToUse : &WavetableBanks::buildBank)
{
}

WavetableBankStore::~WavetableBankStore() = default;

// Returns the bank, building it on this thread if needed, and waits while another thread builds
// the same slot. Different slots can build in parallel because each has its own lock.
const float* WavetableBankStore::getBank (int bankIndex)
{
    const auto index = clampBankIndex (bankIndex);
    auto& slot = slots[(std::size_t) index];

    // This fast path takes no lock: the acquire load pairs with the release store below, so a true
    // flag means the block pointer and all its samples are visible.
    if (slot.ready.load (std::memory_order_acquire))
        return slot.block.get();

    const std::lock_guard<std::mutex> lock (slot.buildLock);

    // Checked again under the lock, so a thread that waited while another built the bank returns
    // that bank instead of building a second one.
    if (! slot.ready.load (std::memory_order_acquire))
    {
        // Every sample gets written, so the block needs no zero-filling.
        std::unique_ptr<float[], BlockDeleter> block (allocateBankBlock());
        // If the generator throws, the unique_ptr frees the block, ready stays false and the lock
        // is released, so a later call starts over.
        generator (block.get(), index);
        slot.block = std::move (block);
        // The flag is published last, after the block pointer and every sample are in place.
        slot.ready.store (true, std::memory_order_release);
    }

    return slot.block.get();
}

// Never builds and never waits; null means the bank is not built yet.
const float* WavetableBankStore::getBankIfReady (int bankIndex) const noexcept
{
    const auto& slot = slots[(std::size_t) clampBankIndex (bankIndex)];
    return slot.ready.load (std::memory_order_acquire) ? slot.block.get() : nullptr;
}

bool WavetableBankStore::isBankReady (int bankIndex) const noexcept
{
    return slots[(std::size_t) clampBankIndex (bankIndex)].ready.load (std::memory_order_acquire);
}

// Stamps the slot with the next request count plus one, so each later request outranks earlier
// ones in takeNextBank. A bank that is already built is left unstamped.
void WavetableBankStore::requestBank (int bankIndex) noexcept
{
    auto& slot = slots[(std::size_t) clampBankIndex (bankIndex)];

    if (! slot.ready.load (std::memory_order_acquire))
        slot.requestOrder.store (requestCount.fetch_add (1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Claims the bank to build next by setting its taken flag, or returns -1 when every bank is built
// or claimed. Example: with banks 0 and 1 ready and no requests, it picks 2; once bank 7 is
// requested, 7 wins.
int WavetableBankStore::takeNextBank() noexcept
{
    for (;;)
    {
        int chosen = -1;
        std::uint64_t latest = 0;

        // The latest request wins; without any, the lowest index that nobody builds.
        for (int index = 0; index < WavetableBanks::numBanks; ++index)
        {
            const auto& slot = slots[(std::size_t) index];

            // Built banks and banks claimed by another worker are never handed out twice.
            if (slot.ready.load (std::memory_order_acquire) || slot.taken.load (std::memory_order_relaxed))
                continue;

            const auto order = slot.requestOrder.load (std::memory_order_relaxed);

            // The strict comparison keeps the lowest index among equal stamps.
            if (chosen < 0 || order > latest)
            {
                chosen = index;
                latest = order;
            }
        }

        // Returning -1 ends each prewarm worker's loop.
        if (chosen < 0)
            return -1;

        // Another thread may have taken it meanwhile: then choose again.
        if (! slots[(std::size_t) chosen].taken.exchange (true, std::memory_order_acq_rel))
            return chosen;
    }
}

// Uses numThreads threads in all, this one included; a value below 2 builds on this thread alone.
// Banks requested during the build move ahead, since every worker asks takeNextBank again after
// each bank.
void WavetableBankStore::prewarmAllBanks (int numThreads)
{
    std::exception_ptr failure;
    std::mutex failureLock;

    // Captures by reference, so all workers share failure, failureLock and this store; all of
    // these outlive the joins below.
    auto buildRemainingBanks = [&]
    {
        for (int index = takeNextBank(); index >= 0; index = takeNextBank())
        {
            try
            {
                // Goes through getBank, so a bank that another caller is building is waited for
                // rather than built twice.
                getBank (index);
            }
            catch (...)
            {
                // Left for a later call to try again.
                slots[(std::size_t) index].taken.store (false, std::memory_order_release);

                // Only the first exception is kept. This worker stops, and the others go on with
                // the remaining banks.
                const std::lock_guard<std::mutex> lock (failureLock);

                if (failure == nullptr)
                    failure = std::current_exception();

                return;
            }
        }
    };

    std::vector<std::thread> helpers;

    try
    {
        // Creating a thread can throw. Helpers started before that keep running and are joined
        // below.
        helpers.reserve ((std::size_t) std::max (0, numThreads - 1));

        for (int i = 1; i < numThreads; ++i)
            helpers.emplace_back (buildRemainingBanks);
    }
    catch (...)
    {
        // Without helper threads this thread does the whole build.
    }

    // This thread is one of the numThreads workers.
    buildRemainingBanks();

    for (auto& helper : helpers)
        helper.join();

    // Rethrown only after every helper has joined, so no thread outlives the locals it references.
    if (failure != nullptr)
        std::rethrow_exception (failure);

    // Banks that another build (of another processor, say) has taken may still be in progress.
    for (int index = 0; index < WavetableBanks::numBanks; ++index)
        getBank (index);
}

// Example: 16 hardware threads give 8, which is clamped to 4. An unknown count, reported as 0,
// gives 1.
int WavetableBankStore::getDefaultBuildThreadCount() noexcept
{
    // Half the cores at most: the host keeps playing and other instances may be loading too.
    return std::clamp ((int) std::thread::hardware_concurrency() / 2, 1, 4);
}

//==============================================================================
WavetableBankStore& WavetableBanks::getStore()
{
    // Created on first call. Initialisation of a function-local static is thread-safe, so
    // concurrent first callers share one store.
    static WavetableBankStore store;
    return store;
}

// This and the following forwarders all use the one shared store, so a bank built through any of
// them serves every caller.
const float* WavetableBanks::getBank (int bankIndex)
{
    return getStore().getBank (bankIndex);
}

const float* WavetableBanks::getBankIfReady (int bankIndex) noexcept
{
    return getStore().getBankIfReady (bankIndex);
}

bool WavetableBanks::isBankReady (int bankIndex) noexcept
{
    return getStore().isBankReady (bankIndex);
}

void WavetableBanks::requestBank (int bankIndex) noexcept
{
    getStore().requestBank (bankIndex);
}

// Blocks until every bank is built, using getDefaultBuildThreadCount threads.
void WavetableBanks::prewarmAllBanks()
{
    getStore().prewarmAllBanks (WavetableBankStore::getDefaultBuildThreadCount());
}

// The table points into the static recipe arrays, so it stays valid for the life of the program.
WavetablePartialTable WavetableBanks::getPartialTable (int bankIndex) noexcept
{
    const auto& recipe = bankRecipes[clampBankIndex (bankIndex)];
    return { recipe.partials, recipe.size };
}

const char* WavetableBanks::getBankName (int bankIndex) noexcept
{
    return bankRecipes[clampBankIndex (bankIndex)].name;
}

// Builds synchronously with a fresh generator, whose cycle and weight buffers are freed when the
// call returns.
void WavetableBanks::buildPartialBank (float* destination, const WavetablePartial* partials, int numPartials)
{
    PartialBankGenerator (partials, numPartials).build (destination);
}

// The store's default generator; an out-of-range index builds the nearest valid bank through
// getPartialTable's clamp.
void WavetableBanks::buildBank (float* destination, int bankIndex)
{
    const auto table = getPartialTable (bankIndex);
    buildPartialBank (destination, table.partials, table.size);
}
} // namespace tessavine
