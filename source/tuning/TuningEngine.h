#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "tuning/TemperamentTable.h"

namespace tessavine
{
/**
    A Scala keyboard mapping: which scale degree each key of one repetition plays,
    and which note sounds at the master tune.

    @see TuningEngine::setKeyboardMapping, TuningEngine::getKeyboardMapping
*/
struct KeyboardMapping
{
    /** Keys in one repetition; 0 or less means the number of entries of keys. With no
        keys at all, 0 or less is the linear mapping: consecutive keys play consecutive
        scale degrees, repeating by the period. */
    int mapSize = 12;

    /** While the mapping is enabled, notes below firstNote or above lastNote sound at
        their plain equal-tempered pitch. */
    int firstNote = 0;
    int lastNote = 127;

    /** The MIDI note on which key 0 of repetition 0 sits. */
    int middleNote = 60;

    /** The MIDI note that sounds at the master tune times referenceFactor while the
        mapping is enabled. */
    int referenceNote = 69;

    /** The reference note sounds at the master tune times this factor (values that are
        not finite or not above 0 count as 1). A mapping file whose reference frequency
        lies outside the master-tune range keeps it here as a ratio to the master tune at
        load time: the note sounds at the file's frequency, and a later master-tune change
        moves every mapped note by the same interval as it moves the plain pitches. */
    double referenceFactor = 1.0;

    /** The Scala formal octave; kept for the keyboard-mapping text only. */
    int formalOctave = 12;

    /** The scale degree of each key of one repetition; -1 marks an unmapped key. */
    std::vector<int> keys { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

    /** True once a mapping has been installed; nothing disables it again. */
    bool mappingEnabled = false;
};

//==============================================================================
/**
    The tuning of one instrument instance and the frequency of every MIDI note.

    The tuning is a scale in cents (a cents list: 0 first, the period last), its name,
    a tonic pitch class, an optional keyboard mapping, the master tune (Hz of MIDI
    note 69), an octave-stretch factor, a pitch-bend range and the temperament last
    chosen. From these the engine keeps a table of 128 note frequencies that it
    recomputes whenever something that affects it changes.

    One MIDI key is one scale degree: degree 0 sits on key tonic + 60 and on every key
    a whole number of degree counts away.

    Threading: the setters may be called from any thread. Readers of the table
    (getNoteFrequency) and of the scalar state never wait; readers of the cents list
    (getIntervals) never wait for the engine's mutex, as the list is published as an
    immutable snapshot. The scale, its name and the keyboard mapping are guarded by
    the mutex. Concurrent changes never leave a table that mixes two states: the last
    change is reflected once all setters have returned. The setters a host may
    automate (setTemperament, setMasterTune, setOctaveStretch, setPitchBendRange)
    neither allocate nor free, and with Waiting::never they never wait either: what
    needs the mutex while another thread holds it is left for completePendingChanges().

    Numeric setters clamp, setTemperament ignores an index out of range, whole scales
    are accepted as they are. No table entry is ever non-finite or not above 0: a note
    whose computed frequency would be gets its plain equal-tempered pitch.
*/
class TuningEngine
{
public:
    /** Number of entries of the note-frequency table (MIDI notes 0..127). */
    static constexpr int numNotes = 128;

    /** The range of the master tune in Hz. */
    static constexpr double minMasterTuneHz = 400.0, maxMasterTuneHz = 480.0;

    /** Whether a setter may wait for the engine's mutex. The audio thread passes never. */
    enum class Waiting
    {
        allowed,    ///< the change is complete when the setter returns
        never       ///< what needs the mutex while it is held is left pending
    };

    //==============================================================================
    /** Creates an engine holding 12-TET at 440 Hz with the scale-based table off. */
    TuningEngine();
    ~TuningEngine();

    //==============================================================================
    /** Installs a whole scale under a name and turns the scale-based table on.

        A list that is empty or does not start with exactly 0 gets a 0 put in front.
        The last entry is the period. Nothing else is validated. The temperament
        index does not change.
    */
    void setScale (const std::vector<double>& centsList, const juce::String& name);

    /** Selects temperament row 0..9, or 10 ("Custom") which keeps the current scale.

        Row 0 ("Equal 12-TET") turns the scale-based table off, rows 1..9 turn it on.
        Any other index changes nothing at all.

        @returns false only with Waiting::never when another thread held the mutex: then
                 nothing changed, and the caller chooses the row again later.
    */
    bool setTemperament (int index, Waiting waiting = Waiting::allowed);

    /** Writes one entry of the cents list (entry 0 and the period included) and turns
        the scale-based table on. An index outside the list writes nothing but still
        turns the table on and rebuilds it. A scale with fewer than 2 entries is first
        replaced by 12-TET named "Custom".
    */
    void setInterval (int index, double cents);

    /** Sets the tonic pitch class, clamped to 0..11. Setting the current tonic does
        nothing. */
    void setTonic (int pitchClass);

    /** Sets the frequency of MIDI note 69, clamped to minMasterTuneHz..maxMasterTuneHz. Changes of 0.01 Hz
        or less and NaN are ignored. */
    void setMasterTune (double hz, Waiting waiting = Waiting::allowed);

    /** Sets the factor on every semitone and cents offset, clamped to 0.95..1.25.
        Changes of 0.001 or less and NaN are ignored. */
    void setOctaveStretch (float factor, Waiting waiting = Waiting::allowed);

    /** Sets the bend range in semitones, clamped to 1..48; NaN is ignored. The table
        does not depend on it. */
    void setPitchBendRange (float semitones);

    /** Installs a keyboard mapping and enables it (whatever its mappingEnabled says),
        then rebuilds the table. Notes are clamped to 0..127. The mapping takes effect
        while the scale-based table is on and stays in force for the engine's life. */
    void setKeyboardMapping (const KeyboardMapping& mapping);

    //==============================================================================
    /** Returns the frequency in Hz of a MIDI note (clamped to 0..127), with its bend.

        Never waits; this is what a voice calls at note start. The result is finite
        and above 0.
    */
    double getNoteFrequency (int midiNote) const noexcept;

    /** Returns a copy of the whole frequency table, entry n being MIDI note n. */
    std::array<double, numNotes> getNoteFrequencies() const noexcept;

    /** Recomputes the frequency table from the current state. The setters call it;
        a caller that changes the state through other means calls it afterwards. */
    void rebuildFrequencyTable();

    /** Computes the table if a setter called with Waiting::never had to leave it for
        later; never waits. The audio thread calls it once per block.
        @returns true when nothing is left pending.
    */
    bool completePendingChanges() noexcept;

    /** Holds the engine's mutex for as long as the returned lock lives, as every change of
        the scale does; for tests that show the audio thread never waits for it. */
    [[nodiscard]] std::unique_lock<std::mutex> holdScaleLock() const;

    //==============================================================================
    /** Returns the scale name, or "12-TET Standard" while the scale-based table is off. */
    juce::String getScaleName() const;

    /** Returns the unrotated cents list (0 first, the period last). Never waits for the
        engine's mutex. */
    std::vector<double> getIntervals() const;

    /** Returns the published immutable cents list without copying it; the holder
        shares ownership of it. Never waits for the engine's mutex. */
    std::shared_ptr<const std::vector<double>> getIntervalSnapshot() const;

    /** Returns the mode of the scale that starts on the tonic's degree, as the mapped
        pitch path uses it. */
    std::vector<double> getRotatedIntervals() const;

    /** Returns a copy of the keyboard mapping. */
    KeyboardMapping getKeyboardMapping() const;

    /** The tonic pitch class, 0..11. */
    int getTonic() const noexcept                   { return tonic.load(); }

    /** The temperament last chosen: 0..9 a row, 10 "Custom" (also after a Scala scale load). */
    int getTemperamentIndex() const noexcept        { return temperamentIndex.load(); }

    /** Degrees per period: the number of entries of the cents list minus 1. */
    int getDegreeCount() const noexcept             { return degreeCount.load(); }

    /** The frequency of MIDI note 69 in plain equal temperament. */
    double getMasterTuneHz() const noexcept         { return masterTuneHz.load(); }

    /** The factor on every semitone and cents offset; 1 gives pure octaves. */
    float getOctaveStretch() const noexcept         { return octaveStretch.load(); }

    /** Semitones that a per-note bend of 1 moves a note. */
    float getPitchBendRange() const noexcept        { return pitchBendRange.load(); }

    /** True while the table follows the scale, false while it is plain stretched 12-TET. */
    bool isCustomScaleEnabled() const noexcept      { return customScaleEnabled.load() != 0; }

    /** Incremented after every computation of the table. */
    int getTableVersion() const noexcept            { return tableVersion.load(); }

    //==============================================================================
    /** Returns the current scale as Scala scale (.scl) text. */
    juce::String createSclText() const;

    /** Returns the current keyboard mapping as Scala keyboard-mapping (.kbm) text. */
    juce::String createKbmText() const;

    /** Reads a Scala scale file and installs it; returns false, changing nothing, when
        the file gives no scale. */
    bool loadSclFile (const juce::File& file);

    /** Reads a Scala keyboard-mapping file and installs it; returns false, changing
        nothing, when the file gives no mapping. */
    bool loadKbmFile (const juce::File& file);

    /** Reads one Scala pitch line: a ratio, a cents value or a whole number. Returns the
        pitch in cents, or -1 when the line holds no valid pitch. */
    static double parseScalaPitch (const juce::String& line);

private:
    //==============================================================================
    using Snapshot = std::shared_ptr<const std::vector<double>>;

    double plainFrequency (int midiNote) const noexcept;
    double computeNoteFrequency (int midiNote) const;    // scaleMutex held
    bool rebuild (Waiting waiting);
    bool computeTable (Waiting waiting);
    void publishIntervalSnapshot (Snapshot snapshot);    // scaleMutex held
    void rotateToTonic (int pitchClass);                 // scaleMutex held
    void setDefaultScale();                              // scaleMutex held
    void resetKeyboardMapping();                         // scaleMutex held
    void installScale (const Snapshot& list, const juce::String& name); // scaleMutex held

    //==============================================================================
    std::atomic<double> masterTuneHz { 440.0 };
    std::atomic<float> pitchBendRange { 2.0f };
    std::atomic<float> octaveStretch { 1.0f };
    std::atomic<int> temperamentIndex { 0 };
    std::atomic<int> customScaleEnabled { 0 };
    std::atomic<int> tonic { 0 };
    std::atomic<int> degreeCount { twelveToneDegreeCount };

    juce::String scaleName { "12-TET Standard" };   // scaleMutex
    std::vector<double> intervals;                  // scaleMutex
    std::vector<double> rotatedIntervals;           // scaleMutex
    Snapshot intervalSnapshot;                      // std::atomic_load / std::atomic_store only
    KeyboardMapping keyboardMapping;                // scaleMutex
    mutable std::mutex scaleMutex;

    std::array<std::atomic<double>, numNotes> noteFrequencies;
    std::array<std::atomic<float>, numNotes> noteBends;
    std::atomic<int> tableVersion { 0 };

    // Rebuilds are coalesced: a rebuild requested while another thread computes the
    // table is done by that thread, so no writer waits and the table always ends at
    // the latest state. A rebuild that could not take the mutex without waiting stays
    // pending for completePendingChanges() or the next rebuild.
    std::atomic<bool> rebuildPending { false };
    std::atomic<bool> rebuildRunning { false };

    // Ready-made lists and names of the temperament rows, and the last scale installed
    // otherwise, kept alive here so that choosing a temperament (possibly on the audio
    // thread) neither allocates nor frees.
    std::array<Snapshot, numTemperamentPresets> temperamentSnapshots;
    std::array<juce::String, numTemperamentPresets> temperamentNames;
    Snapshot retainedScaleSnapshot;                 // scaleMutex
    juce::String retainedScaleName;                 // scaleMutex

    static_assert (std::atomic<double>::is_always_lock_free, "table entries must be lock-free");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningEngine)
};
} // namespace tessavine
