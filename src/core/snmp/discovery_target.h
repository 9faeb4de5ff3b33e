#pragma once
// Discovery targets: what the operator may name as the place discovery sends its two
// requests to, and the host addresses that gives. Preferences, the settings, the command-line
// tool and discovery itself all ask here, so what one accepts the others accept.

#include <QString>
#include <QStringList>

// A CIDR discovery target may name at most a /16 (65534 hosts).
inline constexpr int kMinSweepPrefix = 16;

// The host addresses a discovery target names: a single address (also a broadcast one) or
// every host of a CIDR range, without its network and broadcast addresses when it has them
// (/30 and wider). Empty with `error` set when the target is not valid or too wide.
QStringList DiscoveryAddresses(const QString& target, QString* error = nullptr);
// Empty when discovery accepts `target`, otherwise the reason DiscoveryAddresses gives.
QString DiscoveryTargetError(const QString& target);
