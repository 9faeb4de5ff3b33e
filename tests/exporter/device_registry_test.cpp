// The devices the exporter knows and their service discovery document.

#include "exporter/device_registry.h"

#include "core/hosts/host_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Parses the registry's service discovery JSON and records a test failure if it is not an array;
// in that case document.array() is empty.
QJsonArray Groups(const TDeviceRegistry& registry) {
    const std::shared_ptr<const std::string> json = registry.ServiceDiscovery();
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(*json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_TRUE(document.isArray());
    return document.array();
}

QString Describe(const QJsonValue& group) {
    const QJsonObject o = group.toObject();
    const QJsonObject labels = o[QStringLiteral("labels")].toObject();
    return QStringLiteral("%1 %2 %3")
        .arg(o[QStringLiteral("targets")].toArray().at(0).toString(),
             labels[QStringLiteral("product_type")].toString(),
             labels[QStringLiteral("device_name")].toString());
}

// named = false models a round that could not read the device's name.
TDiscoveredDevice Found(quint32 address, uint8_t type, const char* name, bool named = true) {
    return TDiscoveredDevice{address, type, QString::fromUtf8(name), named};
}

TEST(DeviceRegistry, HostTableRowsFirstThenWhatDiscoveryAloneFound) {
    TDeviceRegistry registry;
    // A registry with no devices publishes an empty JSON array.
    EXPECT_EQ(*registry.ServiceDiscovery(), "[]");
    registry.SetHostDevices({{0x0A000002, ptBridge, QStringLiteral("roof \"east\"")},
                             {0x0A000001, ptUnknown, QString()}});
    registry.AddDiscovered({Found(0x0A000001, ptLX310, "lobby"), Found(0x0A000009, ptWEB, "van"),
                            Found(0x0A000003, ptUnknown, "")},
                           1000);
    const QJsonArray groups = Groups(registry);
    ASSERT_EQ(groups.size(), 4);
    // A row of the file keeps what the file says; what it lacks comes from discovery.
    EXPECT_EQ(Describe(groups[0]).toStdString(), "10.0.0.1 LX310/320 lobby");
    // Quotes in the host row's name survive the JSON escaping unchanged.
    EXPECT_EQ(Describe(groups[1]).toStdString(), "10.0.0.2 Bridge roof \"east\"");
    EXPECT_EQ(Describe(groups[2]).toStdString(), "10.0.0.3 Unknown ");
    EXPECT_EQ(Describe(groups[3]).toStdString(), "10.0.0.9 WEB van");
    // Host rows and discovered-only devices are counted apart: 2 + 2 = 4.
    EXPECT_EQ(registry.HostDeviceCount(), 2);
    EXPECT_EQ(registry.DiscoveredOnlyCount(), 2);
    EXPECT_EQ(registry.Count(), 4);
}

TEST(DeviceRegistry, DiscoveredDevicesKeepTheirNameAndStayADay) {
    TDeviceRegistry registry;
    registry.AddDiscovered({Found(0x0A000009, ptWEB, "van")}, 0);
    // A round that could not read the name keeps the one it had.
    registry.AddDiscovered({Found(0x0A000009, ptWEB, "", false), Found(0x0A00000A, ptLX310, "x")},
                           TDeviceRegistry::kForgetAfterMs);
    QJsonArray groups = Groups(registry);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(Describe(groups[0]).toStdString(), "10.0.0.9 WEB van");
    // Silent (not in any round) for more than a day: forgotten.
    registry.AddDiscovered({Found(0x0A00000A, ptLX310, "x")},
                           2 * TDeviceRegistry::kForgetAfterMs + 1);
    groups = Groups(registry);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(Describe(groups[0]).toStdString(), "10.0.0.10 LX310/320 x");
}

TEST(DeviceRegistry, ReadsAHostTableFileOrSaysWhyNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("site.hst"));
    TDeviceInfo ap;
    ap.Address = QStringLiteral("10.0.0.1");
    ap.DeviceName = QStringLiteral("lobby");
    ap.ProductType = ptLX310;
    TDeviceInfo web = ap;
    web.Address = QStringLiteral("10.0.0.7");
    web.DeviceName = QStringLiteral("van");
    web.ProductType = ptWEB;
    WriteHostFile(good, {FormatHostLine(ap, u'\t'), FormatHostLine(web, u'\t')});
    const std::vector<TKnownDevice> devices = TDeviceRegistry::ReadHostsFile(good);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].Address, 0x0A000007u);
    EXPECT_EQ(devices[1].ProductType, ptWEB);
    EXPECT_EQ(devices[1].Name.toStdString(), "van");

    // A file that does not exist throws EError rather than giving an empty list.
    EXPECT_THROW(TDeviceRegistry::ReadHostsFile(dir.filePath(QStringLiteral("none.hst"))), EError);
    const QString bad = dir.filePath(QStringLiteral("bad.hst"));
    // A host name in place of a dotted address must be rejected, with a message that names the
    // offending text.
    ap.Address = QStringLiteral("lobby.local");
    WriteHostFile(bad, {FormatHostLine(ap, u'\t')});
    try {
        TDeviceRegistry::ReadHostsFile(bad);
        FAIL() << "an address that is not one was taken";
    } catch (const EError& error) {
        EXPECT_TRUE(error.Message().contains(
            QStringLiteral("\"lobby.local\" is not a dotted IPv4 address")))
            << error.Message().toStdString();
    }
}

} // namespace
