#pragma once
// What a probe reads: the modules a scrape may name (module=NAME) and, for a module and a
// product type, the device's variables with what each one means. The OIDs come from the
// device MIB tables of the core (rows found by their names, never by position), resolved
// for the product type as every window resolves them.

#include "core/snmp/mib.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

// What a variable of a probe is for.
enum class TProbeRole : uint8_t {
    ObjectId,        // sysObjectID: the product type (checked on every probe)
    UpTime,          // sysUpTime
    Name,            // the device's name
    Model,           // "Device Name": the model text
    SoftwareVersion, // "S/W Version"
    HardwareVersion, // "H/W Version"
    MacAddress,      // the bridge address
    Channel,         // the radio channel
    PortState,       // the client bridge's port state
    CommQuality,     // link quality (low 16 bits) and signal strength (high 16 bits)
    Counter,         // one of the 24 counters of the statistics tree
};

struct TProbeVariable {
    TProbeRole Role = TProbeRole::UpTime;
    int Counter = -1; // TProbeRole::Counter: its position in StatisticsMibs (0..23)
    QString Oid;
};

// A module: which parts of a device a scrape reads.
struct TProbeModule {
    QString Name;
    QString Description;
    bool Identity = false;   // name, model, versions, MAC address (the info metric)
    bool Statistics = false; // the statistics counters
    bool Wireless = false;   // channel, port state, link quality and signal strength
    bool Stations = false;   // the associated station count
};

inline constexpr const char* kDefaultProbeModule = "default";

// The modules, the default first.
const std::vector<TProbeModule>& ProbeModules();
// The module of that name; nullptr when there is none.
const TProbeModule* FindProbeModule(QStringView name);

// Everything a module reads from a device of a product type.
struct TProbePlan {
    std::vector<TProbeVariable> Variables; // read with GetRequests, sysObjectID and up-time first
    QString StationColumn;                 // the station table column counted; empty: none
};

// The plan of a module (one of ProbeModules()) for a product type. Access points (1, 6), client
// bridges (3) and bridges (5) are read whole; devices of other types (the router, KMV, an unknown
// type) only for what lies outside the maker's sub-tree: up-time, the model text, the MAC address
// and the Ethernet and radio interface counters. The plan lives as long as the program.
const TProbePlan& ProbePlanFor(const TProbeModule& module, uint8_t productType);
// What a probe reads from a device whose product type it does not know yet: sysObjectID.
std::vector<TProbeVariable> IdentifyVariables();

// Whether the exporter reads a product type whole (1, 3, 5 and 6).
bool IsManagedProductType(uint8_t productType);
