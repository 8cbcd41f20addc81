#pragma once

#include "tuning/EnabledDegreeTable.h"
#include "tuning/TuningEngine.h"

#include <atomic>

namespace tessavine
{
/**
    Host automation of the tuning parameters, applied without ever waiting.

    A host delivers automated "Temperament", "Master Tune", "Octave Stretch" and "Pitch Bend
    Range" values on the audio thread, while the message thread may hold the engine's mutex or
    the enabled-degree tables' writer lock. Each setter installs its value at once when nothing
    is held; otherwise it keeps what is left and installPending() installs it, so a change that
    cannot be installed at once sounds from the next block on.

    A temperament row that changes the number of degrees also rebuilds the enabled-degree table,
    as choosing it on the message thread does.

    Threads: the setters and installPending() may be called from any thread and never wait,
    lock or allocate; installPendingWaiting() waits and is for the message thread.
*/
class TuningAutomation
{
public:
    /** Works on an engine and its enabled-degree tables, which must outlive it. */
    TuningAutomation (TuningEngine& engine, EnabledDegreeTables& tables) noexcept;

    /** Chooses a temperament (an index out of range changes nothing). */
    void setTemperament (int index) noexcept;

    /** Sets the master tune in Hz. */
    void setMasterTune (double hz) noexcept;

    /** Sets the octave-stretch factor. */
    void setOctaveStretch (float factor) noexcept;

    /** Sets the pitch-bend range in semitones (never needs a lock). */
    void setPitchBendRange (float semitones) noexcept;

    /** Installs whatever an earlier call left, as far as it can without waiting. The audio
        thread calls it at the start of every block.
        @returns true when nothing is left.
    */
    bool installPending() noexcept;

    /** Installs whatever an earlier call left, waiting for the locks. Message thread; the state
        code calls it so that a late automated value never lands on a restored tuning.
    */
    void installPendingWaiting();

private:
    static constexpr int noTemperament = -1;

    TuningEngine& engine;
    EnabledDegreeTables& tables;

    // The temperament still to choose, or noTemperament.
    std::atomic<int> pendingTemperament { noTemperament };

    // Counts temperament changes whose degree count the tables have not yet followed.
    std::atomic<int> degreeSyncRequests { 0 };
};
} // namespace tessavine
