/*
 * Turns a discovery target, either one IPv4 address or a CIDR range no wider than /16, into the
 * host addresses to query, or into the reason it is refused. Both public functions run the same
 * TargetHosts check, so the addresses given and the error text reported agree for every target.
 */
#include "core/snmp/discovery_target.h"

#include "core/common/ipv4.h"

#include <optional>

namespace {

// The first and last host of a valid target; the reason in `error` otherwise.
bool TargetHosts(const QString& target, uint32_t& first, uint32_t& last, QString& error) {
    // A plain address is its own one-host range, even when it is a broadcast address.
    if (const std::optional<uint32_t> address = ParseIpv4(target)) {
        first = last = *address;
        return true;
    }
    const std::optional<TIpv4Range> range = ParseIpv4Range(target);
    if (!range) {
        error = QStringLiteral("Invalid discovery target \"%1\"").arg(target);
        return false;
    }
    if (range->Prefix < kMinSweepPrefix) {
        error = QStringLiteral("The discovery range \"%1\" is too large (at most /%2)")
                    .arg(target)
                    .arg(kMinSweepPrefix);
        return false;
    }
    first = range->Network();
    last = range->Broadcast();
    if (range->Prefix <= 30) { // without the network and broadcast addresses
        ++first;
        --last;
    }
    return true;
}

} // namespace

QStringList DiscoveryAddresses(const QString& target, QString* error) {
    uint32_t first = 0;
    uint32_t last = 0;
    QString reason;
    if (!TargetHosts(target, first, last, reason)) {
        if (error)
            *error = reason;
        return {};
    }
    QStringList addresses;
    addresses.reserve(static_cast<qsizetype>(last - first + 1));
    for (uint64_t a = first; a <= last; ++a)
        addresses << FormatIpv4(static_cast<uint32_t>(a));
    return addresses;
}

QString DiscoveryTargetError(const QString& target) {
    uint32_t first = 0;
    uint32_t last = 0;
    QString reason;
    // The result is ignored: an empty reason means the target passed.
    TargetHosts(target, first, last, reason);
    return reason;
}
