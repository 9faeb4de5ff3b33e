// Traps counted by device and kind, bounded, with the storm counts' seam.

#include "exporter/trap_tally.h"

#include <gtest/gtest.h>

namespace {

TSnmpMessage Trap(int generic, const char* enterprise = "1.3.6.1.4.1.6923.1") {
    TSnmpMessage trap;
    trap.PduType = pduTrap;
    trap.Enterprise = QString::fromLatin1(enterprise);
    trap.GenericTrap = generic;
    if (generic == 2 || generic == 3)
        trap.Variables.push_back(TSnmpVariable::Text(QStringLiteral("1.3.6.1.2.1.2.2.1.1.2"),
                                                     snmpInteger, QStringLiteral("2")));
    return trap;
}

std::string Written(const TTrapTally& tally) {
    TExposition out(TExpositionFormat::Text);
    tally.Write(out);
    return out.Finish();
}

TEST(TrapTally, CountsByDeviceAndKind) {
    TTrapTally tally;
    tally.Count(0x7F000101, Trap(0));
    tally.Count(0x7F000101, Trap(0));
    tally.Count(0x7F000101, Trap(2));
    tally.Count(0x7F000102, Trap(6));
    tally.Count(0x7F000102, Trap(0, "1.3.6.1.4.1.9")); // another maker's: unknown
    tally.CountMalformed();
    EXPECT_EQ(tally.Received(), 5u);
    const std::string text = Written(tally);
    for (const char* line :
         {"vantorel_traps_received_total{device=\"127.0.1.1\",kind=\"cold_start\"} 2\n",
          "vantorel_traps_received_total{device=\"127.0.1.1\",kind=\"link_down\"} 1\n",
          "vantorel_traps_received_total{device=\"127.0.1.2\",kind=\"enterprise_specific\"} 1\n",
          "vantorel_traps_received_total{device=\"127.0.1.2\",kind=\"unknown\"} 1\n",
          "vantorel_traps_dropped_total{reason=\"malformed\"} 1\n",
          "vantorel_traps_dropped_total{reason=\"too_many_devices\"} 0\n",
          "# TYPE vantorel_trap_storm_suppressed_total counter\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(text.find("vantorel_trap_storm_suppressed_total{"), std::string::npos);

    // The events engine's storm counts, when something feeds them.
    tally.AddSuppressed(0x7F000101, TTrapKind::LinkDown, 40);
    EXPECT_NE(Written(tally).find("vantorel_trap_storm_suppressed_total{device=\"127.0.1.1\","
                                  "kind=\"link_down\"} 40\n"),
              std::string::npos);
}

TEST(TrapTally, TellsApartABoundedNumberOfDevices) {
    TTrapTally tally;
    for (quint32 d = 0; d < static_cast<quint32>(TTrapTally::kMaxDevices) + 5; ++d)
        tally.Count(0x0A000000 + d, Trap(1));
    tally.Count(0x0A000000, Trap(1)); // one already known still counts
    EXPECT_EQ(tally.Received(), static_cast<quint64>(TTrapTally::kMaxDevices) + 1);
    EXPECT_NE(Written(tally).find("vantorel_traps_dropped_total{reason=\"too_many_devices\"} 5\n"),
              std::string::npos);
}

TEST(TrapTally, HoldsBackWhatTheStationsStormControlWould) {
    TTrapTally tally;
    qint64 now = 1000;
    tally.Clock = [&] { return now; };
    // Identical link-downs collapse in their row: none held back.
    for (int i = 0; i < 200; ++i)
        tally.Count(0x7F000101, Trap(2));
    EXPECT_EQ(Written(tally).find("vantorel_trap_storm_suppressed_total{"), std::string::npos);
    // 120 different senders in one instant: the rate limit (50, one already taken) lets 49
    // new rows open, the other 71 are held back.
    for (quint32 d = 0; d < 120; ++d)
        tally.Count(0x7F000200 + d, Trap(3));
    std::string text = Written(tally);
    quint64 held = 0;
    for (quint32 d = 0; d < 120; ++d) {
        const std::string series = "vantorel_trap_storm_suppressed_total{device=\"127.0.2." +
                                   std::to_string(d) + "\",kind=\"link_up\"} 1\n";
        held += text.find(series) != std::string::npos;
    }
    EXPECT_EQ(held, 71u) << text;
    EXPECT_EQ(tally.Received(), 320u) << "every trap is still counted as received";
    // A second later the bucket holds 50 again; after the collapse window the first sender's
    // link-down opens a new row of its own.
    now += 61000;
    tally.Count(0x7F000101, Trap(2));
    tally.Count(0x7F000300, Trap(3));
    text = Written(tally);
    EXPECT_EQ(text.find("suppressed_total{device=\"127.0.1.1\",kind=\"link_down\"}"),
              std::string::npos);
    EXPECT_EQ(text.find("suppressed_total{device=\"127.0.3.0\""), std::string::npos);
}

} // namespace
