// The progression of a row's poll: identification, row list, up-time; and failed cycles.

#include "core/hosts/row_poll.h"
#include "core/snmp/mib_tables.h"

#include <gtest/gtest.h>

namespace {

// Copies the request list and sets values in its order, as an agent's answer would; entries beyond
// the shorter of the two lists are left alone.
TMibArray Answer(const TMibArray& list, const QList<QVariant>& values) {
    TMibArray mibs = list;
    for (int i = 0; i < mibs.size() && i < values.size(); ++i)
        mibs[i].Value = values[i];
    return mibs;
}

// Six raw bytes, which the row shows as colon-separated lowercase hex pairs.
const QByteArray kMac("\x00\x0a\xff\x01\x02\x03", 6);

} // namespace

// Identification asks only for the standard sysObjectID and the up-time list only for sysUpTime;
// the WEB row list asks four variables with sysUpTime third.
TEST(RowPoll, ListsAreTheIdentificationRowAndUpTimeLists) {
    ASSERT_EQ(IdentificationMibs().size(), 1);
    EXPECT_EQ(IdentificationMibs()[0].Oid, QStringLiteral("1.3.6.1.2.1.1.2.0"));
    ASSERT_EQ(UpTimeListMibs().size(), 1);
    EXPECT_EQ(UpTimeListMibs()[0].Oid, QStringLiteral("1.3.6.1.2.1.1.3.0"));
    const TMibArray rowList = RowListMibs(ptWEB);
    ASSERT_EQ(rowList.size(), 4);
    EXPECT_EQ(rowList[0].Oid, QStringLiteral("1.3.6.1.2.1.17.1.1.0"));
    EXPECT_EQ(rowList[1].Oid, QStringLiteral("1.3.6.1.4.1.6923.3.1.6.0"));
    EXPECT_EQ(rowList[2].Oid, QStringLiteral("1.3.6.1.2.1.1.3.0"));
    EXPECT_EQ(rowList[3].Oid, QStringLiteral("1.3.6.1.4.1.6923.3.1.17.0"));
}

TEST(RowPoll, IdentifiesThenFillsThenRefreshesTheUpTime) {
    struct Case {
        QString objectId;
        uint8_t type;
        QString typeName;
        int featureValue; // "Feature" as the device reports it
        int features;     // the row's features afterwards
    };
    // The object ID's last part picks the type: .1 and the bare prefix give LX310, .3 WEB, .5
    // Bridge, .6 LX4810. LX310 and LX4810 keep the reported value's upper 16 bits (0x01A00312
    // gives 0x01A0, 0xFFFF0000 gives 0xFFFF); WEB and Bridge get 0x1A0 whatever they report.
    const Case cases[] = {
        {"1.3.6.1.4.1.6923.1", ptLX310, "LX310/320", 0x01A00312, 0x01A0},
        {"1.3.6.1.4.1.6923", ptLX310, "LX310/320", 0x00300000, 0x0030},
        {"1.3.6.1.4.1.6923.6", ptLX4810, "LX4810", static_cast<int>(0xFFFF0000u), 0xFFFF},
        {"1.3.6.1.4.1.6923.3", ptWEB, "WEB", 0, 0x1A0},
        {"1.3.6.1.4.1.6923.5", ptBridge, "Bridge", 0x7, 0x1A0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName.toStdString());
        THostRow row;
        row.SubItems[siStatus] = "Disconnected";
        bool settled = false;
        // Identifying makes the row online but fills no text; the row list comes next and the row
        // is not settled yet.
        EXPECT_EQ(ApplyRowPollDone(row, Answer(IdentificationMibs(), {c.objectId}), settled),
                  TNextMibs::RowList);
        EXPECT_FALSE(settled);
        EXPECT_EQ(row.Device.ProductType, c.type);
        EXPECT_EQ(row.Device.Status, hsOnline);
        EXPECT_EQ(row.ImageIndex, imgOnline);
        EXPECT_TRUE(row.SubItems[siType].isEmpty()); // filled by the row list

        const TMibArray answer =
            Answer(RowListMibs(c.type), {kMac, QStringLiteral("Lobby"), QStringLiteral("12345"),
                                         QString::number(c.featureValue)});
        // The row list answer fills the texts and device fields and clears Status and Loading; for
        // these types the row then settles and later cycles ask only the up-time.
        EXPECT_EQ(ApplyRowPollDone(row, answer, settled), TNextMibs::UpTime);
        EXPECT_TRUE(settled);
        EXPECT_EQ(row.SubItems[siName], QStringLiteral("Lobby"));
        EXPECT_EQ(row.SubItems[siType], c.typeName);
        EXPECT_EQ(row.SubItems[siMac], QStringLiteral("00:0a:ff:01:02:03"));
        // 12345 ticks of 1/100 s are 123.45 s, shown as hours:minutes:seconds:milliseconds,
        // 0:2:3:450.
        EXPECT_EQ(row.SubItems[siUptime], QStringLiteral("0:2:3:450"));
        EXPECT_TRUE(row.SubItems[siStatus].isEmpty());
        EXPECT_TRUE(row.SubItems[siLoading].isEmpty());
        EXPECT_EQ(row.Device.DeviceName, QStringLiteral("Lobby"));
        EXPECT_EQ(row.Device.MacAddress, QStringLiteral("00:0a:ff:01:02:03"));
        EXPECT_EQ(row.Device.Features, c.features);

        // Marking the row offline first shows that an up-time answer alone brings it back online
        // and clears the status text.
        row.Device.Status = hsOffline;
        row.SubItems[siStatus] = "Disconnected";
        EXPECT_EQ(
            ApplyRowPollDone(row, Answer(UpTimeListMibs(), {QStringLiteral("360000")}), settled),
            TNextMibs::Keep);
        // 360000 ticks are 3600 s, one hour.
        EXPECT_EQ(row.SubItems[siUptime], QStringLiteral("1:0:0:0"));
        EXPECT_TRUE(row.SubItems[siStatus].isEmpty());
        EXPECT_EQ(row.Device.Status, hsOnline);
    }
}

TEST(RowPoll, RouterAndKmvShowTheirUpTimeAndKeepTheRowList) {
    // Router and KMV read their up-time from the row list's third answer on every cycle, so the
    // row list is kept and never replaced by the up-time list.
    for (uint8_t type : {ptRouter, ptKMV}) {
        THostRow row;
        bool settled = false;
        ApplyRowPollDone(
            row, Answer(IdentificationMibs(), {QStringLiteral("1.3.6.1.4.1.6923.%1").arg(type)}),
            settled);
        ASSERT_EQ(row.Device.ProductType, type);
        const TMibArray answer =
            Answer(RowListMibs(type),
                   {kMac, QStringLiteral("name"), QStringLiteral("100"), QStringLiteral("0")});
        EXPECT_EQ(ApplyRowPollDone(row, answer, settled), TNextMibs::Keep);
        EXPECT_TRUE(settled);
        // The row list's up-time, not its MAC address, goes to "Uptime".
        EXPECT_EQ(row.SubItems[siUptime], QStringLiteral("0:0:1:0"));
        EXPECT_EQ(row.SubItems[siMac], QStringLiteral("00:0a:ff:01:02:03"));
        // For these types the name answer is not put in the Name column.
        EXPECT_TRUE(row.SubItems[siName].isEmpty());
        const TMibArray later =
            Answer(RowListMibs(type),
                   {kMac, QStringLiteral("name"), QStringLiteral("360000"), QStringLiteral("0")});
        EXPECT_EQ(ApplyRowPollDone(row, later, settled), TNextMibs::Keep);
        EXPECT_EQ(row.SubItems[siUptime], QStringLiteral("1:0:0:0"));
    }
}

TEST(RowPoll, AForeignAgentStaysUntypedAndKeepsBeingReIdentified) {
    THostRow row;
    bool settled = false;
    // An object ID outside the known prefix leaves the type unknown; every answer then returns
    // UpTime and the row never settles.
    EXPECT_EQ(ApplyRowPollDone(
                  row, Answer(IdentificationMibs(), {QStringLiteral("1.3.6.1.4.1.8072.3.2.10")}),
                  settled),
              TNextMibs::UpTime);
    EXPECT_EQ(ApplyRowPollDone(row, Answer(UpTimeListMibs(), {QStringLiteral("100")}), settled),
              TNextMibs::UpTime);
    EXPECT_FALSE(settled);
    EXPECT_EQ(row.Device.ProductType, ptUnknown);
    EXPECT_EQ(row.ImageIndex, imgOnline);
    // No text is filled for a foreign agent, not even the up-time.
    for (const QString& text : row.SubItems)
        EXPECT_TRUE(text.isEmpty());
}

TEST(RowPoll, AFailedCycleSilencesTheRowUnlessItIsBeingReset) {
    struct Case {
        uint8_t status;
        uint8_t after;
        int image;
        const char* statusText;
    };
    // A failed cycle makes a new or online row offline with the silent image and "Disconnected"; a
    // row being reset keeps its status, image and "On Reset" text.
    const Case cases[] = {
        {hsNew, hsOffline, imgSilent, "Disconnected"},
        {hsOnline, hsOffline, imgSilent, "Disconnected"},
        {hsOnReset, hsOnReset, imgOnline, "On Reset"},
    };
    for (const Case& c : cases) {
        THostRow row;
        row.Device.Status = c.status;
        row.ImageIndex = imgOnline;
        row.SubItems[siStatus] = c.status == hsOnReset ? "On Reset" : "";
        ApplyRowPollFailed(row);
        EXPECT_EQ(row.Device.Status, c.after);
        EXPECT_EQ(row.ImageIndex, c.image);
        EXPECT_EQ(row.SubItems[siStatus], QString::fromLatin1(c.statusText));
    }
}

// When two answers of a device say it started again in between: its up-time went back, or
// the start it implies moved later by more than the answers' uncertainty.
TEST(RowPoll, ARestartIsAnUpTimeThatWentBackOrAStartThatMovedLater) {
    struct Case {
        const char* what;
        qint64 lastTicks, lastAtMs, ticks, nowMs;
        bool restarted;
    };
    // Here the start an answer implies is its time minus ticks×10 ms. The time-out case moves it
    // from 1000−1000000 to 4000−1000000, 3000 ms later, equal to the time-out passed, and is no
    // restart; the slow clock moves it from −1000000 to −820000, 180 s in an hour, still
    // tolerated; the short life moves it from −10000 to 50000, 60 s in 300 s, a restart.
    const Case cases[] = {
        {"the next poll", 100000, 1000, 100500, 6000, false},
        {"the same answer again", 100000, 1000, 100000, 1000, false},
        {"up-time went back", 100000, 1000, 50, 40000, true},
        {"up-time went back by one tick", 100000, 1000, 99999, 1000, true},
        {"an answer that waited the whole time-out", 100000, 1000, 100000, 4000, false},
        {"a device clock a twentieth slow over an hour", 100000, 0, 100000 + 342000, 3600000,
         false},
        {"up again after a short life: 10 s up, restarted, polled 5 min later", 1000, 0, 25000,
         300000, true},
        {"a device off for 30 s between two polls, up 1 h before", 360000, 0, 0 + 500, 35000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceRestarted(c.lastTicks, c.lastAtMs, c.ticks, c.nowMs, 3000), c.restarted)
            << c.what;
}

// A settled row whose device restarted is identified again from the next cycle on, and is
// filled afresh: a new name shows.
TEST(RowPoll, ARestartedDeviceIsIdentifiedAgainAndShowsItsNewName) {
    for (uint8_t type : {ptLX310, ptRouter}) {
        SCOPED_TRACE(int(type));
        // LX310 settles onto the up-time list while Router keeps the row list, so later answers
        // come from whichever list the type polls.
        const bool managed = type == ptLX310;
        THostRow row;
        row.Device.SnmpTimeout = 3000;
        bool settled = false;
        const QString objectId = QStringLiteral("1.3.6.1.4.1.6923.%1").arg(type);
        // The last argument is the answer's time in ms.
        ApplyRowPollDone(row, Answer(IdentificationMibs(), {objectId}), settled, 0);
        const auto rowList = [&](const char* name, const char* ticks) {
            return Answer(RowListMibs(type), {kMac, QString::fromLatin1(name),
                                              QString::fromLatin1(ticks), QStringLiteral("0")});
        };
        // Up 3600 s at 100 ms, so the implied start is −3599900 ms.
        ApplyRowPollDone(row, rowList("Lobby", "360000"), settled, 100);
        ASSERT_TRUE(settled);
        const auto later = [&](const char* ticks) {
            return managed ? Answer(UpTimeListMibs(), {QString::fromLatin1(ticks)})
                           : rowList("Lobby", ticks);
        };
        // 360500 ticks at 5100 ms imply the same start, so nothing changes.
        EXPECT_EQ(ApplyRowPollDone(row, later("360500"), settled, 5100), TNextMibs::Keep);

        // Off for 40 s, then up again for 2 s with another name.
        EXPECT_EQ(ApplyRowPollDone(row, later("200"), settled, 47100), TNextMibs::Identify);
        // 200 ticks are fewer than 360500, so the up-time went back: the row is unsettled, its
        // type is reset to unknown and identification comes next, while the up-time already shows
        // the new 2 s.
        EXPECT_FALSE(settled);
        EXPECT_EQ(row.Device.ProductType, ptUnknown);
        EXPECT_EQ(row.SubItems[siUptime], QStringLiteral("0:0:2:0"));
        // Identify yields the identification list even for an unknown type.
        EXPECT_EQ(NextMibsList(TNextMibs::Identify, ptUnknown)[0].Oid, IdentificationMibs()[0].Oid);
        // Until identified again the row keeps its texts.
        EXPECT_EQ(row.SubItems[siType], ProductTypeName(type));

        // The same object ID types the row again.
        EXPECT_EQ(ApplyRowPollDone(row, Answer(IdentificationMibs(), {objectId}), settled, 47200),
                  TNextMibs::RowList);
        // 220 ticks at 47300 ms imply a start at 45100 ms, the same as 200 ticks at 47100 ms did,
        // so no second restart is seen.
        EXPECT_EQ(ApplyRowPollDone(row, rowList("Hall", "220"), settled, 47300),
                  managed ? TNextMibs::UpTime : TNextMibs::Keep);
        EXPECT_TRUE(settled);
        // Only the managed type shows the new name; the Router's Name column stays empty.
        if (managed) {
            EXPECT_EQ(row.SubItems[siName], QStringLiteral("Hall"));
            EXPECT_EQ(row.Device.DeviceName, QStringLiteral("Hall"));
        }
        // Counting on from the new start: no restart.
        EXPECT_EQ(ApplyRowPollDone(row, later("720"), settled, 52300), TNextMibs::Keep);
    }
}
