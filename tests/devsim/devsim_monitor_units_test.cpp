// A simulated device in-process, at chosen times: traffic at a set rate, moving link quality,
// variables set whatever their access, counters across a reset and across the up-time wrap.

#include "core/snmp/mib_tables.h"
#include "devsim/sim_device.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int64_t kBoot = 1'000'000; // ms of the simulator's clock when the device started

const QString kUpTime = QStringLiteral("1.3.6.1.2.1.1.3.0");
const QString kOutOctets = QStringLiteral("1.3.6.1.2.1.2.2.1.16.2"); // "Total bytes of Tx Frames"
const QString kOutUcast = QStringLiteral("1.3.6.1.2.1.2.2.1.17.2");
const QString kOutMulticast = QStringLiteral("1.3.6.1.2.1.2.2.1.18.2");
const QString kInOctetsRadio = QStringLiteral("1.3.6.1.2.1.2.2.1.10.1"); // interface 1

// Builds an OID under the product type's subtree. For example, Dev(3, "4.1.10.5.0") gives
// 1.3.6.1.4.1.6923.3.4.1.10.5.0.
QString Dev(uint8_t type, const QString& suffix) {
    return QStringLiteral("1.3.6.1.4.1.6923.%1.%2").arg(type).arg(suffix);
}

// The address is 0x7F000100 + number, so number 1 gives 127.0.1.1. The MAC and name derive from
// address, type and number. The communities are "public" and "private", and the device starts at
// kBoot.
TSimDevice Device(uint8_t type, int number = 1) {
    TDeviceIdentity id;
    id.Number = number;
    id.Address = 0x7F000100u + static_cast<uint32_t>(number);
    id.ProductType = type;
    id.Features = DefaultFeatures(type);
    id.Mac = DeviceMac(id.Address);
    id.Name = DeviceName(type, number);
    return TSimDevice(id, "public", "private", kBoot);
}

// Reads a variable as an integer at nowMs. An absent variable fails the current test and returns
// -1.
qint64 Number(const TSimDevice& device, const QString& oid, int64_t nowMs) {
    const std::optional<QString> text = device.ValueText(oid, nowMs);
    EXPECT_TRUE(text.has_value()) << oid.toStdString();
    return text ? text->toLongLong() : -1;
}

// The difference is cut to 32 bits, so a counter that wraps between the two times still gives its
// growth. For example, 4294967290 then 994 gives 1000.
uint32_t Increase(const TSimDevice& d, const QString& oid, int64_t from, int64_t to) {
    return static_cast<uint32_t>(Number(d, oid, to) - Number(d, oid, from));
}

} // namespace

TEST(DevsimTraffic, CountersGrowAtTheSetRateAndGoOnFromTheirValues) {
    TSimDevice d = Device(3);
    const int64_t t = kBoot + 12'345;
    const qint64 before = Number(d, kOutOctets, t);
    // 100000 bytes per second from t. The counter must not jump at the moment of the change.
    d.SetTraffic(100000, t);
    EXPECT_EQ(Number(d, kOutOctets, t), before) << "no jump when the rate changes";
    struct Case {
        QString oid;
        uint32_t perTwoSeconds;
    };
    // Over 2 s at 100000 bytes per second: 200000 bytes and 200 frames (one per 1000 bytes). The
    // multicast and CRC-error counters stay flat.
    const Case cases[] = {
        {kOutOctets, 200000},           {kOutUcast, 200},           {kOutMulticast, 0},
        {kInOctetsRadio, 200000},       {Dev(3, "4.1.6.1.0"), 200}, // Tx unicast frames
        {Dev(3, "4.1.6.3.0"), 200},                                 // Tx MPDU
        {Dev(3, "4.1.6.4.0"), 200000},                              // Tx unicast bytes
        {Dev(3, "4.1.6.5.0"), 0},                                   // Tx multicast bytes
        {Dev(3, "4.1.6.11.0"), 200000}, {Dev(3, "4.1.6.13.0"), 0},  // CRC errors
    };
    for (const Case& c : cases)
        EXPECT_EQ(Increase(d, c.oid, t + 1000, t + 3000), c.perTwoSeconds) << c.oid.toStdString();
    // The same rate from the up-time the device reports.
    const int64_t a = t + 1234, b = t + 5678;
    // a and b are 4444 ms apart, about 44 hundredths of up-time. The 1000 tolerance absorbs the
    // up-time's rounding to hundredths.
    const double seconds = (Number(d, kUpTime, b) - Number(d, kUpTime, a)) / 100.0;
    EXPECT_NEAR(Increase(d, kOutOctets, a, b) / seconds, 100000.0, 1000.0);
    d.SetTraffic(0, t + 4000);
    EXPECT_EQ(Increase(d, kOutOctets, t + 4000, t + 9000), 0u);
    // Loading defaults after the rate was set to 0 must not bring traffic back.
    d.LoadDefaults(t + 9000);
    EXPECT_EQ(Increase(d, kOutOctets, t + 9000, t + 10000), 0u) << "set traffic outlives defaults";
}

TEST(DevsimTraffic, ResetRestartsUpTimeAndCountersFromZero) {
    TSimDevice d = Device(1);
    d.SetTraffic(50000, kBoot);
    const int64_t t = kBoot + 600'000;
    // After 600 s at 50000 bytes per second, the counter is above 599 seconds' worth.
    EXPECT_GT(Number(d, kOutOctets, t), 50000 * 599);
    // The reset lasts 2000 ms, so the device is still resetting at t + 1999.
    d.StartReset(t, 2000);
    EXPECT_TRUE(d.IsResetting(t + 1999));
    // One second after the reset ended at t + 2000, the up-time is 100 hundredths. The counters
    // hold just that second: 50000 bytes and 50 frames.
    EXPECT_EQ(Number(d, kUpTime, t + 3000), 100);
    EXPECT_EQ(Number(d, kOutOctets, t + 3000), 50000);
    EXPECT_EQ(Number(d, kOutUcast, t + 3000), 50);
}

TEST(DevsimQuality, WebDevicesAreAssociatedWithMovingLinkAndSignal) {
    TSimDevice web = Device(3, 4);
    EXPECT_EQ(Number(web, Dev(3, "4.1.10.9.0"), kBoot), 3);
    std::set<qint64> links, signalLevels;
    // Samples every 500 ms for 3 minutes, 360 samples in all.
    for (int64_t ms = 0; ms < 180'000; ms += 500) {
        const qint64 q = Number(web, Dev(3, "4.1.10.4.0"), kBoot + ms);
        // The value holds link quality in the low 16 bits and signal above them. For example,
        // 2097155 = 3 | 32 << 16 is link 3, signal 32.
        const qint64 link = q & 0xFFFF, signal = q >> 16;
        ASSERT_TRUE(link >= 0 && link <= 15) << q;
        ASSERT_TRUE(signal >= 0 && signal <= 15) << q;
        links.insert(link);
        signalLevels.insert(signal);
    }
    EXPECT_GE(links.size(), 10u);
    EXPECT_GE(signalLevels.size(), 10u);
    // Two WEB devices do not move in step.
    TSimDevice other = Device(3, 5);
    int differ = 0;
    // Sixty samples a second apart; more than half must differ between devices 4 and 5.
    for (int64_t ms = 0; ms < 60'000; ms += 1000)
        differ += Number(web, Dev(3, "4.1.10.4.0"), kBoot + ms) !=
                  Number(other, Dev(3, "4.1.10.4.0"), kBoot + ms);
    EXPECT_GT(differ, 30);
    // Access points keep their fixed state.
    TSimDevice ap = Device(1);
    // An access point reads 1 here, where a web device reads 3. Its quality value is the same 20 s
    // apart.
    EXPECT_EQ(Number(ap, Dev(1, "4.1.10.9.0"), kBoot), 1);
    EXPECT_EQ(Number(ap, Dev(1, "4.1.10.4.0"), kBoot),
              Number(ap, Dev(1, "4.1.10.4.0"), kBoot + 20'000));
}

TEST(DevsimInterfaces, TheMonitorsEthernetCountersAreTheEthernetPorts) {
    // The monitor's "Ethernet" branch (counters 0..9) reads one row of the interface table:
    // on every product type that row is the Ethernet port, the other one the radio.
    for (uint8_t type : {1, 3, 5, 6}) {
        SCOPED_TRACE(type);
        const TSimDevice d = Device(type);
        // The first ten entries of the type's statistics list. The last arc of each OID is an
        // interface index.
        const TMibArray statistics = DeviceMibs(StatisticsMibs, type);
        QSet<QString> rows;
        for (int k = 0; k < 10; ++k)
            rows << statistics[k].Oid.section(QLatin1Char('.'), -1);
        // All ten share one index, the single interface row they read.
        ASSERT_EQ(rows.size(), 1);
        const QString ethernet = *rows.begin();
        const QString radio =
            ethernet == QLatin1String("1") ? QStringLiteral("2") : QStringLiteral("1");
        const QString entry = QStringLiteral("1.3.6.1.2.1.2.2.1.%1.%2");
        EXPECT_EQ(d.ValueText(entry.arg(2).arg(ethernet), kBoot), QStringLiteral("eth0"));
        EXPECT_EQ(Number(d, entry.arg(3).arg(ethernet), kBoot), 6); // ethernetCsmacd
        EXPECT_EQ(d.ValueText(entry.arg(2).arg(radio), kBoot), QStringLiteral("wlan0"));
        EXPECT_EQ(Number(d, entry.arg(3).arg(radio), kBoot), 71); // ieee80211
        // The interface count is 2: one Ethernet and one radio.
        EXPECT_EQ(Number(d, QStringLiteral("1.3.6.1.2.1.2.1.0"), kBoot), 2);
    }
}

TEST(DevsimSet, EdgeValuesWhateverTheAccess) {
    TSimDevice d = Device(3);
    d.SetTraffic(1000, kBoot);
    const int64_t t = kBoot + 5000;
    struct Case {
        QString oid, type, value;
        QString readBack; // ValueText right after
    };
    // Each value is applied even where SNMP writes would refuse it. An empty result means success,
    // and "absent" marks a variable with no value. Hex input, with or without colons, reads back
    // as 0x followed by plain hex digits.
    const Case cases[] = {
        {kOutOctets, "c", "4294967290", "4294967290"},
        {Dev(3, "4.1.10.6.0"), "x", "444444444444", "DDDDDD"},
        {Dev(3, "4.1.10.6.0"), "x", "0x00:0a:ff:01:02:03", "0x000aff010203"},
        {Dev(3, "4.1.10.5.0"), "i", "14", "14"},
        {Dev(3, "4.1.1.20.0"), "i", "99", "99"}, // beyond the range SNMP writes keep
        {Dev(3, "4.1.10.4.0"), "i", QString::number(3 | 32 << 16), "2097155"},
        {Dev(3, "4.1.10.9.0"), "i", "-7", "-7"},
        {Dev(3, "4.1.10.7.0"), "s", "lab  net", "lab  net"},
        {Dev(3, "4.1.10.7.0"), "s", "", ""},
        {Dev(3, "1.2.0"), "a", "10.1.2.3", "10.1.2.3"},
        {"1.3.6.1.2.1.1.2.0", "o", ".1.3.6.1.4.1.6923.5", "1.3.6.1.4.1.6923.5"},
        {"1.3.6.1.2.1.2.2.1.5.1", "u", "4294967295", "4294967295"},
        {"1.3.6.1.4.1.99.1.0", "t", "12345", "12345"}, // a new variable
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.SetVariable(c.oid, c.type, c.value, t), QString()) << c.oid.toStdString();
        EXPECT_EQ(d.ValueText(c.oid, t).value_or("absent"), c.readBack) << c.oid.toStdString();
    }
    // The counter grows on from its new value and wraps at 2^32.
    EXPECT_EQ(Number(d, kOutOctets, t + 1000), 994);
    // A set value stays: the link quality no longer moves.
    EXPECT_EQ(Number(d, Dev(3, "4.1.10.4.0"), t + 30'000), 2097155);
}

TEST(DevsimSet, UpTimeMovesTheStartAndCountersRunOnAcrossItsWrap) {
    TSimDevice d = Device(3);
    d.SetTraffic(100000, kBoot);
    const int64_t t = kBoot + 10'000;
    const qint64 octets = Number(d, kOutOctets, t);
    // Setting the up-time to 4294967000 hundredths shifts the start time. The counters read the
    // same as before the set.
    ASSERT_EQ(d.SetVariable(kUpTime, "t", "4294967000", t), QString());
    EXPECT_EQ(Number(d, kUpTime, t), 4294967000);
    EXPECT_EQ(Number(d, kOutOctets, t), octets);
    // 5 s later the up-time has wrapped; the counter went on at its rate.
    EXPECT_EQ(Number(d, kUpTime, t + 5000), 204);
    EXPECT_EQ(Increase(d, kOutOctets, t, t + 5000), 500000u);
}

TEST(DevsimSet, BadValuesAreRefusedAndChangeNothing) {
    TSimDevice d = Device(3);
    const QString channel = Dev(3, "4.1.10.5.0");
    const QString before = d.ValueText(channel, kBoot).value_or("absent");
    // Each must return a message: unknown type z, one past the largest int32, a negative counter,
    // 2^32 for u, a non-hex digit, a three-part address, an octet of 256 and a non-numeric OID.
    const std::pair<QString, QString> cases[] = {
        {"z", "1"},  {"i", "2147483648"}, {"i", "ten"},   {"c", "-1"},        {"u", "4294967296"},
        {"x", "4g"}, {"x", "123"},        {"a", "1.2.3"}, {"a", "1.2.3.256"}, {"o", "x.y"},
    };
    for (const auto& [type, value] : cases)
        EXPECT_FALSE(d.SetVariable(channel, type, value, kBoot).isEmpty())
            << type.toStdString() << " " << value.toStdString();
    // An OID with an empty arc is refused as well.
    EXPECT_FALSE(d.SetVariable("1..2", "i", "1", kBoot).isEmpty());
    // None of the refused sets changed the variable.
    EXPECT_EQ(d.ValueText(channel, kBoot).value_or("absent"), before);
}
