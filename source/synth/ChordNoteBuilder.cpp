#include "synth/ChordNoteBuilder.h"

namespace tessavine
{
namespace
{
constexpr int chordSize = ChordNoteList::capacity;

/*  The transposed degrees that a chord can reach. Every voicing reads at most the first twelve of
    the ascending list, so only the twelve smallest values are kept, with the full count.
    Arithmetic is 64-bit so that no degree value or step count can overflow it.
*/
struct TransposedDegrees
{
    std::array<long long, chordSize> values {};
    int count = 0;  // all transposed degrees, kept or not
    int kept = 0;

    void add (long long value) noexcept
    {
        ++count;

        if (kept == chordSize && value >= values[chordSize - 1])
            return;

        auto pos = kept < chordSize ? kept++ : chordSize - 1;

        for (; pos > 0 && values[(std::size_t) pos - 1] > value; --pos)
            values[(std::size_t) pos] = values[(std::size_t) pos - 1];

        values[(std::size_t) pos] = value;
    }

    long long operator[] (long long index) const noexcept { return values[(std::size_t) index]; }
};

long long positiveModulo (long long value, long long divisor) noexcept
{
    const auto r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// The enabled degree nearest to a position in the period, around the period; the first wins a tie.
long long findNearestDegree (long long position, const int* enabledDegrees, int numEnabled, long long steps) noexcept
{
    long long nearest = enabledDegrees[0];
    auto best = steps;

    for (int i = 0; i < numEnabled; ++i)
    {
        const long long degree = enabledDegrees[i];
        auto distance = position > degree ? position - degree : degree - position;

        if (steps - distance < distance)
            distance = steps - distance;

        if (distance < best)
        {
            best = distance;
            nearest = degree;
        }
    }

    return nearest;
}

// The enabled degrees re-based on the nearest one, ascending; the nearest becomes 0.
TransposedDegrees transposeDegrees (const int* enabledDegrees, int numEnabled, long long nearest, long long steps) noexcept
{
    TransposedDegrees transposed;

    for (int i = 0; i < numEnabled; ++i)
    {
        auto value = enabledDegrees[i] - nearest;
        transposed.add (value < 0 ? value + steps : value);
    }

    return transposed;
}

// Sorts by note, keeping the order of equal notes.
void stableSortByNote (ChordNoteList& chord) noexcept
{
    for (int i = 1; i < chord.size(); ++i)
    {
        const auto entry = chord[i];
        auto pos = i;

        for (; pos > 0 && chord[pos - 1].note > entry.note; --pos)
            chord[pos] = chord[pos - 1];

        chord[pos] = entry;
    }
}

ChordNoteList buildVoicingPattern (long long note, const TransposedDegrees& t, long long steps, int mode) noexcept
{
    const long long n = t.count;
    ChordNoteList chord;

    auto stack = [&] (long long interval)
    {
        const auto k = interval > 1 ? interval : 1;

        for (long long i = 0; i < chordSize; ++i)
            chord.add ({ (int) (note + i * k), (int) ((i * k) / steps), 0.0f });
    };

    switch (static_cast<VoicingMode> (mode))
    {
        case VoicingMode::close:
        case VoicingMode::dropTwo:
            for (long long i = 0; i < chordSize; ++i)
                chord.add ({ (int) (note + t[i % n]), 0, 0.0f });
            break;

        case VoicingMode::open:
            for (long long i = 0; i < chordSize; ++i)
                chord.add ({ (int) (note + t[i % n] + (i % 2) * steps), (int) (i % 2), 0.0f });
            break;

        case VoicingMode::thirds:   stack ((4 * steps + 6) / 12); break;
        case VoicingMode::quartal:  stack ((5 * steps + 6) / 12); break;
        case VoicingMode::quintal:  stack ((7 * steps + 6) / 12); break;

        case VoicingMode::free:
        default:
            for (long long i = 0; i < chordSize; ++i)
            {
                if (n >= chordSize)
                    chord.add ({ (int) (note + t[i]), 0, 0.0f });
                else
                    chord.add ({ (int) (note + t[(i * n) / chordSize] + (i / n) * steps), (int) (i / n), 0.0f });
            }
            break;
    }

    // Every entry keeps the threshold of the slot it was generated in, also through the sort below.
    for (int i = 0; i < chordSize; ++i)
        chord[i].threshold = (float) i / 12.0f * 0.85f;

    if (static_cast<VoicingMode> (mode) == VoicingMode::dropTwo)
    {
        stableSortByNote (chord);

        auto& dropped = chord[chordSize - 2];
        dropped.note -= 12;
        dropped.octave = -1;
    }

    return chord;
}
} // namespace

//==============================================================================
ChordNoteList buildChordNotes (int note, int keyRoot, const int* enabledDegrees, int numEnabled,
                               int steps, int mode) noexcept
{
    if (enabledDegrees == nullptr || numEnabled <= 0 || steps <= 0)
    {
        ChordNoteList single;
        single.add ({ note, 0, 0.0f });
        return single;
    }

    const long long period = steps;
    const auto position = positiveModulo ((long long) note - keyRoot - 60, period);
    const auto nearest = findNearestDegree (position, enabledDegrees, numEnabled, period);
    const auto transposed = transposeDegrees (enabledDegrees, numEnabled, nearest, period);

    return buildVoicingPattern (note, transposed, period, mode);
}
} // namespace tessavine
