/*
 * Keeps a scale as a cents list (0 first, the period last), rotates it to the chosen tonic and
 * turns it into one frequency per MIDI note, which audio code reads through relaxed atomics. Every
 * change to the scale, tonic or keyboard mapping is made under scaleMutex, which also publishes an
 * immutable shared copy of the list for lock-free readers. The change then goes through rebuild,
 * whose pending and running flags let only one thread compute the table at a time. A caller that
 * passes Waiting::never uses try_lock and may leave the rebuild pending; completePendingChanges
 * retries it later.
 */
#include "tuning/TuningEngine.h"

#include <cmath>
#include <thread>
#include <utility>

namespace tessavine
{
namespace
{
// The name getScaleName reports while the plain equal-tempered table is in use.
constexpr const char* plainScaleName = "12-TET Standard";

// Room for every temperament row (and most user scales), so that choosing a
// temperament reuses the lists' storage instead of allocating.
constexpr size_t reservedScaleEntries = 128;

/** Rounds the quotient towards minus infinity; the divisor is positive. */
inline long long floorDivide (long long value, long long divisor) noexcept
{
    const auto quotient = value / divisor;
    // Integer division truncates towards zero, so a negative value with a remainder needs one
    // less: -7 / 12 gives 0, the remainder -7 is nonzero and the value negative, so the result is
    // -1.
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

inline bool isUsableFrequency (double hz) noexcept
{
    // A NaN fails hz > 0.0, so the isfinite check only has infinity left to reject.
    return hz > 0.0 && std::isfinite (hz);
}

// Builds 0, 100, 200 and so on up to 100 times twelveToneDegreeCount, with the last entry as the
// period.
std::vector<double> makeDefaultScale()
{
    std::vector<double> list;
    list.reserve (twelveToneDegreeCount + 1);

    for (int i = 0; i <= twelveToneDegreeCount; ++i)
        list.push_back (100.0 * i);

    return list;
}
} // namespace

//==============================================================================
TuningEngine::TuningEngine()
{
    // 2.0 lies outside the -1 to 1 range that getNoteFrequency applies, so every note starts with
    // no bend.
    for (auto& bend : noteBends)
        bend.store (2.0f, std::memory_order_relaxed);

    // Each temperament row is turned into a shared list once, with its period appended, so
    // setTemperament can install it by copying into reserved storage without allocating.
    for (size_t i = 0; i < temperamentPresets.size(); ++i)
    {
        const auto& row = temperamentPresets[i];
        auto list = std::make_shared<std::vector<double>> (row.cents, row.cents + row.count);
        list->push_back (row.period);
        temperamentSnapshots[i] = std::move (list);
        temperamentNames[i] = juce::String (row.name);
    }

    intervals.reserve (reservedScaleEntries);
    rotatedIntervals.reserve (reservedScaleEntries);

    const auto defaultScale = makeDefaultScale();
    intervals.assign (defaultScale.begin(), defaultScale.end());
    rotatedIntervals = intervals;
    // The last entry is the period and not a degree, so the count is one less than the size.
    degreeCount.store ((int) intervals.size() - 1);
    retainedScaleName = scaleName;

    // No other thread can reach the engine yet.
    publishIntervalSnapshot (std::make_shared<const std::vector<double>> (defaultScale));
    // The retained copy keeps the published list alive while the engine owns it; setScale and
    // setInterval swap it out and let the old one go after the lock.
    retainedScaleSnapshot = intervalSnapshot;

    {
        const std::lock_guard<std::mutex> lock (scaleMutex);
        // Must follow the degreeCount store above, because the identity mapping takes its size
        // from that count.
        resetKeyboardMapping();
    }

    rebuildFrequencyTable();
}

TuningEngine::~TuningEngine() = default;

//==============================================================================
void TuningEngine::setScale (const std::vector<double>& centsList, const juce::String& name)
{
    // Build the published copy before taking the lock: the lock is held only for copying.
    auto list = std::make_shared<std::vector<double>>();
    list->reserve (centsList.size() + 1);

    // A list that does not start at exactly 0 gets 0 prepended: {200, 400, 1200} becomes {0, 200,
    // 400, 1200}. An empty list becomes {0}, which has no degree, so computeNoteFrequency falls
    // back to the plain pitch. A NaN first entry also gets 0 prepended.
    if (centsList.empty() || ! (centsList.front() == 0.0))
        list->push_back (0.0);

    list->insert (list->end(), centsList.begin(), centsList.end());
    Snapshot snapshot (std::move (list));

    Snapshot previous;
    juce::String previousName;

    {
        const std::lock_guard<std::mutex> lock (scaleMutex);
        installScale (snapshot, name);

        // The old list and name are freed after the lock is released.
        previous = std::exchange (retainedScaleSnapshot, snapshot);
        previousName = std::exchange (retainedScaleName, name);
    }

    // Set after the lock is released, so the rebuild below computes from the custom list.
    customScaleEnabled.store (1);
    rebuildFrequencyTable();
}

bool TuningEngine::setTemperament (int index, Waiting waiting)
{
    // An out-of-range index changes nothing and still reports success.
    if (index < 0 || index > customTemperamentIndex)
        return true;

    if (index == customTemperamentIndex)
    {
        // The custom index only records the choice; the installed scale and the table stay as they
        // are.
        temperamentIndex.store (index);
        return true;
    }

    {
        std::unique_lock<std::mutex> lock (scaleMutex, std::defer_lock);

        // A caller that must not block gets false when the lock is busy and can call again later.
        if (waiting == Waiting::allowed)
            lock.lock();
        else if (! lock.try_lock())
            return false;

        temperamentIndex.store (index);
        installScale (temperamentSnapshots[(size_t) index], temperamentNames[(size_t) index]);
    }

    // Row 0 switches the table to the plain equal-tempered pitches, even though its list is
    // installed as well.
    customScaleEnabled.store (index == 0 ? 0 : 1);
    // With Waiting::never the rebuild can stay pending; completePendingChanges finishes it later.
    rebuild (waiting);
    return true;
}

void TuningEngine::setInterval (int index, double cents)
{
    Snapshot previous;
    juce::String previousName;

    {
        const std::lock_guard<std::mutex> lock (scaleMutex);

        // An edit to a scale with no degrees first restores the default list, named "Custom".
        if (intervals.size() < 2)
            setDefaultScale();

        // An out-of-range index leaves the values alone, yet the list is still republished and the
        // table rebuilt.
        if (index >= 0 && (size_t) index < intervals.size())
            intervals[(size_t) index] = cents;

        // A new snapshot is made for each edit so that readers holding the old one keep a
        // consistent list.
        auto snapshot = std::make_shared<const std::vector<double>> (intervals);
        previous = std::exchange (retainedScaleSnapshot, snapshot);
        previousName = std::exchange (retainedScaleName, scaleName);
        publishIntervalSnapshot (std::move (snapshot));
        rotateToTonic (tonic.load());
    }

    customScaleEnabled.store (1);
    rebuildFrequencyTable();
}

void TuningEngine::setTonic (int pitchClass)
{
    const auto clamped = juce::jlimit (0, 11, pitchClass);

    // Clamping maps any out-of-range value to 0 or 11; when the clamped tonic is already set there
    // is nothing to rotate or rebuild.
    if (tonic.exchange (clamped) == clamped)
        return;

    {
        const std::lock_guard<std::mutex> lock (scaleMutex);
        // Read again under the lock, so that racing calls leave the mode of the last tonic.
        rotateToTonic (tonic.load());
    }

    rebuildFrequencyTable();
}

void TuningEngine::setMasterTune (double hz, Waiting waiting)
{
    if (std::isnan (hz))
        return;

    const auto clamped = juce::jlimit (minMasterTuneHz, maxMasterTuneHz, hz);

    // A change of 0.01 Hz or less is ignored, so tiny moves of the control do not rebuild the
    // table.
    if (std::abs (clamped - masterTuneHz.load()) > 0.01)
    {
        masterTuneHz.store (clamped);
        rebuild (waiting);
    }
}

void TuningEngine::setOctaveStretch (float factor, Waiting waiting)
{
    if (std::isnan (factor))
        return;

    const auto clamped = juce::jlimit (0.95f, 1.25f, factor);

    // A change of 0.001 or less is ignored, as with the master tune.
    if (std::abs (clamped - octaveStretch.load()) > 0.001f)
    {
        octaveStretch.store (clamped);
        rebuild (waiting);
    }
}

void TuningEngine::setPitchBendRange (float semitones)
{
    if (std::isnan (semitones))
        return;

    // Only stored: the range is applied when a frequency is read, so the table needs no rebuild.
    pitchBendRange.store (juce::jlimit (1.0f, 48.0f, semitones));
}

void TuningEngine::setKeyboardMapping (const KeyboardMapping& mapping)
{
    {
        const std::lock_guard<std::mutex> lock (scaleMutex);
        keyboardMapping = mapping;
        keyboardMapping.firstNote = juce::jlimit (0, 127, mapping.firstNote);
        keyboardMapping.lastNote = juce::jlimit (0, 127, mapping.lastNote);
        keyboardMapping.middleNote = juce::jlimit (0, 127, mapping.middleNote);
        keyboardMapping.referenceNote = juce::jlimit (0, 127, mapping.referenceNote);

        // The incoming factor is checked, and a NaN, infinite, zero or negative one becomes 1.0.
        if (! isUsableFrequency (mapping.referenceFactor))
            keyboardMapping.referenceFactor = 1.0;

        // Any mapping set here is enabled; only resetKeyboardMapping disables it.
        keyboardMapping.mappingEnabled = true;
    }

    rebuildFrequencyTable();
}

//==============================================================================
double TuningEngine::getNoteFrequency (int midiNote) const noexcept
{
    const auto note = (size_t) juce::jlimit (0, numNotes - 1, midiNote);
    const auto hz = noteFrequencies[note].load (std::memory_order_relaxed);
    const auto bend = noteBends[note].load (std::memory_order_relaxed);

    // Bends outside -1 to 1 count as no bend. For example, a bend of 0.5 with a range of 2
    // semitones multiplies the pitch by 2^(1/12), about 1.0595, one semitone up.
    if (bend >= -1.0f && bend <= 1.0f)
        return hz * std::exp2 ((double) bend * (double) pitchBendRange.load (std::memory_order_relaxed) / 12.0);

    return hz;
}

std::array<double, TuningEngine::numNotes> TuningEngine::getNoteFrequencies() const noexcept
{
    // The raw table, without the per-note bends.
    std::array<double, numNotes> table {};

    for (size_t n = 0; n < table.size(); ++n)
        table[n] = noteFrequencies[n].load (std::memory_order_relaxed);

    return table;
}

void TuningEngine::rebuildFrequencyTable()
{
    rebuild (Waiting::allowed);
}

bool TuningEngine::completePendingChanges() noexcept
{
    // When no rebuild is pending this returns true without computing anything.
    return ! rebuildPending.load() || rebuild (Waiting::never);
}

std::unique_lock<std::mutex> TuningEngine::holdScaleLock() const
{
    // The returned lock stays held until the caller drops it, so several reads see one consistent
    // scale.
    return std::unique_lock<std::mutex> (scaleMutex);
}

bool TuningEngine::rebuild (Waiting waiting)
{
    // Whoever finds the table free computes it, again and again while requests keep
    // arriving; a request made meanwhile by another thread is left to that thread. A
    // thread that may wait stays until the table is computed, since the running thread
    // may be one that never waits and leaves the request pending.
    rebuildPending.store (true);

    for (;;)
    {
        // exchange(true) claims the running flag; a thread that finds it already set leaves the
        // work to its holder.
        while (rebuildPending.load() && ! rebuildRunning.exchange (true))
        {
            // Each pass consumes every request made so far; a request that arrives during
            // computeTable sets the flag again and causes another pass.
            while (rebuildPending.exchange (false))
            {
                if (! computeTable (waiting))
                {
                    // A failed try_lock puts the request back and frees the running flag, so a
                    // later call can take it over.
                    rebuildPending.store (true);
                    rebuildRunning.store (false);
                    return false;
                }
            }

            rebuildRunning.store (false);
        }

        // A thread that may wait keeps yielding until some thread has cleared the pending flag.
        if (waiting == Waiting::never || ! rebuildPending.load())
            return true;

        std::this_thread::yield();
    }
}

bool TuningEngine::computeTable (Waiting waiting)
{
    // The plain table reads only atomics, so it needs no lock.
    if (customScaleEnabled.load() == 0)
    {
        for (int n = 0; n < numNotes; ++n)
            noteFrequencies[(size_t) n].store (plainFrequency (n), std::memory_order_relaxed);
    }
    else
    {
        std::unique_lock<std::mutex> lock (scaleMutex, std::defer_lock);

        if (waiting == Waiting::allowed)
            lock.lock();
        else if (! lock.try_lock())
            return false;

        for (int n = 0; n < numNotes; ++n)
        {
            auto hz = computeNoteFrequency (n);

            // A NaN, infinite, zero or negative pitch would silence or poison the mix.
            if (! isUsableFrequency (hz))
                hz = plainFrequency (n);

            noteFrequencies[(size_t) n].store (hz, std::memory_order_relaxed);
        }
    }

    // Counts each completed table, so readers can tell when the frequencies have changed.
    tableVersion.fetch_add (1);
    return true;
}

double TuningEngine::plainFrequency (int midiNote) const noexcept
{
    const auto stretch = (double) octaveStretch.load();
    // For example, with 440 Hz and a stretch of 1, note 81 gives 440 * 2^(12/12) = 880 Hz; a
    // stretch of 1.25 raises it to 440 * 2^1.25, about 1046 Hz.
    return masterTuneHz.load() * std::exp2 ((midiNote - 69) * stretch / 12.0);
}

double TuningEngine::computeNoteFrequency (int midiNote) const
{
    if (intervals.size() < 2)
        return plainFrequency (midiNote);

    const auto& mapping = keyboardMapping;

    // Keys outside first to last keep their plain pitch.
    if (mapping.mappingEnabled && (midiNote < mapping.firstNote || midiNote > mapping.lastNote))
        return plainFrequency (midiNote);

    const auto currentTonic = tonic.load();
    const auto stretch = (double) octaveStretch.load();
    const auto master = masterTuneHz.load();

    const auto linearMapping = mapping.mapSize <= 0 && mapping.keys.empty();

    // An enabled mapping with a positive mapSize but no keys skips this branch and uses the tonic
    // layout below.
    if (mapping.mappingEnabled && (linearMapping || ! mapping.keys.empty()))
    {
        const auto& active = (currentTonic != 0 && ! rotatedIntervals.empty()) ? rotatedIntervals : intervals;
        const auto degreeCount = (long long) active.size() - 1;

        if (degreeCount < 1)
            return plainFrequency (midiNote);

        const auto period = active.back();
        const auto numKeys = (long long) mapping.keys.size();
        // The pattern repeats every mapSize keys; without one it repeats every degree (linear) or
        // every listed key.
        const auto repeat = mapping.mapSize > 0 ? (long long) mapping.mapSize
                                                : (linearMapping ? degreeCount : numKeys);

        const auto key = (long long) midiNote - mapping.middleNote;
        const auto octave = floorDivide (key, repeat);
        // For example, with middle note 60 and a repeat of 12, note 55 gives key -5, octave -1 and
        // position 7.
        const auto position = key - octave * repeat;

        long long degree = 0;

        if (linearMapping)
        {
            degree = position;
        }
        else if (position < numKeys)
        {
            const auto mapped = mapping.keys[(size_t) position];

            if (mapped < 0)
                return plainFrequency (midiNote);

            // A mapped degree above the count is capped at the period entry.
            degree = std::min ((long long) mapped, degreeCount);
        }
        else
        {
            // A position past the listed keys wraps around the degrees.
            degree = position % degreeCount;
        }

        const auto cents = (double) octave * period + active[(size_t) degree];

        const auto referenceKey = (long long) mapping.referenceNote - mapping.middleNote;
        const auto referenceOctave = floorDivide (referenceKey, repeat);
        const auto referencePosition = referenceKey - referenceOctave * repeat;

        long long referenceDegree = 0;

        if (linearMapping)
            referenceDegree = referencePosition;
        else if (referencePosition < numKeys && mapping.keys[(size_t) referencePosition] >= 0)
            referenceDegree = std::min ((long long) mapping.keys[(size_t) referencePosition], degreeCount);

        const auto referenceCents = (double) referenceOctave * period + active[(size_t) referenceDegree];

        // For example, in 12-TET with reference 69, middle 60 and factor 1, note 60 gives 440 *
        // 2^((0 - 900) / 1200), about 261.6 Hz.
        return master * mapping.referenceFactor * std::exp2 ((cents - referenceCents) * stretch / 1200.0);
    }

    // Degree 0 sits on key tonic + 60, which sounds at its plain equal-tempered pitch.
    const auto degreeCount = (int) intervals.size() - 1;
    const auto offset = midiNote - (currentTonic + 60);
    // The unrotated list is used here; the tonic only shifts where degree 0 sits. For example, in
    // 12-TET with tonic 0, note 59 gives offset -1, octave -1 and degree 11, so -1200 + 1100 =
    // -100 cents below key 60.
    const auto octave = (int) floorDivide (offset, degreeCount);
    const auto degree = offset - octave * degreeCount;
    const auto period = intervals.back();

    return master * std::exp2 ((currentTonic - 9) * stretch / 12.0)
                  * std::exp2 ((octave * period + intervals[(size_t) degree]) * stretch / 1200.0);
}

//==============================================================================
juce::String TuningEngine::getScaleName() const
{
    // The plain name is returned without taking the lock.
    if (customScaleEnabled.load() == 0)
        return plainScaleName;

    const std::lock_guard<std::mutex> lock (scaleMutex);
    return scaleName;
}

std::vector<double> TuningEngine::getIntervals() const
{
    const auto snapshot = getIntervalSnapshot();
    return snapshot != nullptr ? *snapshot : std::vector<double>();
}

TuningEngine::Snapshot TuningEngine::getIntervalSnapshot() const
{
    // Reads the shared pointer atomically, so readers never wait for scaleMutex.
    return std::atomic_load (&intervalSnapshot);
}

std::vector<double> TuningEngine::getRotatedIntervals() const
{
    const std::lock_guard<std::mutex> lock (scaleMutex);
    return rotatedIntervals;
}

KeyboardMapping TuningEngine::getKeyboardMapping() const
{
    const std::lock_guard<std::mutex> lock (scaleMutex);
    return keyboardMapping;
}

//==============================================================================
void TuningEngine::installScale (const Snapshot& list, const juce::String& name)
{
    // Copy-assignment keeps the reserved storage, so a temperament row never allocates.
    intervals.assign (list->begin(), list->end());
    // Callers hold scaleMutex. The same snapshot is published, so lock-free readers see the list
    // that was installed.
    degreeCount.store ((int) intervals.size() - 1);
    scaleName = name;
    publishIntervalSnapshot (list);
    rotateToTonic (tonic.load());
}

void TuningEngine::publishIntervalSnapshot (Snapshot snapshot)
{
    std::atomic_store (&intervalSnapshot, std::move (snapshot));
}

void TuningEngine::rotateToTonic (int pitchClass)
{
    // A list with no degrees, or tonic 0, is copied unchanged.
    if (intervals.size() < 2 || pitchClass == 0)
    {
        rotatedIntervals.assign (intervals.begin(), intervals.end());
        return;
    }

    const auto degreeCount = (int) intervals.size() - 1;
    const auto period = intervals.back();
    // Wraps the tonic into the degree range: with 7 degrees, tonic 9 starts at degree 2.
    const auto start = ((pitchClass % degreeCount) + degreeCount) % degreeCount;
    const auto base = intervals[(size_t) start];

    rotatedIntervals.resize (intervals.size());
    rotatedIntervals[0] = 0.0;

    for (int i = 1; i < degreeCount; ++i)
    {
        const auto j = (start + i) % degreeCount;
        // Degrees before the start move up one period. For example, in 12-TET with tonic 2 the
        // base is 200, and for i = 10 we get j = 0, giving 0 - 200 + 1200 = 1000.
        rotatedIntervals[(size_t) i] = intervals[(size_t) j] - base + (j < start ? period : 0.0);
    }

    // The period stays the last entry, as in the unrotated list.
    rotatedIntervals[(size_t) degreeCount] = period;
}

void TuningEngine::setDefaultScale()
{
    const auto defaultScale = makeDefaultScale();
    intervals.assign (defaultScale.begin(), defaultScale.end());
    degreeCount.store ((int) intervals.size() - 1);
    scaleName = "Custom";
    // Called under scaleMutex. It does not rotate, and setInterval rotates after its edit.
    publishIntervalSnapshot (std::make_shared<const std::vector<double>> (defaultScale));
}

void TuningEngine::resetKeyboardMapping()
{
    // A count below 1 falls back to the twelve-tone size; the keys become the identity map, and
    // the mapping stays disabled, so notes use the tonic layout until setKeyboardMapping is
    // called.
    const auto size = degreeCount.load() < 1 ? twelveToneDegreeCount : degreeCount.load();

    keyboardMapping.mapSize = size;
    keyboardMapping.formalOctave = size;
    keyboardMapping.firstNote = 0;
    keyboardMapping.lastNote = 127;
    keyboardMapping.middleNote = 60;
    keyboardMapping.referenceNote = 69;
    keyboardMapping.keys.resize ((size_t) size);

    for (int i = 0; i < size; ++i)
        keyboardMapping.keys[(size_t) i] = i;

    keyboardMapping.mappingEnabled = false;
}
} // namespace tessavine
