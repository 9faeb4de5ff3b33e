// vantorel-cli config apply against the simulator: the dry run writes nothing and says what
// each device would get, the apply writes and exits 0 only when every device is written or
// matching, and bad arguments are usage errors.

#include "core/hosts/host_file.h"
#include "support/cli_process.h"
#include "support/devsim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TestSupport::RunCli;
using TRun = TestSupport::TCliRun;

// The value the tests change on a device through the simulator's set command and compare after
// each apply; set is given it as a string ("s").
const QString kSsid = QStringLiteral("1.3.6.1.4.1.6923.1.4.1.1.17.0");

// Devices: 0..2 access points, 3 a Bridge.
class CliConfigApply : public ::testing::Test {
protected:
    // Each test starts with a fresh simulator and temporary directory, and ap.cfg is exported from
    // device 0, so device 0 always matches the file; a failed export ends the test here.
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start({"--fleet", "1:3,5:1"})) << m_sim.ErrorText().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        const TRun exported = Run({"config", "export", Address(0), Path("ap.cfg")});
        ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    }
    QString Address(int i) const { return m_sim.Devices()[i].Address; }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // The simulator's port and a 1000 ms timeout go after the caller's arguments on every run.
    TRun Run(QStringList arguments) {
        arguments << "--port" << QString::number(m_sim.Port()) << "--timeout"
                  << "1000";
        return RunCli(arguments, 60000);
    }
    QString Stored(int device, const QString& oid) {
        return m_sim.Get(Address(device), oid).value_or("<none>");
    }
    // Each call writes site.hst again, one tab-separated host line per device index, named "row
    // N", and returns its path.
    QString HostTable(const QList<int>& devices) {
        QStringList lines;
        for (int i : devices) {
            TDeviceInfo host;
            host.Address = Address(i);
            host.DeviceName = QStringLiteral("row %1").arg(i);
            host.SnmpTimeout = 1000;
            host.RefreshInterval = 5000;
            lines << FormatHostLine(host, u'\t');
        }
        WriteHostFile(Path("site.hst"), lines);
        return Path("site.hst");
    }

    TestSupport::DevsimProcess m_sim;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(CliConfigApply, TheDryRunPrintsThePreviewAndWritesNothing) {
    // The simulator's devices differ in their channels: device 0's Wireless page onto the
    // others first.
    const TRun first =
        Run({"config", "apply", Path("ap.cfg"), Address(1), Address(2), "--pages", "Wireless"});
    // After this, devices 0 to 2 hold the same Wireless page, so the change of SSID below is their
    // only difference: 1 differs, 2 match.
    ASSERT_EQ(first.code, 0) << first.out.toStdString() << first.err.toStdString();
    ASSERT_EQ(m_sim.Command("set " + Address(1) + " " + kSsid + " s other-net"), "ok");
    const TRun dry = Run({"config", "apply", Path("ap.cfg"), "--hosts", HostTable({0, 1, 2}),
                          "--pages", "Wireless", "--dry-run"});
    EXPECT_EQ(dry.code, 0) << dry.out.toStdString() << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains(Address(0) + " (AP-0001)\tmatching\n")) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains(Address(1) + " (AP-0002)\tdiffers\tWireless\n"
                                              "  Wireless/SSID: other-net -> "))
        << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains("1 would change, 2 matching, 0 cannot take it, 0 failed; "
                                 "nothing written\n"))
        << dry.out.toStdString();
    // The SSID is still the one set above, which shows that the dry run wrote nothing.
    EXPECT_EQ(Stored(1, kSsid), "other-net");

    // A Bridge cannot take an access point's pages: the dry run says so and fails.
    const TRun bridge = Run({"config", "apply", Path("ap.cfg"), Address(3), "--dry-run", "--json"});
    // A device that cannot take the pages fails the dry run with exit 1, and the JSON marks it
    // "wrong type" and not ok.
    EXPECT_EQ(bridge.code, 1);
    const QJsonObject json = QJsonDocument::fromJson(bridge.out.toUtf8()).object();
    EXPECT_TRUE(json["dry_run"].toBool());
    const QJsonObject device = json["devices"].toArray().at(0).toObject();
    EXPECT_EQ(device["address"].toString(), Address(3));
    EXPECT_EQ(device["state"].toString(), "wrong type");
    EXPECT_FALSE(device["ok"].toBool());
}

TEST_F(CliConfigApply, TheApplyWritesTheChangedDevicesAndFailsWhenOneCannotTakeIt) {
    ASSERT_EQ(m_sim.Command("set " + Address(1) + " " + kSsid + " s other-net"), "ok");
    // ap.cfg was exported from device 0, so its SSID is what the apply must write to device 1.
    const QString want = Stored(0, kSsid);
    const TRun applied = Run({"config", "apply", Path("ap.cfg"), Address(0), Address(1), Address(2),
                              "--jobs", "2", "--pages", "Wireless", "--json"});
    EXPECT_EQ(applied.code, 0) << applied.out.toStdString() << applied.err.toStdString();
    const QJsonArray devices =
        QJsonDocument::fromJson(applied.out.toUtf8()).object()["devices"].toArray();
    ASSERT_EQ(devices.size(), 3);
    // Device 0 matches its own export; device 2 differs in its channels and device 1 in its SSID,
    // so both are written.
    EXPECT_EQ(devices[0].toObject()["state"].toString(), "matching");
    for (int i : {1, 2}) {
        EXPECT_EQ(devices[i].toObject()["state"].toString(), "written");
        EXPECT_EQ(devices[i].toObject()["written_pages"].toArray(), QJsonArray{"Wireless"});
    }
    const QJsonArray changes = devices[1].toObject()["changes"].toArray();
    ASSERT_FALSE(changes.isEmpty());
    // A change line reads old value -> new value.
    EXPECT_EQ(changes[0].toObject()["line"].toString(), "Wireless/SSID: other-net -> " + want);
    EXPECT_EQ(Stored(1, kSsid), want);

    // One silent device among them: exit 1.
    ASSERT_EQ(m_sim.Command("set " + Address(1) + " " + kSsid + " s other-net"), "ok");
    ASSERT_EQ(m_sim.Command("silent " + Address(2)), "ok");
    const TRun partly =
        Run({"config", "apply", Path("ap.cfg"), Address(1), Address(2), "--pages", "Wireless"});
    EXPECT_EQ(partly.code, 1);
    EXPECT_TRUE(partly.out.contains(Address(1) + " (AP-0002)\twritten\tWireless\n"))
        << partly.out.toStdString();
    EXPECT_TRUE(partly.out.contains(Address(2) + "\tsilent")) << partly.out.toStdString();
    EXPECT_EQ(Stored(1, kSsid), want);
}

TEST_F(CliConfigApply, BadArgumentsAreUsageErrors) {
    const QString file = Path("ap.cfg");
    const QString hosts = HostTable({0});
    // A file but no devices; nothing at all; hosts and an address together; zero jobs; an unknown
    // page; the IP page to two devices; a file that does not exist; a bad address; and --dry-run
    // given to export.
    const QList<QStringList> cases = {
        {"config", "apply", file},
        {"config", "apply"},
        {"config", "apply", file, "--hosts", hosts, Address(0)},
        {"config", "apply", file, Address(0), "--jobs", "0"},
        {"config", "apply", file, Address(0), "--pages", "Nowhere"},
        {"config", "apply", file, Address(0), Address(1), "--pages", "IP"},
        {"config", "apply", Path("none.cfg"), Address(0)},
        {"config", "apply", file, "not-an-address"},
        {"config", "export", Address(0), file, "--dry-run"},
    };
    for (const QStringList& arguments : cases) {
        const TRun run = Run(arguments);
        // Exit 2 marks a usage error, apart from exit 1, which the tests above give for a device
        // that failed.
        EXPECT_EQ(run.code, 2) << arguments.join(' ').toStdString() << "\n"
                               << run.err.toStdString();
    }
    // The IP page may go to one device.
    EXPECT_EQ(Run({"config", "apply", file, Address(0), "--pages", "IP", "--dry-run"}).code, 0);
}
