#pragma once
// Traps as events: the same traps the trap log keeps (the maker's, of a known kind), each kind
// with its own severity; link down on a bridge or a WEB has a kind of its own (a warning by
// default); an authentication failure names the device that reported it; a trap from an
// address the hosts table does not hold is marked as from an unknown sender.

#include "core/events/event_sources.h"
#include "core/traps/trap_kind.h"

class TEventEngine;

class TTrapEvents {
public:
    explicit TTrapEvents(TEventEngine& engine) : m_engine(engine) {}

    // One trap that the trap log took: its sender, its kind and its description (the trap
    // view's Event text). `sender` is the hosts table's entry of the sender, nothing when the
    // table does not hold it; `tableKnown` false when there is no table to ask (the sender is
    // then not marked unknown).
    void Received(const QString& agent, const TTrapClass& trap, const QString& description,
                  const std::optional<THostRef>& sender, bool tableKnown = true);

private:
    TEventEngine& m_engine;
};
