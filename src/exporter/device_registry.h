#pragma once
// The devices the exporter knows: the rows of the host table file (--hosts) and the devices
// its discovery found (--target), and their Prometheus HTTP service discovery document
// (/sd): one target group per device, labelled with its product type and name.
//
// A host table row keeps what the file says; a device found by discovery alone takes its
// type and name from the discovery, and stays known for a day after it last answered one
// (a device that went silent keeps being scraped, so its alerts can fire). Shared by the
// engine's thread (which changes it) and the HTTP threads (which read the document).

#include "exporter/discovery_sweep.h"

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TKnownDevice {
    quint32 Address = 0;
    uint8_t ProductType = 0;
    QString Name;
};

class TDeviceRegistry {
public:
    static constexpr int64_t kForgetAfterMs = 24LL * 3600 * 1000;
    static constexpr int kMaxDiscovered = 65536;

    // The devices of a host table file (.hst). Throws EError (the file's own message) when
    // it cannot be read or a line does not fit; nothing changes then.
    static std::vector<TKnownDevice> ReadHostsFile(const QString& path);

    // The host table's devices from now on.
    void SetHostDevices(std::vector<TKnownDevice> devices);
    // A discovery round's devices, found at `now` (ms on the engine's clock); devices that
    // did not answer for a day are forgotten.
    void AddDiscovered(const std::vector<TDiscoveredDevice>& devices, int64_t now);

    // The service discovery document (JSON), made again only after a change.
    std::shared_ptr<const std::string> ServiceDiscovery() const;
    int HostDeviceCount() const;
    int DiscoveredOnlyCount() const;
    int Count() const;

private:
    struct TDiscovered {
        uint8_t ProductType = 0;
        QString Name;
        int64_t LastSeen = 0;
    };
    void Changed(); // with the lock held

    mutable std::mutex m_mutex;
    std::map<quint32, TKnownDevice> m_hosts;
    std::map<quint32, TDiscovered> m_discovered;
    mutable std::shared_ptr<const std::string> m_document;
};
