#include "tuning/TuningAutomation.h"

namespace tessavine
{
TuningAutomation::TuningAutomation (TuningEngine& e, EnabledDegreeTables& t) noexcept
    : engine (e), tables (t)
{
}

void TuningAutomation::setTemperament (int index) noexcept
{
    pendingTemperament.store (index);
    installPending();
}

void TuningAutomation::setMasterTune (double hz) noexcept
{
    // The value is stored at once; only the table computation may be left pending.
    engine.setMasterTune (hz, TuningEngine::Waiting::never);
}

void TuningAutomation::setOctaveStretch (float factor) noexcept
{
    engine.setOctaveStretch (factor, TuningEngine::Waiting::never);
}

void TuningAutomation::setPitchBendRange (float semitones) noexcept
{
    engine.setPitchBendRange (semitones);
}

bool TuningAutomation::installPending() noexcept
{
    auto index = pendingTemperament.load();

    if (index != noTemperament && engine.setTemperament (index, TuningEngine::Waiting::never))
    {
        // The degree count is read after the request is counted, so a newer request is
        // either seen here or keeps the count above 0.
        degreeSyncRequests.fetch_add (1);
        pendingTemperament.compare_exchange_strong (index, noTemperament);
    }

    const auto requests = degreeSyncRequests.load();

    if (requests != 0 && tables.trySync (engine.getDegreeCount()))
        degreeSyncRequests.fetch_sub (requests);

    const auto tableDone = engine.completePendingChanges();

    return tableDone && pendingTemperament.load() == noTemperament && degreeSyncRequests.load() == 0;
}

void TuningAutomation::installPendingWaiting()
{
    if (installPending())
        return;

    const auto index = pendingTemperament.exchange (noTemperament);

    if (index != noTemperament)
        engine.setTemperament (index);

    const auto requests = degreeSyncRequests.load();
    tables.sync (engine.getDegreeCount());
    degreeSyncRequests.fetch_sub (requests);

    engine.rebuildFrequencyTable();
}
} // namespace tessavine
