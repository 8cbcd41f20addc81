#include "synth/WavetableOscillator.h"

#include "synth/WavetableBanks.h"

#include <algorithm>
#include <cmath>

namespace tessavine
{
namespace
{
constexpr float tableSize = (float) WavetableBanks::frameSize;
constexpr int indexMask = WavetableBanks::frameSize - 1;

static_assert ((WavetableBanks::frameSize & indexMask) == 0, "the read index wraps with a mask");

// phase = x - floor (x) with x = phase + increment.
inline float nextPhase (float phase, float increment) noexcept
{
    const auto x = phase + increment;
    return x - std::floor (x);
}

// The same step for 0 <= phase < 1 and 0 <= increment < 1: then 0 <= x < 2, floor (x) is 0 or 1
// and both forms give the same bits, but this one keeps the slow floor off the phase's
// dependency chain.
inline float nextPhaseBelowOne (float phase, float increment) noexcept
{
    const auto x = phase + increment;
    return x >= 1.0f ? x - 1.0f : x;
}

/*  One sample of two frames at a phase 0 <= phase <= 1: linear between the neighbouring samples
    (the last sample of a frame leans towards the first), then between the frames.
*/
inline float readFrames (const float* frame0, const float* frame1, float phase, float frameFraction) noexcept
{
    const auto d = phase * tableSize;
    const auto whole = (int) d;                  // d >= 0, so truncation is floor
    const auto fraction = d - (float) whole;
    const auto i0 = whole & indexMask;
    const auto i1 = (i0 + 1) & indexMask;

    const auto a = frame0[i0] + (frame0[i1] - frame0[i0]) * fraction;
    const auto b = frame1[i0] + (frame1[i1] - frame1[i0]) * fraction;
    return a + (b - a) * frameFraction;
}

// Cache lines of 64 bytes, whole lines to a frame: a frame of a bank starts on a line.
constexpr int floatsPerLine = 16;
constexpr int linesPerFrame = WavetableBanks::frameSize / floatsPerLine;
constexpr int lineMask = linesPerFrame - 1;

static_assert ((linesPerFrame & lineMask) == 0, "the line index wraps with a mask");

// A group renders this many samples between two rounds of prefetches.
constexpr int prefetchInterval = 8;

// Lines fetched ahead per frame of an upcoming oscillator, at most.
constexpr int prefetchLinesPerFrame = 4;

// Fewest lines fetched per interval.
constexpr int minimumLinesPerInterval = 2;

// Consecutive cache lines of one frame, counted from firstLine and wrapping at the frame's end.
struct LineRun
{
    const float* frame;
    int firstLine;
    int numLines;
};
} // namespace

//==============================================================================
WavetableOscillator::WavetableOscillator()
    : bank (WavetableBanks::getBank (0))
{
}

int WavetableOscillator::mipLevelForFrequency (float frequencyHz) noexcept
{
    for (int k = 0; k < WavetableBanks::numMipLevels - 1; ++k)
        if (40.0f * (float) (1 << k) > frequencyHz)
            return k;

    return WavetableBanks::numMipLevels - 1;
}

void WavetableOscillator::start (float frequencyHz, double sampleRate) noexcept
{
    phase = 0.0f;
    frequency = frequencyHz;

    // A non-finite increment would turn the phase, and with it every later sample, into NaN.
    const auto increment = (float) ((double) frequencyHz / sampleRate);
    phaseIncrement = std::isfinite (increment) ? increment : 0.0f;

    mipLevel = mipLevelForFrequency (frequencyHz);
}

void WavetableOscillator::setFramePosition (float newPosition) noexcept
{
    // Outside 0..1 the frame index would leave the bank; NaN reads frame 0.
    framePosition = newPosition > 0.0f ? std::min (newPosition, 1.0f) : 0.0f;
}

void WavetableOscillator::setBank (const float* newBank) noexcept
{
    if (newBank != nullptr)
        bank = newBank;
}

WavetableOscillator::FramePair WavetableOscillator::getFramePair() const noexcept
{
    const auto c = framePosition * (float) WavetableBanks::lastFrame;
    const auto f0 = (int) c;
    const auto f1 = std::min (f0 + 1, WavetableBanks::lastFrame);

    return { bank + WavetableBanks::frameOffset (mipLevel, f0),
             bank + WavetableBanks::frameOffset (mipLevel, f1),
             c - (float) f0 };
}

bool WavetableOscillator::canStepWithoutFloor() const noexcept
{
    return phase >= 0.0f && phase < 1.0f && phaseIncrement >= 0.0f && phaseIncrement < 1.0f;
}

template <typename PhaseStep>
void WavetableOscillator::renderWith (PhaseStep step, float* left, float* right, int numSamples,
                                      float leftGain, float rightGain) noexcept
{
    const auto [frame0, frame1, frameFraction] = getFramePair();

    auto p = phase;
    const auto increment = phaseIncrement;

    for (int j = 0; j < numSamples; ++j)
    {
        const auto s = readFrames (frame0, frame1, p, frameFraction);
        left[j] += s * leftGain;
        right[j] += s * rightGain;
        p = step (p, increment);
    }

    phase = p;
}

template <typename PhaseStep>
void WavetableOscillator::stepWith (PhaseStep step, int numSamples) noexcept
{
    auto p = phase;

    for (int j = 0; j < numSamples; ++j)
        p = step (p, phaseIncrement);

    phase = p;
}

void WavetableOscillator::renderAdd (float* left, float* right, int numSamples, float leftGain, float rightGain) noexcept
{
    if (numSamples <= 0)
        return;

    const auto fastSteps = canStepWithoutFloor();

    // Silent: the samples would add nothing, but the phase moves on step by step as if they did.
    if (leftGain == 0.0f && rightGain == 0.0f)
    {
        if (fastSteps)
            stepWith (nextPhaseBelowOne, numSamples);
        else
            stepWith (nextPhase, numSamples);

        return;
    }

    if (fastSteps)
        renderWith (nextPhaseBelowOne, left, right, numSamples, leftGain, rightGain);
    else
        renderWith (nextPhase, left, right, numSamples, leftGain, rightGain);
}

void WavetableOscillator::advancePhase (int numSamples) noexcept
{
    const auto x = (float) numSamples * phaseIncrement + phase;

    // Only a huge count times a huge increment overflows; no fraction is left at that size anyway.
    phase = std::isfinite (x) ? x - std::floor (x) : 0.0f;
}

//==============================================================================
template <int groupSize>
void WavetableOscillator::renderGroupOf (const GroupMember* members, float* left, float* right, int numSamples,
                                         const WavetableOscillator* const* upcoming, int numUpcoming) noexcept
{
    const float* frame0[groupSize];
    const float* frame1[groupSize];
    float frameFraction[groupSize], phase[groupSize], increment[groupSize], leftGain[groupSize], rightGain[groupSize];

    for (int k = 0; k < groupSize; ++k)
    {
        const auto& osc = *members[k].oscillator;
        const auto frames = osc.getFramePair();
        frame0[k] = frames.frame0;
        frame1[k] = frames.frame1;
        frameFraction[k] = frames.frameFraction;
        phase[k] = osc.phase;
        increment[k] = osc.phaseIncrement;
        leftGain[k] = members[k].leftGain;
        rightGain[k] = members[k].rightGain;
    }

    // The first lines that the upcoming oscillators read, from their phase on. Only the first:
    // those the next group would otherwise wait for before the hardware prefetchers pick up its
    // streams. Fetching all it reads competes with this group's own loads and costs more than it
    // saves when the frames move every block.
    LineRun runs[2 * maxGroupSize];
    int numRuns = 0, totalLines = 0;

    for (int u = 0; u < numUpcoming; ++u)
    {
        const auto& osc = *upcoming[u];

        if (! osc.canStepWithoutFloor())
            continue;

        const auto span = (float) numSamples * osc.phaseIncrement * tableSize;
        const auto numLines = span < (float) (prefetchLinesPerFrame * floatsPerLine)
                                ? std::min ((int) span / floatsPerLine + 2, prefetchLinesPerFrame)
                                : prefetchLinesPerFrame;
        const auto firstLine = (((int) (osc.phase * tableSize)) & indexMask) / floatsPerLine;
        const auto frames = osc.getFramePair();

        runs[numRuns++] = { frames.frame0, firstLine, numLines };
        totalLines += numLines;

        if (frames.frame1 != frames.frame0)
        {
            runs[numRuns++] = { frames.frame1, firstLine, numLines };
            totalLines += numLines;
        }
    }

    // The members add into each sample one after another, as consecutive renderAdd() calls
    // would: the same roundings in the same order.
    const auto renderSamples = [&] (int start, int end) noexcept
    {
        for (int j = start; j < end; ++j)
        {
            auto sumLeft = left[j];
            auto sumRight = right[j];

            for (int k = 0; k < groupSize; ++k)
            {
                const auto s = readFrames (frame0[k], frame1[k], phase[k], frameFraction[k]);
                sumLeft += s * leftGain[k];
                sumRight += s * rightGain[k];
                phase[k] = nextPhaseBelowOne (phase[k], increment[k]);
            }

            left[j] = sumLeft;
            right[j] = sumRight;
        }
    };

    // The fetches are spread over the block, so that the lines arrive while this group computes
    // rather than all at once, but a few at a time at least: the rest of a long block then runs
    // without stopping for them.
    const auto linesPerInterval = std::max (minimumLinesPerInterval,
                                            (int) (((long long) totalLines * prefetchInterval + numSamples - 1) / numSamples));
    int run = 0, line = 0, done = 0;

    for (; done < numSamples && run < numRuns; done += prefetchInterval)
    {
        for (int i = 0; i < linesPerInterval && run < numRuns; ++i)
        {
            const auto& r = runs[run];
           #if defined (__GNUC__) || defined (__clang__)
            __builtin_prefetch (r.frame + ((r.firstLine + line) & lineMask) * floatsPerLine);
           #endif

            if (++line == r.numLines)
            {
                line = 0;
                ++run;
            }
        }

        renderSamples (done, std::min (done + prefetchInterval, numSamples));
    }

    renderSamples (std::min (done, numSamples), numSamples);

    for (int k = 0; k < groupSize; ++k)
        members[k].oscillator->phase = phase[k];
}

void WavetableOscillator::renderAddGroup (const GroupMember* members, int numMembers, float* left, float* right,
                                          int numSamples, const WavetableOscillator* const* upcoming, int numUpcoming) noexcept
{
    if (numSamples <= 0)
        return;

    GroupMember sounding[maxGroupSize];
    int numSounding = 0;
    bool fastSteps = true;

    for (int m = 0; m < std::min (numMembers, maxGroupSize); ++m)
    {
        const auto& member = members[m];

        // A silent member only moves its phase on, as renderAdd() does it.
        if (member.leftGain == 0.0f && member.rightGain == 0.0f)
        {
            member.oscillator->renderAdd (left, right, numSamples, 0.0f, 0.0f);
            continue;
        }

        fastSteps = fastSteps && member.oscillator->canStepWithoutFloor();
        sounding[numSounding++] = member;
    }

    // A phase or increment outside 0..1 needs the floor in every step; that never happens in
    // normal playing, so such a group simply takes the plain road.
    if (! fastSteps)
    {
        for (int m = 0; m < numSounding; ++m)
            sounding[m].oscillator->renderAdd (left, right, numSamples, sounding[m].leftGain, sounding[m].rightGain);

        return;
    }

    numUpcoming = std::clamp (numUpcoming, 0, maxGroupSize);

    switch (numSounding)
    {
        case 1: renderGroupOf<1> (sounding, left, right, numSamples, upcoming, numUpcoming); break;
        case 2: renderGroupOf<2> (sounding, left, right, numSamples, upcoming, numUpcoming); break;
        case 3: renderGroupOf<3> (sounding, left, right, numSamples, upcoming, numUpcoming); break;
        case 4: renderGroupOf<4> (sounding, left, right, numSamples, upcoming, numUpcoming); break;
        case 5: renderGroupOf<5> (sounding, left, right, numSamples, upcoming, numUpcoming); break;
        case 6: renderGroupOf<6> (sounding, left, right, numSamples, upcoming, numUpcoming); break;
        default: break;
    }
}
} // namespace tessavine
