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

bool WavetableOscillator::canStepWithoutFloor() const noexcept
{
    return phase >= 0.0f && phase < 1.0f && phaseIncrement >= 0.0f && phaseIncrement < 1.0f;
}

template <typename PhaseStep>
void WavetableOscillator::renderWith (PhaseStep step, float* left, float* right, int numSamples,
                                      float leftGain, float rightGain) noexcept
{
    const auto c = framePosition * (float) WavetableBanks::lastFrame;
    const auto f0 = (int) c;
    const auto f1 = std::min (f0 + 1, WavetableBanks::lastFrame);
    const auto frameFraction = c - (float) f0;

    const auto* frame0 = bank + WavetableBanks::frameOffset (mipLevel, f0);
    const auto* frame1 = bank + WavetableBanks::frameOffset (mipLevel, f1);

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
} // namespace tessavine
