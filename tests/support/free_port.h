#pragma once
// Free loopback ports for tests. Tests never assume a fixed port is free (161 and 162
// usually are not): they ask for one here just before they bind or start a peer on it.

#include <QString>
#include <cstdint>

namespace TestSupport {

// A UDP port that nothing is bound to on `address` right now (the kernel picks it; the probe
// socket is closed again, so a later bind races only with other programs). Throws
// std::runtime_error when no socket can be bound.
quint16 FreeUdpPort(const QString& address = QStringLiteral("127.0.0.1"));

// A free TCP port on `address`, for helpers that also need a stream port.
quint16 FreeTcpPort(const QString& address = QStringLiteral("127.0.0.1"));

} // namespace TestSupport
