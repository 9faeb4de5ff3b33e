#pragma once
// What the listening commands share: an event loop for a tool started without one, the trap
// port of --trap-port, and the discovery of the discover command (--target, --wait).

#include "cli/cli_commands.h"

#include <vector>

class TOrvManager;

// One agent that answered a discovery.
struct TDiscoveredAgent {
    QString Address;
    int ProductType = 0; // 0 when its answers named none
};

// Makes the application object the listening commands need (once).
void EnsureEventLoop();
// Binds the trap port of --trap-port (default: the trap port setting). Throws EError with
// the listener's own message when the port cannot be bound.
void OpenTrapListener(TOrvManager& manager, const TCliContext& context);
// Sends the two discovery requests to --target (default: the discovery target setting) from
// the trap port and collects the answers for --wait ms (default 3000): each agent once, in
// address order. Throws ECliUsage for a bad target, EError when the requests cannot go out.
std::vector<TDiscoveredAgent> DiscoverAgents(const TCliContext& context);
