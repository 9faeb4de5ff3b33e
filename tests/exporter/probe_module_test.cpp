// What each module reads from each kind of device.

#include "exporter/probe_module.h"

#include "core/snmp/mib_tables.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Collects the plan's roles into a multiset so a test can count how many variables carry each
// role, whatever their order in the plan; duplicates are kept, so a role listed twice counts 2.
std::multiset<TProbeRole> Roles(const TProbePlan& plan) {
    std::multiset<TProbeRole> roles;
    for (const TProbeVariable& v : plan.Variables)
        roles.insert(v.Role);
    return roles;
}

// The name goes into the failure message, so a lookup that finds no module says which name it was.
const TProbeModule& Module(const char* name) {
    const TProbeModule* module = FindProbeModule(QString::fromLatin1(name));
    EXPECT_NE(module, nullptr) << name;
    return *module;
}

// Each row gives a product type and what the default module must read from it: how many counters
// there are, whether model, port state and link quality each appear exactly once, and whether
// stations are counted.
TEST(ProbeModule, DefaultReadsEverythingADeviceHas) {
    const struct {
        uint8_t type;
        int counters;
        bool model, portState, quality, stations;
    } cases[] = {
        {ptLX310, 24, false, false, false, true},   {ptLX4810, 24, false, false, false, true},
        {ptWEB, 24, true, true, true, true},        {ptBridge, 24, true, false, true, true},
        {ptRouter, 10, true, false, false, false}, // only what lies outside the maker's tree
        {ptUnknown, 10, true, false, false, false},
    };
    for (const auto& c : cases) {
        const TProbePlan& plan = ProbePlanFor(Module("default"), c.type);
        const std::multiset<TProbeRole> roles = Roles(plan);
        // Every plan, whatever the type, begins with the object id at this fixed OID and then the
        // up time; the checks below rely on nothing else about the order.
        EXPECT_EQ(plan.Variables[0].Role, TProbeRole::ObjectId);
        EXPECT_EQ(plan.Variables[0].Oid.toStdString(), "1.3.6.1.2.1.1.2.0");
        EXPECT_EQ(plan.Variables[1].Role, TProbeRole::UpTime);
        EXPECT_EQ(static_cast<int>(roles.count(TProbeRole::Counter)), c.counters) << int(c.type);
        // Comparing with 1 rather than testing for non-zero fails a role that is listed twice as
        // well as one that is missing.
        EXPECT_EQ(roles.count(TProbeRole::Model) == 1, c.model) << int(c.type);
        EXPECT_EQ(roles.count(TProbeRole::PortState) == 1, c.portState) << int(c.type);
        EXPECT_EQ(roles.count(TProbeRole::CommQuality) == 1, c.quality) << int(c.type);
        // An empty StationColumn means the plan counts no stations.
        EXPECT_EQ(!plan.StationColumn.isEmpty(), c.stations) << int(c.type);
        // This runs over every variable of every type's plan, not only over the roles checked
        // above.
        for (const TProbeVariable& v : plan.Variables)
            EXPECT_FALSE(v.Oid.contains(QLatin1String(kOrvDevicePrefix))) << v.Oid.toStdString();
    }
    // For ptWEB, the exact station column and the OID of its link quality are pinned as well.
    const TProbePlan& web = ProbePlanFor(Module("default"), ptWEB);
    EXPECT_EQ(web.StationColumn.toStdString(), "1.3.6.1.4.1.6923.3.2.4.1.2");
    for (const TProbeVariable& v : web.Variables) {
        if (v.Role == TProbeRole::CommQuality) {
            EXPECT_EQ(v.Oid.toStdString(), "1.3.6.1.4.1.6923.3.4.1.10.4.0");
        }
    }
}

TEST(ProbeModule, SmallerModulesReadTheirPartOnly) {
    const TProbePlan& system = ProbePlanFor(Module("system"), ptBridge);
    EXPECT_EQ(Roles(system).count(TProbeRole::Counter), 0u);
    EXPECT_EQ(Roles(system).count(TProbeRole::Name), 1u);
    EXPECT_TRUE(system.StationColumn.isEmpty());
    const TProbePlan& statistics = ProbePlanFor(Module("statistics"), ptBridge);
    // The two leading variables (object id and up time) plus the 24 counters, and nothing else.
    EXPECT_EQ(statistics.Variables.size(), 2u + 24u);
    const TProbePlan& wireless = ProbePlanFor(Module("wireless"), ptLX310);
    EXPECT_EQ(Roles(wireless).count(TProbeRole::Channel), 1u);
    EXPECT_FALSE(wireless.StationColumn.isEmpty());
    // Counters keep their place in the statistics tree.
    const TProbePlan& all = ProbePlanFor(Module("default"), ptLX310);
    // Counter indices must come out as 0, 1, 2... in plan order, so a counter's Counter field
    // equals its place among the counters.
    int next = 0;
    for (const TProbeVariable& v : all.Variables) {
        if (v.Role == TProbeRole::Counter) {
            EXPECT_EQ(v.Counter, next++);
        }
    }
    // An unknown name gives null rather than falling back to the default module.
    EXPECT_EQ(FindProbeModule(u"nope"), nullptr);
    // The default module must be the first of the list.
    EXPECT_EQ(ProbeModules().front().Name.toStdString(), kDefaultProbeModule);
}

} // namespace
