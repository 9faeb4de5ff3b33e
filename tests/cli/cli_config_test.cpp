// vantorel-cli config export|import|diff as operators run it: against the device simulator,
// and against Net-SNMP's snmpd set up as a Bridge for the pages it can serve.

#include "core/config/cfg_dialog_model.h"
#include "core/config/config_host.h"
#include "core/config/profile_file.h"
#include "core/hosts/host_file.h"
#include "core/snmp/oid_manager.h"
#include "support/cli_process.h"
#include "support/devsim_process.h"
#include "support/fake_agent.h"
#include "support/free_port.h"
#include "support/small_file_system.h"
#include "support/snmpd_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using TestSupport::RunCli;
using TRun = TestSupport::TCliRun;

// The tests reach access-point variables as this prefix plus a suffix. Stored() shows which file
// key lands where: "1.6.0" holds Wireless/Name ("AP-0001" after an import), "1.2.0" holds IP/IP
// Address, and "4.1.1.17.0" holds the variable that a Wireless SSID change writes.
const QString kAp = QStringLiteral("1.3.6.1.4.1.6923.1.");

// Returns an empty array when the file cannot be opened. A missing file therefore compares unequal
// to any file with content, and the EXPECT_EQ that uses it fails without an exception.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open is a fatal assertion inside a void helper. It ends only this helper, and the
// calling test goes on with the failure recorded, so the following checks can report knock-on
// failures.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Devices: 0 and 1 access points, 2 a Bridge.
class CliConfig : public ::testing::Test {
protected:
    // Each test gets its own simulator process and temporary folder, so devices changed by one
    // test do not carry over into the next. A failed start aborts the test with the simulator's
    // error text.
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start({"--fleet", "1:2,5:1"})) << m_sim.ErrorText().toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }
    // Indexes m_sim.Devices() in the order the simulator reports them, which is the device
    // numbering the class comment uses.
    QString Address(int i) const { return m_sim.Devices()[i].Address; }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Every CLI call is pointed at the simulator's port. Without this, the CLI would not reach the
    // simulated devices.
    TRun Run(QStringList arguments) {
        arguments << "--port" << QString::number(m_sim.Port());
        return RunCli(arguments);
    }
    QString Stored(int device, const QString& oid) {
        return m_sim.Get(Address(device), oid).value_or("<none>");
    }

    TestSupport::DevsimProcess m_sim;
    QTemporaryDir m_dir;
};

// Export is the reference point. The CLI's file must match byte for byte the file the
// configuration dialog model writes for the same device. The rest of the test then checks that
// importing it makes two devices differ only on the IP page, and only until that page is named.
TEST_F(CliConfig, TheExportOfOneDeviceImportsCleanlyIntoAnother) {
    const TRun exported = Run({"config", "export", Address(0), Path("ap.cfg")});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.err.isEmpty()) << exported.err.toStdString();

    // Exactly what the dialog's export writes.
    TOidManager::InitPseudoTypes();
    // The manager is given the simulator's port before Open, so IdentifyHost and the dialog's
    // reads go to the same device the CLI exported from.
    TOidManager manager;
    manager.AgentPort = m_sim.Port();
    manager.Open();
    const TDeviceInfo host = IdentifyHost(manager, Address(0));
    // The dialog type is chosen from the product type that IdentifyHost read from the device, as
    // the CLI must do to produce identical bytes.
    TCfgDialogModel dialog(*CfgDialogFor(host.ProductType), host, &manager);
    dialog.WriteConfigFile(Path("dialog.cfg"), dialog.PlainLoader());
    EXPECT_EQ(FileBytes(Path("ap.cfg")), FileBytes(Path("dialog.cfg")));

    // The "host:" prefix makes diff read a live device's pages instead of a file. An exit code of
    // 1 means differences were found; DiffOfFiles shows 0 for none.
    const TRun before = Run({"config", "diff", "host:" + Address(0), "host:" + Address(1)});
    EXPECT_EQ(before.code, 1);
    EXPECT_TRUE(before.out.contains("Wireless/Name: AP-0001 -> AP-0002\n"))
        << before.out.toStdString();

    // Without --pages the IP page stays out: the file holds the other device's address.
    const TRun imported = Run({"config", "import", Address(1), Path("ap.cfg")});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    // Pages are reported on stdout, one per line, as "<page>\tstored", in the order they were
    // written. IP is missing because it was not named.
    EXPECT_EQ(imported.out, "Filter\tstored\nTFTP\tstored\nSNMP Access Control\tstored\n"
                            "Mac Acces Control\tstored\nWireless\tstored\nEncryption\tstored\n"
                            "Trap Server\tstored\n");
    // The skipped IP page is reported on stderr, not stdout, so stdout lists only what was
    // actually stored.
    EXPECT_EQ(imported.err, "IP: left out (name it in --pages to import it)\n");
    EXPECT_EQ(Stored(1, kAp + "1.6.0"), "AP-0001");
    // The target device keeps its own address because the IP page stayed out of the import.
    EXPECT_EQ(Stored(1, kAp + "1.2.0"), Address(1));

    const TRun after = Run({"config", "diff", "host:" + Address(0), "host:" + Address(1)});
    EXPECT_EQ(after.code, 1) << after.out.toStdString() << after.err.toStdString();
    // Every remaining difference lies on the IP page. This shows that the import made all other
    // pages equal, not just the Wireless name.
    for (const QString& line : after.out.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("IP/")) << line.toStdString();
    EXPECT_TRUE(after.out.contains("IP/IP Address: " + Address(0) + " -> " + Address(1) + "\n"))
        << after.out.toStdString();

    // Named, it is written too.
    const TRun withIp = Run({"config", "import", Address(1), Path("ap.cfg"), "--pages", "IP"});
    ASSERT_EQ(withIp.code, 0) << withIp.err.toStdString();
    EXPECT_EQ(withIp.out, "IP\tstored\n");
    EXPECT_EQ(Stored(1, kAp + "1.2.0"), Address(0));
}

TEST_F(CliConfig, ImportOfChosenPagesAndReset) {
    // The page name is matched regardless of case: "wireless" is reported as "Wireless". --reset
    // adds a "reset <address>" line after the stored pages.
    ASSERT_EQ(Run({"config", "export", Address(0), Path("ap.cfg")}).code, 0);
    const QString upTime = QStringLiteral("1.3.6.1.2.1.1.3.0");
    const TRun run =
        Run({"config", "import", Address(1), Path("ap.cfg"), "--pages", "wireless", "--reset"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Wireless\tstored\nreset " + Address(1) + "\n");
    EXPECT_EQ(Stored(1, kAp + "1.6.0"), "AP-0001");
    EXPECT_EQ(Stored(1, kAp + "1.2.0"), Address(1)); // the IP page was not chosen
    // Restarting: the device does not answer (and its up-time starts again).
    const TRun get = Run({"get", Address(1), upTime});
    EXPECT_EQ(get.code, 1);
    EXPECT_EQ(get.err, QString::fromLatin1(TOidManager::kTimeoutText) + "\n");
    EXPECT_EQ(Stored(1, upTime), "0");
}

// Three refusals, each of which must leave the device unchanged: a file for another product type,
// a value the check rejects, and a value that does not parse as an address. Usage errors are
// checked last.
TEST_F(CliConfig, RefusalsChangeNothing) {
    ASSERT_EQ(Run({"config", "export", Address(0), Path("ap.cfg")}).code, 0);
    // An access point's file does not go into a Bridge.
    TRun run = Run({"config", "import", Address(2), Path("ap.cfg")});
    EXPECT_EQ(run.code, 1);
    // The product type in the file's header must fit the target. An access point's file sent to
    // the Bridge (device 2) stops before anything is written.
    EXPECT_EQ(run.err, "Invalid Config File !\n");
    // A value the device could not use: nothing is written, the other page neither.
    TProfileFile file;
    file.Load(Path("ap.cfg"));
    file.WriteString("IP", "IP Address", "0.0.0.0");
    file.WriteString("Wireless", "SSID", "not-written");
    file.Save(Path("bad.cfg"));
    run = Run({"config", "import", Address(1), Path("bad.cfg"), "--pages", "IP,Wireless"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.startsWith("Invalid Paramater: IP: IP Address:")) << run.err.toStdString();
    EXPECT_EQ(Stored(1, kAp + "4.1.1.17.0"), "vantorel");
    EXPECT_EQ(Stored(1, kAp + "1.2.0"), Address(1));
    // A value that is no address at all ends the import.
    file.WriteString("IP", "IP Address", "10.0.0");
    file.Save(Path("bad.cfg"));
    run = Run({"config", "import", Address(1), Path("bad.cfg"), "--pages", "IP,Wireless"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("[IP] IP Address")) << run.err.toStdString();
    EXPECT_EQ(Stored(1, kAp + "4.1.1.17.0"), "vantorel");
    // Bad arguments.
    EXPECT_EQ(Run({"config", "import", Address(1), Path("ap.cfg"), "--pages", "Nope"}).code, 2);
    EXPECT_EQ(Run({"config", "export", Address(1)}).code, 2);
    EXPECT_EQ(Run({"config", "diff", Path("ap.cfg"), Path("ap.cfg"), "--reset"}).code, 2);
    EXPECT_EQ(Run({"config", "rename", Address(1)}).code, 2);
    EXPECT_EQ(Run({"config", "import", Address(1), Path("missing.cfg")}).code, 1);
}

// A file holding only the IP page leaves nothing to write when IP is not named. The run then fails
// with exit 1 and must not reset the device even though --reset was given.
TEST_F(CliConfig, ResetOnlyWhenSomethingWasWrittenAndAFileWithoutThePagesSaysSo) {
    const QString upTime = QStringLiteral("1.3.6.1.2.1.1.3.0");
    // Only the IP page, which an import leaves out unless named: nothing to write.
    WriteFile(Path("ip.cfg"), "[IP]\r\nDHCP=0\r\nIP Address=10.0.0.9\r\n"
                              "[Header]\r\nDevice=LX310/320\r\n");
    // No --pages is given, so the "left out" note for IP comes first, then the message that no
    // chosen page is in the file.
    TRun run = Run({"config", "import", Address(1), Path("ip.cfg"), "--reset"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(run.err, "IP: left out (name it in --pages to import it)\n"
                       "The file holds none of the chosen pages.\n");
    EXPECT_EQ(Stored(1, kAp + "1.2.0"), Address(1));
    // Not restarted: it answers.
    EXPECT_EQ(Run({"get", Address(1), upTime}).code, 0);
    // Chosen pages the file lacks.
    run = Run({"config", "import", Address(1), Path("ip.cfg"), "--pages", "Wireless", "--reset"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "The file holds none of the chosen pages.\n");
    EXPECT_EQ(Run({"get", Address(1), upTime}).code, 0);
}

// Pages are written in the order given. When one is refused, stderr separates the pages already
// written, the one that failed with the agent's message, and those never tried. Stdout lists only
// the written ones.
TEST_F(CliConfig, AStoreThatFailsPartWaySaysWhatWasWrittenAndWhatNot) {
    ASSERT_EQ(Run({"config", "export", Address(0), Path("ap.cfg")}).code, 0);
    TProfileFile file;
    file.Load(Path("ap.cfg"));
    file.WriteString("Wireless", "SSID", "part-way");
    file.WriteString("WEP", "Method", "0");
    file.Save(Path("ap.cfg"));
    // The device reads its SSID but refuses to have it set.
    ASSERT_EQ(m_sim.Command("refuse " + Address(1) + " " + kAp + "4.1.1.17.0"), "ok");
    const TRun run = Run({"config", "import", Address(1), Path("ap.cfg"), "--pages",
                          "Filter,TFTP,Wireless,Encryption,Trap Server", "--reset"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Filter, TFTP written; Wireless failed: The value is not appropriate for "
                       "the variable being set.; Encryption, Trap Server not written\n");
    EXPECT_EQ(run.out, "Filter\tstored\nTFTP\tstored\n");
    // The refused variable keeps its old value, and no restart follows even though --reset was
    // given.
    EXPECT_EQ(Stored(1, kAp + "4.1.1.17.0"), "vantorel");
    // No restart after a failed store.
    EXPECT_EQ(Run({"get", Address(1), "1.3.6.1.2.1.1.3.0"}).code, 0);
}

// Files are compared by section and key, not by bytes. "[ip]" with "\n" endings matches "[IP]"
// with "\r\n" endings. A key missing on one side shows as "(none)".
TEST_F(CliConfig, DiffOfFiles) {
    WriteFile(Path("a.cfg"), "[IP]\r\nDHCP=0\r\n[Header]\r\nDevice=WEB\r\n");
    WriteFile(Path("b.cfg"), "[ip]\nDHCP=1\nIP Address=10.0.0.1\n[Header]\nDevice=WEB\n");
    TRun run = Run({"config", "diff", Path("a.cfg"), Path("b.cfg")});
    EXPECT_EQ(run.code, 1);
    // Only the differing keys are printed, as "Section/Key: old -> new". Here DHCP changes from 0
    // to 1 and IP Address is new in b.cfg.
    EXPECT_EQ(run.out, "IP/DHCP: 0 -> 1\nIP/IP Address: (none) -> 10.0.0.1\n");
    run = Run({"config", "diff", Path("a.cfg"), Path("a.cfg")});
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.out.isEmpty());
    // A missing file is a runtime error (exit 1, "no such file" on stderr), not a usage error.
    run = Run({"config", "diff", Path("a.cfg"), Path("none.cfg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("no such file"));
}

// Secret keys are named when they differ but their values are never printed. The WEP key is
// changed on the file side. The community behind "SNMP Access Ctrls/IP 0", which holds "public" in
// the export, is changed on the device side.
TEST_F(CliConfig, ADiffAgainstADeviceNamesChangedSecretsWithoutTheirValues) {
    ASSERT_EQ(Run({"config", "export", Address(0), Path("ap.cfg")}).code, 0);
    TProfileFile file;
    file.Load(Path("ap.cfg"));
    ASSERT_TRUE(file.ReadString("SNMP Access Ctrls", "IP 0", {}).contains("\tpublic\t"));
    file.WriteString("WEP", "Key 0", "5A");
    file.Save(Path("ap.cfg"));
    // This set changes what the device reports for "SNMP Access Ctrls/IP 0", as the "(secret
    // changed)" line expected below shows.
    ASSERT_EQ(m_sim.Command("set " + Address(0) + " " + kAp + "1.10.1.3.1 s hush-hush"), "ok");
    ASSERT_EQ(m_sim.Command("set " + Address(0) + " " + kAp + "1.6.0 s renamed"), "ok");
    const TRun run = Run({"config", "diff", Path("ap.cfg"), "host:" + Address(0)});
    EXPECT_EQ(run.code, 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("WEP/Key 0: (secret changed)\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("SNMP Access Ctrls/IP 0: (secret changed)\n"))
        << run.out.toStdString();
    // Ordinary values are still printed.
    EXPECT_TRUE(run.out.contains("Wireless/Name: AP-0001 -> renamed\n")) << run.out.toStdString();
    // None of the three secrets may appear anywhere in stdout: the old community, the new one, or
    // the file's WEP key.
    for (const char* secret : {"public", "hush-hush", "5A"})
        EXPECT_FALSE(run.out.contains(QLatin1String(secret))) << secret;
}

// Dropping one variable from the simulated device makes the whole Wireless page fail to read.
// Export still succeeds with exit 0, leaves that section out of the file, and notes the agent's
// error on stderr.
TEST_F(CliConfig, APageTheDeviceLacksIsLeftOutWithANote) {
    ASSERT_EQ(m_sim.Command("drop " + Address(0) + " " + kAp + "4.1.1.21.0"), "ok");
    const TRun run = Run({"config", "export", Address(0), Path("ap.cfg")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "Wireless: left out: The OID can not be found in the agents MIB.\n");
    TProfileFile file;
    file.Load(Path("ap.cfg"));
    // Section names in the file differ from the page names used by --pages and in messages. In
    // matching order, "SNMP Access Ctrls", "Mac Access Ctrls" and "WEP" sit where the import
    // reports "SNMP Access Control", "Mac Acces Control" and "Encryption".
    EXPECT_EQ(file.Sections(), QStringList({"IP", "Filter", "TFTP", "SNMP Access Ctrls",
                                            "Mac Access Ctrls", "WEP", "Trap Server", "Header"}));
}

TEST_F(CliConfig, AnExportOntoAFullDiskFailsAndLeavesTheOldFileWhole) {
    // Each SmallFileSystem mode gives a separate full-disk case. SCOPED_TRACE tags every failure
    // with disk.What() so the failing mode can be told apart.
    for (const auto mode : TestSupport::SmallFileSystem::Modes()) {
        TestSupport::SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString path = disk.FilePath("lobby.cfg");
        const QByteArray old = "[Header]\r\nDevice=LX310/320\r\n[IP]\r\nDHCP=1\r\n";
        WriteFile(path, old);
        // The disk is filled only after the old file is in place, so the export is the write that
        // finds no space.
        ASSERT_TRUE(disk.Fill());
        const TRun run = Run({"config", "export", Address(0), path});
        // The space is released before the checks so that reading the old file back is not
        // affected by the full disk.
        disk.Release();
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(run.err, "Unable to write to " + path + "\n");
        // The old content must survive byte for byte. A failed export must not leave the earlier
        // file truncated or half overwritten.
        EXPECT_EQ(FileBytes(path), old);
    }
}

// ---- fleet backup ----------------------------------------------------------------------

// Devices: 0, 1 access points, 2 a Bridge, 3 a WEB, 4 a router (no configuration pages),
// 5 an LX4810 access point.
class CliConfigBackup : public ::testing::Test {
protected:
    // The fleet has six devices, numbered as the class comment lists, so a backup covers a mix of
    // product types.
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start({"--fleet", "1:2,5:1,3:1,2:1,6:1"}))
            << m_sim.ErrorText().toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }
    QString Address(int i) const { return m_sim.Devices()[i].Address; }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    TRun Run(QStringList arguments) {
        arguments << "--port" << QString::number(m_sim.Port());
        // Backups walk several devices per run, so these calls pass 60000 as RunCli's second
        // argument, which CliConfig's Run leaves out.
        return RunCli(arguments, 60000);
    }
    // A host table of these devices (by index; -1 for an address no device answers at).
    QString HostTable(const QString& name, const QList<int>& devices) {
        QStringList lines;
        for (int i : devices) {
            TDeviceInfo host;
            host.Address = i >= 0 ? Address(i) : QStringLiteral("127.0.9.99");
            host.DeviceName = QStringLiteral("row %1").arg(i);
            host.SnmpTimeout = 1000;
            host.RefreshInterval = 5000;
            lines << FormatHostLine(host, u'\t');
        }
        WriteHostFile(Path(name), lines);
        return Path(name);
    }
    // The summary lines of a backup, without the totals.
    static QStringList DeviceLines(const TRun& run) {
        QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeLast();
        return lines;
    }

    TestSupport::DevsimProcess m_sim;
    QTemporaryDir m_dir;
};

// Runs six devices with three jobs. The summary lines still follow host-table order: lines[i] is
// checked against Address(i). One file is written for each exported device and none for the silent
// or skipped ones.
TEST_F(CliConfigBackup, AMixedFleetWithASilentDeviceIsBackedUpOneFilePerDevice) {
    ASSERT_EQ(m_sim.Command("silent " + Address(1)), "ok");
    const QString hosts = HostTable("site.hst", {0, 1, 2, 3, 4, 5});
    const TRun run = Run({"config", "backup", "--hosts", hosts, Path("monday"), "--jobs", "3"});
    // A device without a backup fails the run, also a silent one (a cron job must notice).
    EXPECT_EQ(run.code, 1) << run.out.toStdString() << run.err.toStdString();
    const QStringList lines = DeviceLines(run);
    ASSERT_EQ(lines.size(), 6) << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith("4 exported, 1 silent, 1 skipped, 0 failed\n"))
        << run.out.toStdString();
    EXPECT_EQ(lines[1], Address(1) + "\tsilent");
    EXPECT_EQ(lines[4], Address(4) + "\tskipped\tRouter has no configuration pages");
    // Backup names are "<address>_<device name>_" plus eight digits, "-", six digits and ".cfg".
    // The name part is compared with the simulator's device name.
    const QRegularExpression name(QStringLiteral("^(\\S+)_(.+)_\\d{8}-\\d{6}\\.cfg$"));
    for (int i : {0, 2, 3, 5}) {
        const QStringList fields = lines[i].split(u'\t');
        ASSERT_EQ(fields.size(), 3) << lines[i].toStdString();
        EXPECT_EQ(fields[0], Address(i));
        EXPECT_EQ(fields[1], "ok");
        const QFileInfo file(fields[2]);
        EXPECT_EQ(file.absolutePath(), QDir(Path("monday")).absolutePath());
        const QRegularExpressionMatch match = name.match(file.fileName());
        ASSERT_TRUE(match.hasMatch()) << file.fileName().toStdString();
        EXPECT_EQ(match.captured(1), Address(i));
        // The device's own name ("LX4810" devices too), made safe for a file name.
        EXPECT_EQ(match.captured(2), m_sim.Devices()[i].Name);
        // Backups are created readable and writable by the owner only: the mode masked to 0777
        // must be 0600.
        struct stat info {};
        ASSERT_EQ(::stat(fields[2].toLocal8Bit().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // Exactly what the device's pages hold: every page, no difference.
        TProfileFile backup;
        backup.Load(fields[2]);
        EXPECT_EQ(backup.ReadString("Header", "Device", {}),
                  ProductTypeName(m_sim.Devices()[i].ProductType));
        EXPECT_TRUE(backup.SectionExists("Filter"));
        EXPECT_TRUE(backup.SectionExists("SNMP Access Ctrls"));
        // An exit code of 0 from diff against the live device shows that the backup holds every
        // page the device has, with no difference.
        const TRun diff = Run({"config", "diff", fields[2], "host:" + Address(i)});
        EXPECT_EQ(diff.code, 0) << diff.out.toStdString() << diff.err.toStdString();
    }
    // Exactly four files exist: devices 0, 2, 3 and 5. The silent device and the router left
    // nothing behind.
    EXPECT_EQ(QDir(Path("monday")).entryList(QDir::Files).size(), 4);
}

TEST_F(CliConfigBackup, ADiscoveryGivesTheDevicesAndOneThatStopsAnsweringFails) {
    const QString trapPort = QString::number(TestSupport::FreeUdpPort());
    // The fleet's first addresses (127.0.1.1 .. 127.0.1.6).
    TRun run = Run({"config", "backup", "--target", Address(0).section('.', 0, 2) + ".0/29",
                    "--trap-port", trapPort, "--wait", "1000", Path("found")});
    EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    QStringList lines = DeviceLines(run);
    ASSERT_EQ(lines.size(), 6) << run.out.toStdString();
    // Every found device is listed in address order. Device 4 is the skipped router, and the run
    // still exits 0 because nothing failed or stayed silent.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lines[i].startsWith(Address(i) + (i == 4 ? "\tskipped" : "\tok")))
            << lines[i].toStdString();

    // An agent that answers its identification and then nothing: the backup fails.
    TestSupport::FakeAgent agent([](const TSnmpMessage& request) {
        TestSupport::FakeReply reply;
        reply.Message = TestSupport::FakeAgent::ResponseTo(request);
        for (TSnmpVariable& v : reply.Message.Variables) {
            if (v.Oid == "1.3.6.1.2.1.1.2.0")
                v = TSnmpVariable::Text(v.Oid, snmpObjectId, "1.3.6.1.4.1.6923.5");
            else if (v.Oid == "1.3.6.1.2.1.17.1.1.0")
                v = TSnmpVariable::Bytes(v.Oid, QByteArray::fromHex("02AB00000001"));
            else if (v.Oid == "1.3.6.1.4.1.6923.5.1.6.0")
                v = TSnmpVariable::Bytes(v.Oid, "half-way");
            else if (v.Oid == "1.3.6.1.2.1.1.3.0")
                v = TSnmpVariable::Text(v.Oid, snmpTimeTicks, "100");
            else if (v.Oid == "1.3.6.1.4.1.6923.5.1.17.0")
                v = TSnmpVariable::Text(v.Oid, snmpInteger, "0");
            else
                return std::vector<TestSupport::FakeReply>{};
        }
        return std::vector<TestSupport::FakeReply>{reply};
    });
    const QString hosts = Path("fake.hst");
    TDeviceInfo host;
    host.Address = agent.Address();
    WriteHostFile(hosts, {FormatHostLine(host, u'\t')});
    // Uses RunCli directly because the fake agent has its own port, not the simulator's.
    run = RunCli({"config", "backup", "--hosts", hosts, Path("fake"), "--port",
                  QString::number(agent.Port())});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(
        run.out.startsWith(agent.Address() + "\terror\tTime Out! No Response from Agent..."))
        << run.out.toStdString();
    // A timeout after identification counts as failed, not silent. No file is written for it.
    EXPECT_TRUE(run.out.endsWith("0 exported, 0 silent, 0 skipped, 1 failed\n"));
    EXPECT_TRUE(QDir(Path("fake")).entryList(QDir::Files).isEmpty());
}

TEST_F(CliConfigBackup, ADeviceThatAnsweredOnceAndThenTimedOutIsAnErrorNotSilent) {
    // It names its product type and then answers nothing more.
    TestSupport::FakeAgent agent([](const TSnmpMessage& request) {
        if (request.Variables.size() != 1 || request.Variables[0].Oid != "1.3.6.1.2.1.1.2.0")
            return std::vector<TestSupport::FakeReply>{};
        TestSupport::FakeReply reply;
        reply.Message = TestSupport::FakeAgent::ResponseTo(request);
        reply.Message.Variables[0] =
            TSnmpVariable::Text("1.3.6.1.2.1.1.2.0", snmpObjectId, "1.3.6.1.4.1.6923.1");
        return std::vector<TestSupport::FakeReply>{reply};
    });
    const QString hosts = Path("once.hst");
    TDeviceInfo host;
    host.Address = agent.Address();
    WriteHostFile(hosts, {FormatHostLine(host, u'\t')});
    const TRun run = RunCli({"config", "backup", "--hosts", hosts, Path("once"), "--port",
                             QString::number(agent.Port())});
    EXPECT_EQ(run.code, 1);
    // The device answered once, so the later timeout is reported as "error" and counted as failed.
    EXPECT_EQ(run.out, agent.Address() + "\terror\tTime Out! No Response from Agent...\n"
                                         "0 exported, 0 silent, 0 skipped, 1 failed\n");
    // A silent device alone fails the run too.
    TestSupport::FakeAgent silent(TestSupport::FakeAgent::Silent());
    TDeviceInfo quiet;
    quiet.Address = silent.Address();
    WriteHostFile(hosts, {FormatHostLine(quiet, u'\t')});
    const TRun none = RunCli({"config", "backup", "--hosts", hosts, Path("none"), "--port",
                              QString::number(silent.Port())});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, silent.Address() + "\tsilent\n0 exported, 1 silent, 0 skipped, 0 failed\n");
}

// Runs once per full-disk mode. The target folder is made before the disk is filled, so the
// failure comes from writing the backup file itself.
TEST_F(CliConfigBackup, ABackupOntoAFullDiskFails) {
    const QString hosts = HostTable("full.hst", {0});
    for (const auto mode : TestSupport::SmallFileSystem::Modes()) {
        TestSupport::SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        ASSERT_TRUE(QDir().mkpath(disk.FilePath("monday")));
        ASSERT_TRUE(disk.Fill());
        const TRun run = Run({"config", "backup", "--hosts", hosts, disk.FilePath("monday")});
        disk.Release();
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.out.startsWith(Address(0) + "\terror\tUnable to write to "))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.endsWith("0 exported, 0 silent, 0 skipped, 1 failed\n"));
        // A failed write must leave no partial backup file in the folder.
        EXPECT_TRUE(QDir(disk.FilePath("monday")).entryList(QDir::Files).isEmpty());
    }
}

// Two backup folders are compared device by device. Unchanged devices are not listed. Changed ones
// show their name from B and the changed keys, without values. Devices present in one folder only
// are marked as such.
TEST_F(CliConfigBackup, TwoBackupFoldersShowTheDevicesThatChangedAndTheirKeys) {
    ASSERT_EQ(Run({"config", "backup", "--hosts", HostTable("a.hst", {0, 1, 2}), Path("a")}).code,
              0);
    // Device 1 renamed and its filter changed; device 2 only in A, device 3 only in B.
    ASSERT_EQ(m_sim.Command("set " + Address(1) + " 1.3.6.1.4.1.6923.1.1.6.0 s lobby"), "ok");
    ASSERT_EQ(m_sim.Command("set " + Address(1) + " 1.3.6.1.4.1.6923.1.3.4.0 i 1"), "ok");
    ASSERT_EQ(Run({"config", "backup", "--hosts", HostTable("b.hst", {0, 1, 3}), Path("b")}).code,
              0);
    // An older backup of device 0 in B that differs is not the one compared.
    const QStringList inB = QDir(Path("b")).entryList(QDir::Files, QDir::Name);
    const QString device0 =
        inB.filter(QRegularExpression("^" + QRegularExpression::escape(Address(0)) + "_")).value(0);
    ASSERT_FALSE(device0.isEmpty());
    QString older = device0;
    // The timestamp part is swapped for an earlier one, giving an extra device-0 backup with a
    // different Header. Since device 0 is absent from the output, this file is not the one
    // compared.
    older.replace(QRegularExpression("_\\d{8}-\\d{6}\\.cfg$"), "_20000101-000000.cfg");
    WriteFile(Path("b/" + older), "[Header]\r\nDevice=LX310/320\r\n");
    // A .cfg file that does not follow the backup name pattern is reported on stderr and otherwise
    // ignored.
    WriteFile(Path("b/notes.cfg"), "not a backup\r\n");

    const TRun run = Run({"config", "diff", Path("a"), Path("b")});
    EXPECT_EQ(run.code, 1) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    // Device 1 is shown with its name from B, "lobby". Both changes made through the simulator
    // appear as Section/Key pairs.
    EXPECT_EQ(lines[0], Address(1) + " (lobby): Filter/Apple Talk, Wireless/Name");
    EXPECT_EQ(lines[1], Address(2) + " (" + m_sim.Devices()[2].Name + "): only in A");
    EXPECT_EQ(lines[2], Address(3) + " (" + m_sim.Devices()[3].Name + "): only in B");
    EXPECT_FALSE(run.out.contains("lobby\t")); // keys, never values
    EXPECT_TRUE(run.err.contains("notes.cfg: not a backup file name")) << run.err.toStdString();

    const TRun same = Run({"config", "diff", Path("a"), Path("a")});
    EXPECT_EQ(same.code, 0);
    EXPECT_TRUE(same.out.isEmpty());
    // Comparing a folder with a host file is a usage error, exit 2.
    EXPECT_EQ(Run({"config", "diff", Path("a"), Path("a.hst")}).code, 2);
}

// Exit 2 is returned for: no hosts or target; both --hosts and --target; zero jobs; no output
// folder; and --hosts on export. A host file that does not exist is a runtime error, exit 1 with a
// message.
TEST_F(CliConfigBackup, BadArgumentsAreUsageErrors) {
    const QString hosts = HostTable("x.hst", {0});
    EXPECT_EQ(Run({"config", "backup", Path("x")}).code, 2);
    EXPECT_EQ(Run({"config", "backup", "--hosts", hosts, "--target", Address(0), Path("x")}).code,
              2);
    EXPECT_EQ(Run({"config", "backup", "--hosts", hosts, Path("x"), "--jobs", "0"}).code, 2);
    EXPECT_EQ(Run({"config", "backup", "--hosts", hosts}).code, 2);
    EXPECT_EQ(Run({"config", "export", Address(0), Path("x.cfg"), "--hosts", hosts}).code, 2);
    const TRun missing = Run({"config", "backup", "--hosts", Path("none.hst"), Path("x")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_FALSE(missing.err.isEmpty());
}

// snmpd as a Bridge: identification, the Wireless and Encryption variables. It cannot serve
// IpAddress values, so the IP page is left out.
class CliConfigSnmpd : public ::testing::Test {
protected:
    // One snmpd process serves every test in the suite. A start failure cannot be asserted here,
    // so it is kept in s_error, and each test's SetUp fails with that text.
    static void SetUpTestSuite() {
        s_agent = std::make_unique<TestSupport::SnmpdProcess>();
        TestSupport::SnmpdProcess& a = *s_agent;
        const QString b = QStringLiteral("1.3.6.1.4.1.6923.5.");
        a.SetSysObjectId("1.3.6.1.4.1.6923.5");
        a.AddOverride("1.3.6.1.2.1.17.1.1.0", "octet_str", "0x02AB00000005");
        // The simulated Bridge device's Wireless/Name, which the export below reads back as
        // "snmpd-bridge".
        a.AddOverride(b + "1.6.0", "octet_str", "\"snmpd-bridge\"", true);
        a.AddOverride(b + "1.17.0", "integer", "0");
        a.AddOverride(b + "4.1.1.16.0", "integer", "2047");
        a.AddOverride(b + "4.1.1.17.0", "octet_str", "\"backbone\"", true);
        a.AddOverride(b + "4.1.2.2.0", "integer", "2", true);
        a.AddOverride(b + "4.1.1.21.0", "integer", "8", true);
        a.AddOverride(b + "4.1.5.20.0", "octet_str", "0x0F000000");
        a.AddOverride(b + "4.1.11.20.0", "octet_str", "0x0000300000000000");
        a.AddOverride(b + "4.1.1.20.0", "integer", "9", true);
        a.AddOverride(b + "4.1.3.1.0", "integer", "1", true);
        a.AddOverride(b + "4.1.3.2.0", "integer", "0", true);
        for (int key = 1; key <= 4; ++key)
            a.AddOverride(b + QStringLiteral("4.1.12.1.2.%1").arg(key), "octet_str", "0x0000000000",
                          true);
        // Filter, Bridge mode and Advanced.
        for (const char* filter : {"3.1.0", "3.2.0", "3.3.0", "3.4.0", "3.5.0", "3.12.0"})
            a.AddOverride(b + filter, "integer", QString(filter) == "3.2.0" ? "1" : "2", true);
        a.AddOverride(b + "8.1", "integer", "1", true);
        a.AddOverride(b + "8.2", "octet_str", "0x0A5000000001", true);
        a.AddOverride(b + "8.3", "integer", "1", true);
        a.AddOverride(b + "8.4", "integer", "0", true);
        // The value is "0x", then 12 hex digits, then 60 zeros: 72 hex digits, or 36 bytes.
        a.AddOverride(b + "8.5", "octet_str", "0x" + QString("0A5000000001") + QString(60, '0'),
                      true);
        a.AddOverride(b + "4.1.5.3.0", "integer", "3000", true);
        a.AddOverride(b + "4.1.5.12.0", "integer", "1024", true);
        if (!a.Start())
            s_error = a.ErrorText();
    }
    static void TearDownTestSuite() { s_agent.reset(); }
    void SetUp() override {
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }
    TRun Run(QStringList arguments) {
        // Besides the port, snmpd needs the write community it was set up with. Without it, the
        // import and apply sets would not be accepted.
        arguments << "--port" << QString::number(s_agent->Port()) << "--write-community"
                  << QString::fromLatin1(s_agent->WriteCommunity());
        return RunCli(arguments);
    }

    static std::unique_ptr<TestSupport::SnmpdProcess> s_agent;
    static QString s_error;
    QTemporaryDir m_dir;
};

std::unique_ptr<TestSupport::SnmpdProcess> CliConfigSnmpd::s_agent;
QString CliConfigSnmpd::s_error;

TEST_F(CliConfigSnmpd, ExportsThePagesItServesAndImportsEncryption) {
    const QString path = m_dir.filePath("bridge.cfg");
    // The IP page cannot be read from snmpd, so export notes it on stderr and still succeeds.
    const TRun exported = Run({"config", "export", "127.0.0.1", path});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.err.startsWith("IP: left out:")) << exported.err.toStdString();
    TProfileFile file;
    file.Load(path);
    // No IpAddress values: no IP page, and the access and trap tables have no rows to keep.
    EXPECT_EQ(file.Sections(),
              QStringList({"Filter", "Wireless", "Bridge", "WEP", "Advanced", "Header"}));
    EXPECT_EQ(file.ReadString("Header", "Device", {}), "Bridge");
    EXPECT_EQ(file.ReadString("Wireless", "Name", {}), "snmpd-bridge");
    EXPECT_EQ(file.ReadString("Wireless", "SSID", {}), "backbone");
    EXPECT_EQ(file.ReadString("Wireless", "Authentication", {}), "1");
    EXPECT_EQ(file.ReadString("Wireless", "Tx Rate", {}), "4");
    EXPECT_EQ(file.ReadString("Wireless", "Basic Rate", {}), "1");
    EXPECT_EQ(file.ReadString("Wireless", "Channel", {}), "8");
    EXPECT_EQ(file.ReadString("WEP", "Method", {}), "0");

    file.WriteInteger("WEP", "Method", 1);
    file.WriteInteger("WEP", "Default", 2);
    // Keys 10 to 14 become "CA" to "CE": for example box 10 gives 0xC0 + 10 = 0xCA, printed in
    // base 16 and upper-cased. Together they read back as "cacbcccdce" in key row 3.
    for (int box = 10; box < 15; ++box)
        file.WriteString("WEP", QStringLiteral("Key %1").arg(box),
                         QStringLiteral("%1").arg(0xC0 + box, 2, 16).toUpper());
    file.Save(path);
    const TRun imported = Run({"config", "import", "127.0.0.1", path, "--pages", "Encryption"});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "Encryption\tstored\n");

    const QString b = QStringLiteral("1.3.6.1.4.1.6923.5.");
    // Reads back the two Encryption variables and two key rows. Both variables now read 2, where
    // snmpd started at 1 and 0. Key row 3 holds the new bytes, and key row 1 keeps its zeros.
    const TRun get = Run({"get", "127.0.0.1", b + "4.1.3.1.0", b + "4.1.3.2.0",
                          b + "4.1.12.1.2.3:163", b + "4.1.12.1.2.1:163"});
    ASSERT_EQ(get.code, 0) << get.err.toStdString();
    const QStringList lines = get.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith("\t2"));
    EXPECT_TRUE(lines[1].endsWith("\t2"));
    EXPECT_TRUE(lines[2].endsWith("\tcacbcccdce")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith("\t0000000000")) << lines[3].toStdString();
}

// config apply onto Net-SNMP's agent: its own file matches, one key changed is the preview's
// one line, and the apply writes that page only (the file is put back after).
TEST_F(CliConfigSnmpd, ConfigApplyPreviewsAndWritesTheOneChangedPage) {
    const QString own = m_dir.filePath("own.cfg");
    ASSERT_EQ(Run({"config", "export", "127.0.0.1", own}).code, 0);
    // A file exported from the same agent must preview as "matching" with exit 0.
    const TRun same = Run({"config", "apply", own, "127.0.0.1", "--dry-run"});
    EXPECT_EQ(same.code, 0) << same.out.toStdString() << same.err.toStdString();
    EXPECT_TRUE(same.out.startsWith("127.0.0.1 (snmpd-bridge)\tmatching\n"))
        << same.out.toStdString();

    TProfileFile file;
    file.Load(own);
    file.WriteBool("Filter", "IPX", false);
    const QString changed = m_dir.filePath("changed.cfg");
    file.Save(changed);
    // The preview names the one differing page and indents the key-level difference beneath it,
    // without writing anything.
    const TRun dry = Run({"config", "apply", changed, "127.0.0.1", "--dry-run"});
    EXPECT_EQ(dry.code, 0);
    EXPECT_TRUE(dry.out.startsWith("127.0.0.1 (snmpd-bridge)\tdiffers\tFilter\n"
                                   "  Filter/IPX: 1 -> 0\n"))
        << dry.out.toStdString();
    const TRun applied = Run({"config", "apply", changed, "127.0.0.1"});
    EXPECT_EQ(applied.code, 0) << applied.err.toStdString();
    EXPECT_TRUE(applied.out.startsWith("127.0.0.1 (snmpd-bridge)\twritten\tFilter\n"))
        << applied.out.toStdString();
    // After the apply, the device matches the changed file.
    EXPECT_TRUE(Run({"config", "apply", changed, "127.0.0.1", "--dry-run"})
                    .out.startsWith("127.0.0.1 (snmpd-bridge)\tmatching\n"));
    // Applying the original export again restores the shared agent. Otherwise later tests in this
    // suite would see IPX switched off.
    EXPECT_EQ(Run({"config", "apply", own, "127.0.0.1"}).code, 0);
}

TEST_F(CliConfigSnmpd, FilterBridgeModeAndAdvancedGoBothWays) {
    const QString path = m_dir.filePath("bridge.cfg");
    ASSERT_EQ(Run({"config", "export", "127.0.0.1", path}).code, 0);
    TProfileFile file;
    file.Load(path);
    EXPECT_EQ(file.ReadString("Filter", "IP", {}), "0");
    EXPECT_EQ(file.ReadString("Filter", "IPX", {}), "1");
    EXPECT_EQ(file.ReadString("Bridge", "Bridge Mode", {}), "1");
    EXPECT_EQ(file.ReadString("Bridge", "Peer Bridge MAC Address", {}), "0a:50:00:00:00:01");
    EXPECT_EQ(file.ReadString("Bridge", "Address 2", {}), "00:00:00:00:00:00");
    // The file holds 2347 although snmpd was set to 3000, and the get below reads 2347 for that
    // variable after the import.
    EXPECT_EQ(file.ReadString("Advanced", "RTS Threshold", {}), "2347"); // 3000 on the device
    EXPECT_EQ(file.ReadString("Advanced", "Fragment Threshold", {}), "1024");

    file.WriteBool("Filter", "IP", true);
    file.WriteBool("Filter", "IPX", false);
    file.WriteString("Bridge", "Peer Bridge MAC Address", "0a:50:00:00:00:99");
    file.WriteInteger("Advanced", "Fragment Threshold", 100);
    file.WriteBool("Advanced", "Never Expired", true);
    file.Save(path);
    const TRun imported =
        Run({"config", "import", "127.0.0.1", path, "--pages", "Filter,Bridge Mode,Advanced"});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "Filter\tstored\nBridge Mode\tstored\nAdvanced\tstored\n");

    const QString b = QStringLiteral("1.3.6.1.4.1.6923.5.");
    // The order of this get's arguments fixes the order of the values list. Each value is taken
    // from the fourth tab-separated field of the get output onward.
    const TRun get = Run({"get", "127.0.0.1", b + "3.1.0", b + "3.2.0", b + "8.1", b + "8.2:160",
                          b + "8.3", b + "4.1.5.3.0", b + "4.1.5.12.0", b + "8.4"});
    ASSERT_EQ(get.code, 0) << get.err.toStdString();
    QStringList values;
    for (const QString& line : get.out.split('\n', Qt::SkipEmptyParts))
        values << line.section(u'\t', 3);
    // Filter IP set to true reads back as "1" and IPX set to false as "2", matching the export's
    // mapping. The Fragment Threshold of 100 in the file reads back as 256.
    EXPECT_EQ(values, QStringList({"1", "2", "0", "0a:50:00:00:00:99", "1", "2347", "256", "1"}));
}

// snmpd as an access point with MAC access control: the list, its count and option, the
// TFTP variables and the filters.
class CliConfigSnmpdAp : public ::testing::Test {
protected:
    // A second shared snmpd poses as an access point whose MAC access list has three rows. Rows 1
    // to 3 get addresses ending in 01 to 03, names "desk 1" to "desk 3", and the flag "1" on row 2
    // only.
    static void SetUpTestSuite() {
        s_agent = std::make_unique<TestSupport::SnmpdProcess>();
        TestSupport::SnmpdProcess& a = *s_agent;
        a.SetSysObjectId("1.3.6.1.4.1.6923.1");
        a.AddOverride("1.3.6.1.2.1.17.1.1.0", "octet_str", "0x02AB00000001");
        a.AddOverride(kAp + "1.6.0", "octet_str", "\"snmpd-ap\"", true);
        a.AddOverride(kAp + "1.17.0", "integer", QString::number(0x10 << 16)); // MAC access
        a.AddOverride(kAp + "1.12.0", "integer", "1", true);
        a.AddOverride(kAp + "1.14.0", "integer", "3", true);
        for (int row = 1; row <= 3; ++row) {
            a.AddOverride(kAp + QStringLiteral("1.15.1.2.%1").arg(row), "octet_str",
                          QStringLiteral("0x0A100000000%1").arg(row), true);
            a.AddOverride(kAp + QStringLiteral("1.15.1.3.%1").arg(row), "integer",
                          row == 2 ? "1" : "0", true);
            a.AddOverride(kAp + QStringLiteral("1.15.1.4.%1").arg(row), "octet_str",
                          QStringLiteral("\"desk %1\"").arg(row), true);
        }
        a.AddOverride(kAp + "1.18.0", "integer", "1", true);
        a.AddOverride(kAp + "1.19.0", "integer", "10", true);
        for (const char* filter : {"3.1.0", "3.2.0", "3.3.0", "3.4.0", "3.5.0", "3.12.0"})
            a.AddOverride(kAp + filter, "integer", "2", true);
        if (!a.Start())
            s_error = a.ErrorText();
    }
    static void TearDownTestSuite() { s_agent.reset(); }
    void SetUp() override {
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }
    TRun Run(QStringList arguments) {
        arguments << "--port" << QString::number(s_agent->Port()) << "--write-community"
                  << QString::fromLatin1(s_agent->WriteCommunity());
        return RunCli(arguments);
    }

    static std::unique_ptr<TestSupport::SnmpdProcess> s_agent;
    static QString s_error;
    QTemporaryDir m_dir;
};

std::unique_ptr<TestSupport::SnmpdProcess> CliConfigSnmpdAp::s_agent;
QString CliConfigSnmpdAp::s_error;

// The device's MAC list row numbers start at 1, while the file's "Mac" keys start at 0. Row 2,
// flagged "1", is exported as "Mac 1" with "Disable".
TEST_F(CliConfigSnmpdAp, TheMacListTftpAndFilterGoBothWays) {
    const QString path = m_dir.filePath("ap.cfg");
    const TRun exported = Run({"config", "export", "127.0.0.1", path});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    TProfileFile file;
    file.Load(path);
    // Only the pages this agent serves appear, with Header last.
    EXPECT_EQ(file.Sections(), QStringList({"Filter", "TFTP", "Mac Access Ctrls", "Header"}));
    EXPECT_EQ(file.Keys("Mac Access Ctrls"),
              QStringList({"Access Option", "Count", "Mac 0", "Mac 1", "Mac 2"}));
    EXPECT_EQ(file.ReadString("Mac Access Ctrls", "Mac 1", {}),
              "Disable\t0a:10:00:00:00:02\tdesk 2");
    EXPECT_EQ(file.ReadString("TFTP", "Time Out", {}), "10");

    file.WriteInteger("Mac Access Ctrls", "Access Option", 2);
    // The address is written in upper case and reads back in lower case, as "0a:10:00:00:00:77".
    file.WriteString("Mac Access Ctrls", "Mac 0", "Disable\t0A:10:00:00:00:77\tlab");
    file.WriteString("TFTP", "Time Out", "999");
    file.WriteBool("Filter", "NetBEUI", true);
    file.Save(path);
    const TRun imported =
        Run({"config", "import", "127.0.0.1", path, "--pages", "Filter,TFTP,Mac Acces Control"});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "Filter\tstored\nTFTP\tstored\nMac Acces Control\tstored\n");
    // The expected values follow the written file. Access Option reads 2 and the row count stays
    // 3. Row 1 carries the new address, flag 1 for "Disable" and name "lab". The written Time Out
    // of 999 reads back as 255, and NetBEUI set true reads back as 1.
    const TRun get =
        Run({"get", "127.0.0.1", kAp + "1.12.0", kAp + "1.14.0", kAp + "1.15.1.2.1:160",
             kAp + "1.15.1.3.1", kAp + "1.15.1.4.1", kAp + "1.19.0", kAp + "3.3.0"});
    ASSERT_EQ(get.code, 0) << get.err.toStdString();
    QStringList values;
    for (const QString& line : get.out.split('\n', Qt::SkipEmptyParts))
        values << line.section(u'\t', 3);
    EXPECT_EQ(values, QStringList({"2", "3", "0a:10:00:00:00:77", "1", "lab", "255", "1"}));
}

} // namespace
