#pragma once
// Which traps the station's events engine would hold back in a storm, decided with its rules
// (by default the station's defaults): identical traps (same sender, kind, interface or
// number) within the collapse window count in the row that the first opened; new rows are
// rationed by the rate limit, and a trap refused there is held back, unless its kind is
// critical. The exporter counts the held-back ones in vantorel_trap_storm_suppressed_total,
// so a dashboard sees the storm that the operator's Events view collapses into one row.
//
// Bounded: at most RateLimit x the window's seconds rows are open at a time.

#include "core/events/event_rules.h"
#include "core/events/storm_control.h"
#include "core/traps/trap_kind.h"

class TTrapStorm {
public:
    explicit TTrapStorm(const TEventRules& rules = TEventRules());

    // A trap from `sender` (host byte order) at `nowMs` (any monotonic clock in ms): true when
    // the events engine would hold it back.
    bool HeldBack(quint32 sender, const TTrapClass& trap, qint64 nowMs);

private:
    TEventRules m_rules;
    TStormControl m_storm;
    quint64 m_lastId = 0;
};
