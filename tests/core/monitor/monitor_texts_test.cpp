// The device monitor's conversions and layouts: wireless-state texts, refresh interval,
// tabs and arrays per product type, the statistics tree and the station list.

#include "core/monitor/monitor_layout.h"
#include "support/event_loop.h"
#include "core/monitor/monitor_polls.h"
#include "core/monitor/monitor_texts.h"
#include "core/monitor/station_list_model.h"
#include "core/monitor/statistics_tree.h"
#include "core/snmp/mib_tables.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <ostream>


namespace {

// Each int is cast to char and appended as one byte, so 0xff is stored as the byte ff. For
// example, {0, 0x0a, 0xff} gives the three bytes 00 0a ff.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

// Only the type and value matter to the converters tested here; the name defaults to empty and the
// second field is always left empty.
TMib Mib(int type, const QVariant& value, const QString& name = {}) {
    return TMib{name, QString(), type, value};
}

// An answer of the wireless-state poll, in the order of WirelessStateMibs, with the up-time.
TMibArray WirelessAnswer(const QString& port, const QString& channel, const QString& quality,
                         const QByteArray& bssid = Bytes({0, 0x0a, 0xff, 1, 2, 3})) {
    // Starting from the WEB poll array keeps every index (wsPortStatus … kWirelessUpTimeIndex)
    // where WirelessStateTexts looks for it; only values are replaced, as text like a device's
    // answer, except the BSSID, which stays raw bytes.
    TMibArray mibs = WirelessStatePollMibs(ptWEB);
    mibs[wsPortStatus].Value = port;
    mibs[wsCurrentSsid].Value = QStringLiteral("lab net");
    mibs[wsCurrentBssid].Value = bssid;
    mibs[wsCurrentChannel].Value = channel;
    mibs[wsCommQuality].Value = quality;
    mibs[kWirelessUpTimeIndex].Value = QStringLiteral("4200");
    return mibs;
}

TDeviceInfo Device(uint8_t type, int32_t features = 0, const QString& address = "10.0.0.5") {
    TDeviceInfo d;
    d.Address = address;
    d.ProductType = type;
    d.Features = features;
    return d;
}

// Captions are collected in column order, so a layout's columns compare against one QStringList.
QStringList Captions(const QList<TStationColumn>& columns) {
    QStringList captions;
    for (const TStationColumn& c : columns)
        captions << c.Caption;
    return captions;
}

// Uses the full LX310 station table; StationRowOf reads slot 0 as the MAC, 1 as the role and 2 as
// the TTL. Role and TTL are text so that non-numeric values can reach the fallbacks.
TMibArray StationRow(const QByteArray& mac, const QString& role, const QString& ttl) {
    TMibArray row = DeviceMibs(StationMibs, ptLX310);
    row[0].Value = mac;
    row[1].Value = role;
    row[2].Value = ttl;
    return row;
}

} // namespace

// States 3 and 4 share one text, and 7 falls into the same fallback as values outside 1..8, which
// put the number itself in parentheses, negatives included.
TEST(MonitorTexts, PortStates) {
    const std::pair<int, QString> cases[] = {
        {1, "Disabled"},
        {2, "Searching BSS..."},
        {3, "Associated"},
        {4, "Associated"},
        {5, QString::fromUtf8("Out of Range, searching\xE2\x80\xA6")},
        {6, "Connected to WDS"},
        {7, "Unknown State (7)"},
        {8, "Started Host AP"},
        {0, "Unknown State (0)"},
        {9, "Unknown State (9)"},
        {-1, "Unknown State (-1)"},
    };
    // "Out of Range, searching" is 23 characters, so the single ellipsis makes 24; three dots
    // would make 26.
    for (const auto& [state, text] : cases)
        EXPECT_EQ(PortStateText(state), text) << state;
    // One ellipsis character, not three dots.
    EXPECT_EQ(PortStateText(5).size(), 24);
}

// Only channels 1..14 have a text. For 1..13 the frequency is 2407 + 5 × channel, so 6 gives 2437.
// Channel 14 is 2484 rather than the 2477 that step would give. Channel 0, 15, negatives and 165
// all give an empty string.
TEST(MonitorTexts, Channels) {
    const std::pair<int, QString> cases[] = {
        {0, ""},
        {1, "1, Frequency 2412 MHz"},
        {6, "6, Frequency 2437 MHz"},
        {13, "13, Frequency 2472 MHz"},
        {14, "14, Frequency 2484 MHz"},
        {15, ""},
        {-1, ""},
        {165, ""},
    };
    for (const auto& [channel, text] : cases)
        EXPECT_EQ(ChannelText(channel), text) << channel;
}

// The low 16 bits are the link quality and the high 16 bits the signal; each half is clamped to 15
// and then shown as a rounded percentage of 15.
TEST(MonitorTexts, CommQualitySplitsClampsAndRounds) {
    struct Case {
        uint32_t quality;
        int link, signal;
        QString linkText, signalText;
    };
    // 7 | 15<<16 gives link 7 → 7×100/15 = 46.7 → 47% and signal 15 → 100%. Signal 32 is clamped
    // to 15. A value of 16 or 60 has a zero high half, and its low half is clamped to 15.
    // 0xFFFFFFFF and 0x8000 in both halves clamp both halves to 15.
    const Case cases[] = {
        {7 | 15u << 16, 7, 15, "Link Quality : 47%", "Signal Strength : 100%"},
        {3 | 32u << 16, 3, 15, "Link Quality : 20%", "Signal Strength : 100%"},
        {0, 0, 0, "Link Quality : 0%", "Signal Strength : 0%"},
        {1 | 2u << 16, 1, 2, "Link Quality : 7%", "Signal Strength : 13%"},
        {16, 15, 0, "Link Quality : 100%", "Signal Strength : 0%"},
        {0xFFFFFFFFu, 15, 15, "Link Quality : 100%", "Signal Strength : 100%"},
        {0x8000u | 0x8000u << 16, 15, 15, "Link Quality : 100%", "Signal Strength : 100%"},
        {60, 15, 0, "Link Quality : 100%", "Signal Strength : 0%"},
    };
    for (const Case& c : cases) {
        const TCommQuality q = SplitCommQuality(c.quality);
        EXPECT_EQ(q.Link, c.link) << c.quality;
        EXPECT_EQ(q.Signal, c.signal) << c.quality;
        EXPECT_EQ(LinkQualityText(q.Link), c.linkText) << c.quality;
        EXPECT_EQ(SignalStrengthText(q.Signal), c.signalText) << c.quality;
    }
    // round(v × 100 / 15): for example, 2 → 13.3 → 13 and 8 → 53.3 → 53. The ends are exactly 0
    // and 100.
    const int percents[16] = {0, 7, 13, 20, 27, 33, 40, 47, 53, 60, 67, 73, 80, 87, 93, 100};
    for (int v = 0; v <= 15; ++v)
        EXPECT_EQ(QualityPercent(v), percents[v]) << v;
}

// Only six bytes that are all 0x44 give the not-available text; one differing byte is enough to
// format normally. The format is lowercase hex pairs joined by colons, and a value shorter than
// six bytes is padded with zero bytes.
TEST(MonitorTexts, BssidNotAvailable) {
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray(6, 0x44), "Not Availabile"},
        {Bytes({0, 0x0a, 0xff, 1, 2, 3}), "00:0a:ff:01:02:03"},
        {Bytes({0x44, 0x44, 0x44, 0x44, 0x44, 0x45}), "44:44:44:44:44:45"},
        {QByteArray(), "00:00:00:00:00:00"}, // short values are padded
    };
    // The hex dump in the failure message names the case, since QByteArray has no printer of its
    // own here.
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(BssidText(Mib(mibMacAddress, bytes)), text) << bytes.toHex().toStdString();
}

// Port and channel are parsed as integers, and surrounding blanks are allowed (" 11 "). The
// quality text "4294967295" and "-1" both become 0xFFFFFFFF, so both halves clamp to 15 and show
// 100%.
TEST(MonitorTexts, WirelessStateAnswers) {
    struct Case {
        QString port, channel, quality;
        QByteArray bssid;
        QString portText, channelText, bssidText, link, signal;
    };
    const Case cases[] = {
        {"3", "14", QString::number(3 | 32 << 16), QByteArray(6, 0x44), "Associated",
         "14, Frequency 2484 MHz", "Not Availabile", "Link Quality : 20%",
         "Signal Strength : 100%"},
        {"5", "1", QString::number(7 | 15 << 16), Bytes({0, 0x0a, 0xff, 1, 2, 3}),
         QString::fromUtf8("Out of Range, searching\xE2\x80\xA6"), "1, Frequency 2412 MHz",
         "00:0a:ff:01:02:03", "Link Quality : 47%", "Signal Strength : 100%"},
        {"8", "0", "0", QByteArray(6, 0x44), "Started Host AP", "", "Not Availabile",
         "Link Quality : 0%", "Signal Strength : 0%"},
        // A value above 2^31 arrives as its unsigned text, or as a negative integer.
        {"1", "15", "4294967295", QByteArray(6, 1), "Disabled", "", "01:01:01:01:01:01",
         "Link Quality : 100%", "Signal Strength : 100%"},
        {"42", " 11 ", "-1", QByteArray(6, 1), "Unknown State (42)", "11, Frequency 2462 MHz",
         "01:01:01:01:01:01", "Link Quality : 100%", "Signal Strength : 100%"},
    };
    for (const Case& c : cases) {
        const TWirelessStateTexts t =
            WirelessStateTexts(WirelessAnswer(c.port, c.channel, c.quality, c.bssid));
        EXPECT_EQ(t.PortState, c.portText) << c.port.toStdString();
        EXPECT_EQ(t.Ssid, QStringLiteral("lab net"));
        EXPECT_EQ(t.Channel, c.channelText) << c.channel.toStdString();
        EXPECT_EQ(t.Bssid, c.bssidText);
        EXPECT_EQ(t.LinkQuality, c.link) << c.quality.toStdString();
        EXPECT_EQ(t.SignalStrength, c.signal) << c.quality.toStdString();
    }
}

// A non-numeric port, an empty channel and a quality of 2^32 (one past 32 bits) raise
// EConvertError. An array shorter than the poll layout raises EListError instead.
TEST(MonitorTexts, BadWirelessStateAnswersRaise) {
    EXPECT_THROW(WirelessStateTexts(WirelessAnswer("up", "1", "0")), EConvertError);
    EXPECT_THROW(WirelessStateTexts(WirelessAnswer("3", "", "0")), EConvertError);
    EXPECT_THROW(WirelessStateTexts(WirelessAnswer("3", "1", "4294967296")), EConvertError);
    TMibArray shortAnswer = WirelessAnswer("3", "1", "0");
    shortAnswer.resize(4);
    EXPECT_THROW(WirelessStateTexts(shortAnswer), EListError);
}

// The entry is in seconds. It is trimmed, clamped to 1..60 and returned in milliseconds: "120" →
// 60000, while "0" and "-3" → 1000. Anything that is not a whole number fitting an int leaves
// currentMs unchanged: letters, empty text, "4.5", a unit suffix, or 99999999999.
TEST(MonitorTexts, RefreshIntervalEntries) {
    struct Case {
        QString entry;
        int currentMs, expectedMs;
    };
    const Case cases[] = {
        {"0", 5000, 1000},   {"120", 5000, 60000}, {" 45 ", 1000, 45000},       {"1", 9000, 1000},
        {"60", 1000, 60000}, {"-3", 9000, 1000},   {"x", 5000, 5000},           {"", 7000, 7000},
        {"4.5", 3000, 3000}, {"5 s", 2000, 2000},  {"99999999999", 4000, 4000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefreshIntervalFromEntry(c.entry, c.currentMs), c.expectedMs)
            << c.entry.toStdString();
}

// Types 1 and 6 get the AP summary and "Stations"; types 3 and 5 get the bridge summary and
// "Clients". For type 1, feature bit 0x80 switches from the MAC-only station table to the
// three-column one. Among these cases only type 3 shows the wireless tab, and type 5 with 0x1A0
// shows no stations tab.
TEST(MonitorLayout, TabsCaptionsArraysAndColumnsPerProductType) {
    struct Case {
        uint8_t type;
        int32_t features;
        QString caption, stationsCaption;
        bool wireless, stations;
        const TMibArray* summary;
        const TMibArray* stationTable;
        QStringList columns;
        QList<int> widths;
    };
    // Column widths of 0 go with the AP-style captions ("TTL (s)"); the bridge types use widths 0,
    // 80 and 60 with "TTL".
    const Case cases[] = {
        {1,
         0,
         "LX310/320 ( 10.0.0.5 )",
         "Stations",
         false,
         true,
         &ApSummaryMibs,
         &StationMacMibs,
         {"Mac Address"},
         {0}},
        {1,
         0x80,
         "LX310/320 ( 10.0.0.5 )",
         "Stations",
         false,
         true,
         &ApSummaryMibs,
         &StationMibs,
         {"Mac Address", "Type", "TTL (s)"},
         {0, 0, 0}},
        {6,
         0x1B0,
         "LX4810 ( 10.0.0.5 )",
         "Stations",
         false,
         true,
         &ApSummaryMibs,
         &StationMibs,
         {"Mac Address", "Type", "TTL (s)"},
         {0, 0, 0}},
        {3,
         0,
         "WEB ( 10.0.0.5 )",
         "Clients",
         true,
         true,
         &BridgeSummaryMibs,
         &StationMibs,
         {"Mac Address", "Type", "TTL"},
         {0, 80, 60}},
        {5,
         0x1A0,
         "Bridge ( 10.0.0.5 )",
         "Clients",
         false,
         false,
         &BridgeSummaryMibs,
         &StationMibs,
         {"Mac Address", "Type", "TTL"},
         {0, 80, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const TMonitorLayout layout = MonitorLayout(Device(c.type, c.features));
        EXPECT_EQ(layout.Caption, c.caption);
        EXPECT_EQ(layout.StationsCaption, c.stationsCaption);
        EXPECT_EQ(layout.WirelessStateTab, c.wireless);
        EXPECT_EQ(layout.StationsTab, c.stations);
        EXPECT_EQ(Captions(layout.StationColumns), c.columns);
        QList<int> widths;
        for (const TStationColumn& column : layout.StationColumns)
            widths << column.Width;
        EXPECT_EQ(widths, c.widths);
        // Device OIDs are rooted at this prefix plus the product type, so type 6 gives
        // "1.3.6.1.4.1.6923.6.".
        const QString tree = QStringLiteral("1.3.6.1.4.1.6923.%1.").arg(c.type);
        ASSERT_EQ(layout.Summary.size(), c.summary->size());
        for (int i = 0; i < layout.Summary.size(); ++i) {
            EXPECT_EQ(layout.Summary[i].Name, (*c.summary)[i].Name);
            // Names come straight from the template array, but no OID in the layout may still
            // contain the text "ORVDevice".
            EXPECT_FALSE(layout.Summary[i].Oid.contains(QLatin1String("ORVDevice")));
        }
        ASSERT_EQ(layout.Stations.size(), c.stationTable->size());
        EXPECT_EQ(layout.Stations[0].Oid, tree + QStringLiteral("2.4.1.2"));
        // Both polls read the device's up-time last, in the same request.
        ASSERT_EQ(layout.Statistics.size(), 25);
        // Index 10 is the first wireless transmission counter (see the statistics groups below).
        EXPECT_EQ(layout.Statistics[10].Oid, tree + QStringLiteral("4.1.6.1.0"));
        EXPECT_EQ(layout.Statistics[kStatisticsUpTimeIndex].Oid,
                  QStringLiteral("1.3.6.1.2.1.1.3.0"));
        if (c.wireless) {
            // Five wireless values plus the up-time make six entries, and wsCommQuality sits under
            // <tree>4.1.10.4.0.
            ASSERT_EQ(layout.WirelessState.size(), 6);
            EXPECT_EQ(layout.WirelessState[wsCommQuality].Oid, tree + QStringLiteral("4.1.10.4.0"));
            EXPECT_EQ(layout.WirelessState[kWirelessUpTimeIndex].Oid,
                      QStringLiteral("1.3.6.1.2.1.1.3.0"));
        } else {
            EXPECT_TRUE(layout.WirelessState.isEmpty());
        }
    }
}

// 0x81 is refused even though its low seven bits equal the supported type 1, so the whole byte is
// compared.
TEST(MonitorLayout, UnsupportedProductTypesAreRefused) {
    for (uint8_t type : {0, 2, 4, 7, 0x81}) {
        try {
            MonitorLayout(Device(type));
            // ADD_FAILURE rather than FAIL, so the loop goes on to check the remaining types.
            ADD_FAILURE() << "no exception for type " << int(type);
        } catch (const EError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("UnSupport Device!"));
        }
    }
}

// The label follows the layout's caption choice, and type 5, which has no stations tab, gets an
// empty optional instead of a text.
TEST(MonitorLayout, StationCountLabels) {
    EXPECT_EQ(StationsCountText(1, 3), QStringLiteral("Number of Stations: 3"));
    EXPECT_EQ(StationsCountText(6, 0), QStringLiteral("Number of Stations: 0"));
    EXPECT_EQ(StationsCountText(3, 12), QStringLiteral("Number of Clients: 12"));
    EXPECT_FALSE(StationsCountText(5, 2).has_value());
}

// The four groups split counter indexes 0..23 into contiguous inclusive ranges: Ethernet has 5 + 5
// and Wireless 7 + 7. StatisticsGroupPath maps an index to the path of its group, and 24, past the
// last group, gives an empty string. Leaf captions append " :", and leaf texts append " : " and
// the value.
TEST(StatisticsTree, LayoutOfBranchesAndLeaves) {
    const QList<TStatisticsGroup>& groups = StatisticsGroups();
    ASSERT_EQ(groups.size(), 4);
    const QStringList paths = {"Ethernet/Transmission", "Ethernet/Reception",
                               "Wireless/Transmission", "Wireless/Reception"};
    const int ranges[4][2] = {{0, 4}, {5, 9}, {10, 16}, {17, 23}};
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(groups[g].Path(), paths[g]);
        EXPECT_EQ(groups[g].First, ranges[g][0]);
        EXPECT_EQ(groups[g].Last, ranges[g][1]);
    }
    EXPECT_EQ(StatisticsGroupPath(0), QStringLiteral("Ethernet/Transmission"));
    EXPECT_EQ(StatisticsGroupPath(9), QStringLiteral("Ethernet/Reception"));
    EXPECT_EQ(StatisticsGroupPath(10), QStringLiteral("Wireless/Transmission"));
    EXPECT_EQ(StatisticsGroupPath(23), QStringLiteral("Wireless/Reception"));
    EXPECT_EQ(StatisticsGroupPath(24), QString());
    EXPECT_EQ(StatisticsLeafCaption("Number of Rx MPDU"), QStringLiteral("Number of Rx MPDU :"));
    EXPECT_EQ(StatisticsLeafText("Number of Rx MPDU", "17"),
              QStringLiteral("Number of Rx MPDU : 17"));
    // Each pair of flags chooses a fixed image index; only these three pairs are checked.
    EXPECT_EQ(StatisticsNodeImage(false, false), 5);
    EXPECT_EQ(StatisticsNodeImage(true, true), 6);
    EXPECT_EQ(StatisticsNodeImage(true, false), 7);
}

// The tester, in Fatal mode, aborts on any breach of the QAbstractItemModel contract while the
// test reads and updates the model.
TEST(StatisticsTree, ModelShowsTheTreeAndUpdatesLeaves) {
    const TMibArray statistics = StatisticsPollMibs(ptWEB);
    TStatisticsTreeModel model(statistics);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // There are two top-level branches with two children each, holding 5, 5, 7 and 7 leaves, which
    // matches the group ranges.
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex ethernet = model.index(0, 0);
    const QModelIndex wireless = model.index(1, 0);
    EXPECT_EQ(ethernet.data().toString(), QStringLiteral("Ethernet"));
    EXPECT_EQ(wireless.data().toString(), QStringLiteral("Wireless"));
    ASSERT_EQ(model.rowCount(ethernet), 2);
    const QModelIndex ethTx = model.index(0, 0, ethernet);
    const QModelIndex wlRx = model.index(1, 0, wireless);
    EXPECT_EQ(ethTx.data().toString(), QStringLiteral("Transmission"));
    EXPECT_EQ(wlRx.data().toString(), QStringLiteral("Reception"));
    EXPECT_EQ(model.rowCount(ethTx), 5);
    EXPECT_EQ(model.rowCount(model.index(1, 0, ethernet)), 5);
    EXPECT_EQ(model.rowCount(model.index(0, 0, wireless)), 7);
    EXPECT_EQ(model.rowCount(wlRx), 7);
    EXPECT_EQ(model.index(0, 0, ethTx).data().toString(),
              QStringLiteral("Total bytes of Tx Frames :"));
    EXPECT_EQ(model.index(6, 0, wlRx).data().toString(),
              QStringLiteral("Number of Undecrypable WEP Frames :"));

    // CountersRole on a branch lists every counter index beneath it, while a leaf lists only its
    // own index. PathRole joins captions with '/' and uses the leaf's name without the trailing "
    // :".
    EXPECT_EQ(ethernet.data(TStatisticsTreeModel::CountersRole).value<QList<int>>(),
              (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(wlRx.data(TStatisticsTreeModel::CountersRole).value<QList<int>>(),
              (QList<int>{17, 18, 19, 20, 21, 22, 23}));
    // LeafIndex(12) is the third leaf of Wireless/Transmission, since that group starts at 10; its
    // parent is therefore that group.
    EXPECT_EQ(model.LeafIndex(12).data(TStatisticsTreeModel::CountersRole).value<QList<int>>(),
              QList<int>{12});
    EXPECT_EQ(wlRx.data(TStatisticsTreeModel::PathRole).toString(),
              QStringLiteral("Wireless/Reception"));
    EXPECT_EQ(model.LeafIndex(12).data(TStatisticsTreeModel::PathRole).toString(),
              QStringLiteral("Wireless/Transmission/Number of Tx MPDU"));
    EXPECT_EQ(model.LeafIndex(12).parent(), model.index(0, 0, wireless));

    // Values of 1000 + k make each leaf's text show its own index, so 0 reads 1000 and 23 reads
    // 1023.
    TMibArray answer = statistics;
    for (int k = 0; k < answer.size(); ++k)
        answer[k].Value = QString::number(1000 + k);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.SetValues(answer);
    // One update emits four dataChanged signals, as many as there are leaf groups.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(model.LeafIndex(0).data().toString(),
              QStringLiteral("Total bytes of Tx Frames : 1000"));
    EXPECT_EQ(model.LeafIndex(23).data().toString(),
              QStringLiteral("Number of Undecrypable WEP Frames : 1023"));

    // A short answer changes nothing.
    answer.resize(10);
    // Changing the first value shows that nothing is applied before the length check throws: leaf
    // 0 still reads 1000.
    answer[0].Value = QStringLiteral("7");
    EXPECT_THROW(model.SetValues(answer), EListError);
    EXPECT_EQ(model.LeafIndex(0).data().toString(),
              QStringLiteral("Total bytes of Tx Frames : 1000"));
    // Constructing a model from a short array throws in the same way.
    EXPECT_THROW(TStatisticsTreeModel{answer}, EListError);
}

// Without feature bit 0x80 (features 0 and 0x10) a row has no sub-items and image 13. 0x1B0
// includes that bit. With it, roles 1..4 give STA, WEB, Client and AP with images 9..12, and any
// other role, numeric or not, gives Unknown with 13. The TTL is copied as text, even "-5" or
// "soon".
TEST(StationList, RowTextsRolesAndImages) {
    const QByteArray mac = Bytes({0x0a, 0x20, 0x54, 0, 1, 3});
    struct Case {
        int32_t features;
        QString role, ttl;
        QStringList subItems;
        int image;
    };
    const Case cases[] = {
        {0, "1", "280", {}, 13},
        {0x10, "4", "280", {}, 13},
        {0x80, "1", "280", {"STA", "280"}, 9},
        {0x80, "2", "260", {"WEB", "260"}, 10},
        {0x1B0, "3", "0", {"Client", "0"}, 11},
        {0x80, "4", "-5", {"AP", "-5"}, 12},
        {0x80, "0", "1", {"Unknown", "1"}, 13},
        {0x80, "5", "1", {"Unknown", "1"}, 13},
        {0x80, "x", "soon", {"Unknown", "soon"}, 13},
    };
    for (const Case& c : cases) {
        const TStationRow row = StationRowOf(StationRow(mac, c.role, c.ttl), c.features);
        EXPECT_EQ(row.Caption, QStringLiteral("0a:20:54:00:01:03"));
        EXPECT_EQ(row.SubItems, c.subItems) << c.role.toStdString();
        EXPECT_EQ(row.ImageIndex, c.image) << c.role.toStdString();
    }
    // A table without roles: the address column alone.
    TMibArray macOnly = DeviceMibs(StationMacMibs, ptLX310);
    macOnly[0].Value = mac;
    EXPECT_EQ(StationRowOf(macOnly, 0).Caption, QStringLiteral("0a:20:54:00:01:03"));
    // QList::value returns an empty string past the end, so this passes whether the row has fewer
    // sub-items or an empty one.
    EXPECT_TRUE(StationRowOf(macOnly, 0x80).SubItems.value(1).isEmpty());
}

TEST(StationList, ModelPassesTheTesterAndSortsByteWise) {
    TStationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The columns come from the WEB layout with feature 0x80: three columns, of which the Type
    // column carries width 80 through WidthRole.
    model.SetColumns(MonitorLayout(Device(ptWEB, 0x80)).StationColumns);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("TTL"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, TStationListModel::WidthRole).toInt(), 80);

    const TMibRows rows = {
        StationRow(Bytes({0x0a, 0, 0, 0, 0, 0x0b}), "1", "100"),
        StationRow(Bytes({0x0a, 0, 0, 0, 0, 0xa0}), "4", "20"),
        StationRow(Bytes({0x00, 0, 0, 0, 0, 0x01}), "3", "3"),
        StationRow(Bytes({0x0a, 0, 0, 0, 0, 0x0c}), "9", "100"),
    };
    // Features are passed again with the rows, because the role texts depend on them just as in
    // StationRowOf.
    model.SetRows(rows, 0x80);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(1, TStationListModel::colType)).toString(),
              QStringLiteral("AP"));
    EXPECT_EQ(model.data(model.index(1, 0), TStationListModel::ImageRole).toInt(), 12);

    auto column = [&](int c) {
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r)
            texts << model.data(model.index(r, c)).toString();
        return texts;
    };
    // The selection model holds persistent indexes, so sorting must move them for the selected row
    // to stay selected.
    QItemSelectionModel selection(&model);
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // MACs compare by byte values: 00… sorts first, then 0a…0b < 0a…0c < 0a…a0. So the selected
    // row with a0 moves from row 1 to row 3.
    model.sort(TStationListModel::colMacAddress, Qt::DescendingOrder); // always ascending
    EXPECT_EQ(column(0), (QStringList{"00:00:00:00:00:01", "0a:00:00:00:00:0b", "0a:00:00:00:00:0c",
                                      "0a:00:00:00:00:a0"}));
    // The selection follows its row.
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows().first().data().toString(),
              QStringLiteral("0a:00:00:00:00:a0"));

    // Type texts sort alphabetically: AP, Client, STA, Unknown. Role 9 falls back to Unknown.
    model.SortByColumn(TStationListModel::colType);
    EXPECT_EQ(column(1), (QStringList{"AP", "Client", "STA", "Unknown"}));
    // Equal texts keep their order; "100" sorts before "20" as text.
    model.SortByColumn(TStationListModel::colTtl);
    // After the type sort the order is a0 (AP), 01 (Client), 0b (STA), 0c (Unknown). A stable TTL
    // sort then gives 100 (0b), 100 (0c), 20 (a0), 3 (01).
    EXPECT_EQ(column(2), (QStringList{"100", "100", "20", "3"}));
    EXPECT_EQ(column(0)[0], QStringLiteral("0a:00:00:00:00:0b"));
    EXPECT_EQ(column(0)[1], QStringLiteral("0a:00:00:00:00:0c"));

    // Upper case before lower case (byte order of the texts).
    model.SetRows({StationRow(QByteArray(6, 1), "1", "b"), StationRow(QByteArray(6, 2), "1", "B"),
                   StationRow(QByteArray(6, 3), "1", "a")},
                  0x80);
    model.SortByColumn(TStationListModel::colTtl);
    // This is byte order: 'B' (0x42) sorts before 'a' (0x61), which sorts before 'b'.
    EXPECT_EQ(column(2), (QStringList{"B", "a", "b"}));
    // Switching to the LX310 columns without 0x80 leaves the rows in place and reduces the model
    // to the MAC column alone.
    model.SetColumns(MonitorLayout(Device(ptLX310, 0)).StationColumns);
    EXPECT_EQ(model.columnCount(), 1);
    model.SortByColumn(5); // no such column: nothing happens
    // Clear empties the rows; the columns set just before are left as they are.
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}
