/*
 * Keeps two address-keyed maps under one mutex, the host table's rows and the devices discovery
 * found, and builds the /sd JSON from both on demand. The document is cached in m_document until
 * SetHostDevices or AddDiscovered clears it through Changed. ReadHostsFile only parses and touches
 * no state, so a caller reads a file and then hands the result to SetHostDevices. The counts merge
 * both maps, counting a discovered address only when the host table has no row for it.
 */
#include "exporter/device_registry.h"

#include "core/common/ipv4.h"
#include "core/hosts/host_file.h"
#include "core/snmp/mib.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One Prometheus target group holding a single address, with the type's name and the device name
// as labels.
QJsonObject TargetGroup(quint32 address, uint8_t productType, const QString& name) {
    QJsonObject labels;
    // Not "product" nor "name": those are the probe's own labels (what the device says).
    labels[QStringLiteral("product_type")] = ProductTypeName(productType);
    labels[QStringLiteral("device_name")] = name;
    QJsonObject group;
    group[QStringLiteral("targets")] = QJsonArray{FormatIpv4(address)};
    group[QStringLiteral("labels")] = labels;
    return group;
}

} // namespace

std::vector<TKnownDevice> TDeviceRegistry::ReadHostsFile(const QString& path) {
    std::vector<TKnownDevice> devices;
    // A bad address throws out of the callback, so the caller gets either every row or the
    // exception and no partial list.
    ReadHostRecords(path, [&devices, &path](const TDeviceInfo& row) {
        const std::optional<uint32_t> address = ParseIpv4(row.Address);
        if (!address)
            throw EError(
                QStringLiteral("%1: \"%2\" is not a dotted IPv4 address").arg(path, row.Address));
        devices.push_back(TKnownDevice{*address, row.ProductType, row.DeviceName});
    });
    return devices;
}

void TDeviceRegistry::SetHostDevices(std::vector<TKnownDevice> devices) {
    std::lock_guard lock(m_mutex);
    m_hosts.clear();
    for (TKnownDevice& device : devices)
        m_hosts[device.Address] = std::move(device); // a repeated address: the last row counts
    Changed();
}

void TDeviceRegistry::AddDiscovered(const std::vector<TDiscoveredDevice>& devices, int64_t now) {
    std::lock_guard lock(m_mutex);
    for (const TDiscoveredDevice& device : devices) {
        auto it = m_discovered.find(device.Address);
        if (it == m_discovered.end()) {
            // At the cap, new addresses are skipped while addresses already known still get
            // refreshed.
            if (m_discovered.size() >= static_cast<size_t>(kMaxDiscovered))
                continue;
            it = m_discovered.emplace(device.Address, TDiscovered{}).first;
        }
        TDiscovered& known = it->second;
        // A non-zero type replaces the stored one; a round that named no type keeps the last known
        // type.
        if (device.ProductType != 0 || known.ProductType == 0)
            known.ProductType = device.ProductType;
        // A round that could not read the name keeps the last one (labels stay stable).
        if (device.Named)
            known.Name = device.Name;
        known.LastSeen = now;
    }
    // Forgetting runs after this round's updates, so a device seen now has LastSeen equal to
    // `now`; others go once more than kForgetAfterMs has passed since they last answered.
    for (auto it = m_discovered.begin(); it != m_discovered.end();) {
        if (now - it->second.LastSeen > kForgetAfterMs)
            it = m_discovered.erase(it);
        else
            ++it;
    }
    Changed();
}

void TDeviceRegistry::Changed() {
    m_document.reset();
}

std::shared_ptr<const std::string> TDeviceRegistry::ServiceDiscovery() const {
    std::lock_guard lock(m_mutex);
    if (m_document)
        return m_document;
    // Host table rows first (their file's word counts), then what discovery alone found;
    // each in address order.
    QJsonArray groups;
    for (const auto& [address, device] : m_hosts) {
        uint8_t type = device.ProductType;
        QString name = device.Name;
        if (const auto found = m_discovered.find(address); found != m_discovered.end()) {
            // The host row's own type and name win; discovery only fills a zero type or an empty
            // name.
            if (type == 0)
                type = found->second.ProductType;
            if (name.isEmpty())
                name = found->second.Name;
        }
        groups.append(TargetGroup(address, type, name));
    }
    for (const auto& [address, device] : m_discovered)
        if (!m_hosts.count(address))
            groups.append(TargetGroup(address, device.ProductType, device.Name));
    const QByteArray json = QJsonDocument(groups).toJson(QJsonDocument::Compact);
    m_document =
        std::make_shared<const std::string>(json.constData(), static_cast<size_t>(json.size()));
    return m_document;
}

int TDeviceRegistry::HostDeviceCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_hosts.size());
}

int TDeviceRegistry::DiscoveredOnlyCount() const {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto& [address, device] : m_discovered)
        count += m_hosts.count(address) ? 0 : 1;
    return count;
}

int TDeviceRegistry::Count() const {
    std::lock_guard lock(m_mutex);
    int count = static_cast<int>(m_hosts.size());
    for (const auto& [address, device] : m_discovered)
        count += m_hosts.count(address) ? 0 : 1;
    return count;
}
