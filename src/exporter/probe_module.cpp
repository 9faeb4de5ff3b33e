/*
 * Builds, for each probe module and product type, the list of variables a probe reads, taking OIDs
 * from the core's MIB tables by row name. BuildPlan always starts with sysObjectID and up-time,
 * then adds the identity, wireless, statistics and station parts as the module asks and the
 * product type allows. ProbePlanFor caches each plan under a mutex, so it is built once and lives
 * for the program. Rows that must exist are found with Named, which throws when one is absent,
 * while optional rows go through AddNamed and are simply skipped.
 */
#include "exporter/probe_module.h"

#include "core/snmp/mib_tables.h"

#include <QLatin1String>
#include <map>
#include <mutex>

namespace {

// The row of a table by its name: tables are addressed by what their rows mean.
const TMib& Named(const TMibArray& table, const char* name) {
    // Linear search by name; a missing row throws EError instead of returning some other row.
    for (const TMib& mib : table)
        if (mib.Name == QLatin1String(name))
            return mib;
    throw EError(QStringLiteral("No variable \"%1\" in the table").arg(QLatin1String(name)));
}

// The table resolved for the product type; for a type the exporter does not read whole, the
// rows written in full (outside the maker's sub-tree) as they stand.
TMibArray Resolved(const TMibArray& table, uint8_t productType) {
    if (IsManagedProductType(productType))
        return DeviceMibs(table, productType);
    TMibArray rows;
    // The result may be empty, and then every AddNamed against it adds nothing.
    for (const TMib& mib : table)
        if (!mib.Oid.contains(QLatin1String(kOrvDevicePrefix)))
            rows << mib;
    return rows;
}

// Adds the first row of that name with Counter -1; unlike Named, a missing row is not an error and
// the plan just lacks that variable.
void AddNamed(std::vector<TProbeVariable>& out, const TMibArray& resolved, const char* name,
              TProbeRole role) {
    for (const TMib& mib : resolved) {
        if (mib.Name == QLatin1String(name)) {
            out.push_back(TProbeVariable{role, -1, mib.Oid});
            return;
        }
    }
}

TProbePlan BuildPlan(const TProbeModule& module, uint8_t productType) {
    TProbePlan plan;
    std::vector<TProbeVariable>& v = plan.Variables;
    // sysObjectID and up-time go first in every plan, whatever the module, so the product type is
    // checked on each probe.
    v.push_back({TProbeRole::ObjectId, -1, Named(ObjectIdMibs, "Object ID").Oid});
    v.push_back({TProbeRole::UpTime, -1, Named(UpTimeMibs, "UpTime").Oid});

    const bool managed = IsManagedProductType(productType);
    // Client bridges (ptWEB) and bridges (ptBridge) take their summary from the bridge table;
    // every other type takes it from the access point table.
    const bool bridgeLike = productType == ptWEB || productType == ptBridge;
    if (module.Identity) {
        const TMibArray summary =
            Resolved(bridgeLike ? BridgeSummaryMibs : ApSummaryMibs, productType);
        // The model text comes from the bridge summary's "Device Name" for bridge-like types and
        // for types not read whole; a managed access point gets no Model variable.
        if (bridgeLike || !managed)
            AddNamed(v, Resolved(BridgeSummaryMibs, productType), "Device Name", TProbeRole::Model);
        AddNamed(v, summary, "Name", TProbeRole::Name);
        AddNamed(v, summary, "S/W Version", TProbeRole::SoftwareVersion);
        AddNamed(v, summary, "H/W Version", TProbeRole::HardwareVersion);
        AddNamed(v, Resolved(HostStatusMibs, productType), "Mac Address", TProbeRole::MacAddress);
    }
    // Wireless variables are read for managed types only: the port state for ptWEB alone, the link
    // quality for both bridge-like types.
    if (module.Wireless && managed) {
        const TMibArray summary =
            Resolved(bridgeLike ? BridgeSummaryMibs : ApSummaryMibs, productType);
        AddNamed(v, summary, "Channel", TProbeRole::Channel);
        // The link of a client bridge or a bridge; an access point has none of its own.
        if (bridgeLike) {
            const TMibArray state = Resolved(WirelessStateMibs, productType);
            if (productType == ptWEB)
                AddNamed(v, state, "Port Status", TProbeRole::PortState);
            AddNamed(v, state, "CurrentCommQuality", TProbeRole::CommQuality);
        }
    }
    if (module.Statistics) {
        // Managed types use the resolved table and others a copy of the whole table. Either way,
        // rows whose OID still contains the prefix are skipped, and k stays the row's position so
        // the reading can index its counters by it: if row 3 is skipped, row 4 is still stored
        // with Counter 4.
        const TMibArray counters = managed ? DeviceMibs(StatisticsMibs, productType)
                                           : CopyMibs(StatisticsMibs, High(StatisticsMibs));
        for (int k = 0; k < counters.size(); ++k)
            if (!counters[k].Oid.contains(QLatin1String(kOrvDevicePrefix)))
                v.push_back({TProbeRole::Counter, k, counters[k].Oid});
    }
    if (module.Stations && managed)
        plan.StationColumn = Named(DeviceMibs(StationMacMibs, productType), "Stations Mac").Oid;
    return plan;
}

} // namespace

bool IsManagedProductType(uint8_t productType) {
    return productType == ptLX310 || productType == ptWEB || productType == ptBridge ||
           productType == ptLX4810;
}

const std::vector<TProbeModule>& ProbeModules() {
    // The four flags follow the struct's order (Identity, Statistics, Wireless, Stations); the
    // default module comes first and sets all four.
    static const std::vector<TProbeModule> modules = {
        {QString::fromLatin1(kDefaultProbeModule),
         QStringLiteral("everything: up-time, product and versions, the statistics counters, "
                        "channel, link quality and signal strength, associated stations"),
         true, true, true, true},
        {QStringLiteral("system"), QStringLiteral("up-time, product and versions"), true, false,
         false, false},
        {QStringLiteral("statistics"), QStringLiteral("up-time and the statistics counters"), false,
         true, false, false},
        {QStringLiteral("wireless"),
         QStringLiteral("up-time, channel, link quality and signal strength, associated stations"),
         false, false, true, true},
    };
    return modules;
}

const TProbeModule* FindProbeModule(QStringView name) {
    for (const TProbeModule& module : ProbeModules())
        if (module.Name == name)
            return &module;
    return nullptr;
}

const TProbePlan& ProbePlanFor(const TProbeModule& module, uint8_t productType) {
    // Plans are made once per module (the table's own entries) and product type; probes run
    // on one thread, but tests and other threads may ask too.
    static std::mutex mutex;
    // Keyed by the module's address, so only the entries of the static ProbeModules() vector give
    // stable keys; std::map never moves stored plans, so returned references stay valid after
    // later inserts.
    static std::map<std::pair<const TProbeModule*, int>, TProbePlan> plans;
    // Only the low seven bits of the type form the key and reach BuildPlan: 0x81 and 0x01 share
    // one plan.
    const std::pair<const TProbeModule*, int> key{&module, productType & 0x7F};
    std::lock_guard lock(mutex);
    auto it = plans.find(key);
    // The plan is built under the lock; if BuildPlan throws, nothing is stored and the next call
    // tries again.
    if (it == plans.end())
        it = plans.emplace(key, BuildPlan(module, static_cast<uint8_t>(productType & 0x7F))).first;
    return it->second;
}

std::vector<TProbeVariable> IdentifyVariables() {
    // The same sysObjectID row every plan starts with, for a device whose type is still unknown.
    return {{TProbeRole::ObjectId, -1, Named(ObjectIdMibs, "Object ID").Oid}};
}
