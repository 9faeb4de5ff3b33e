// vantorel-cli config export|import|diff as operators run it: against the device simulator,
// and against Net-SNMP's snmpd set up as a Bridge for the pages it can serve.

#include "core/config/cfg_dialog_model.h"
#include "core/config/config_host.h"
#include "core/config/profile_file.h"
#include "core/snmp/oid_manager.h"
#include "support/cli_process.h"
#include "support/devsim_process.h"
#include "support/snmpd_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TestSupport::RunCli;
using TRun = TestSupport::TCliRun;

const QString kAp = QStringLiteral("1.3.6.1.4.1.6923.1.");

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Devices: 0 and 1 access points, 2 a Bridge.
class CliConfig : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start({"--fleet", "1:2,5:1"})) << m_sim.ErrorText().toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }
    QString Address(int i) const { return m_sim.Devices()[i].Address; }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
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

TEST_F(CliConfig, TheExportOfOneDeviceImportsCleanlyIntoAnother) {
    const TRun exported = Run({"config", "export", Address(0), Path("ap.cfg")});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.err.isEmpty()) << exported.err.toStdString();

    // Exactly what the dialog's export writes.
    TOidManager::InitPseudoTypes();
    TOidManager manager;
    manager.AgentPort = m_sim.Port();
    manager.Open();
    const TDeviceInfo host = IdentifyHost(manager, Address(0));
    TCfgDialogModel dialog(*CfgDialogFor(host.ProductType), host, &manager);
    dialog.WriteConfigFile(Path("dialog.cfg"), dialog.PlainLoader());
    EXPECT_EQ(FileBytes(Path("ap.cfg")), FileBytes(Path("dialog.cfg")));

    const TRun before = Run({"config", "diff", "host:" + Address(0), "host:" + Address(1)});
    EXPECT_EQ(before.code, 1);
    EXPECT_TRUE(before.out.contains("Wireless/Name: AP-0001 -> AP-0002\n"))
        << before.out.toStdString();

    const TRun imported = Run({"config", "import", Address(1), Path("ap.cfg")});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "IP\tstored\nWireless\tstored\nEncryption\tstored\n");
    EXPECT_EQ(Stored(1, kAp + "1.6.0"), "AP-0001");

    const TRun after = Run({"config", "diff", "host:" + Address(0), "host:" + Address(1)});
    EXPECT_EQ(after.code, 0) << after.out.toStdString() << after.err.toStdString();
    EXPECT_TRUE(after.out.isEmpty());
}

TEST_F(CliConfig, ImportOfChosenPagesAndReset) {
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

TEST_F(CliConfig, RefusalsChangeNothing) {
    ASSERT_EQ(Run({"config", "export", Address(0), Path("ap.cfg")}).code, 0);
    // An access point's file does not go into a Bridge.
    TRun run = Run({"config", "import", Address(2), Path("ap.cfg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Invalid Config File !\n");
    // A value the device could not use: nothing is written, the other page neither.
    TProfileFile file;
    file.Load(Path("ap.cfg"));
    file.WriteString("IP", "IP Address", "0.0.0.0");
    file.WriteString("Wireless", "SSID", "not-written");
    file.Save(Path("bad.cfg"));
    run = Run({"config", "import", Address(1), Path("bad.cfg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.startsWith("Invalid Paramater: IP: IP Address:")) << run.err.toStdString();
    EXPECT_EQ(Stored(1, kAp + "4.1.1.17.0"), "vantorel");
    EXPECT_EQ(Stored(1, kAp + "1.2.0"), Address(1));
    // A value that is no address at all ends the import.
    file.WriteString("IP", "IP Address", "10.0.0");
    file.Save(Path("bad.cfg"));
    run = Run({"config", "import", Address(1), Path("bad.cfg")});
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

TEST_F(CliConfig, DiffOfFiles) {
    WriteFile(Path("a.cfg"), "[IP]\r\nDHCP=0\r\n[Header]\r\nDevice=WEB\r\n");
    WriteFile(Path("b.cfg"), "[ip]\nDHCP=1\nIP Address=10.0.0.1\n[Header]\nDevice=WEB\n");
    TRun run = Run({"config", "diff", Path("a.cfg"), Path("b.cfg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "IP/DHCP: 0 -> 1\nIP/IP Address: (none) -> 10.0.0.1\n");
    run = Run({"config", "diff", Path("a.cfg"), Path("a.cfg")});
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.out.isEmpty());
    run = Run({"config", "diff", Path("a.cfg"), Path("none.cfg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("no such file"));
}

TEST_F(CliConfig, APageTheDeviceLacksIsLeftOutWithANote) {
    ASSERT_EQ(m_sim.Command("drop " + Address(0) + " " + kAp + "4.1.1.21.0"), "ok");
    const TRun run = Run({"config", "export", Address(0), Path("ap.cfg")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "Wireless: left out: The OID can not be found in the agents MIB.\n");
    TProfileFile file;
    file.Load(Path("ap.cfg"));
    EXPECT_EQ(file.Sections(), QStringList({"IP", "WEP", "Header"}));
}

// snmpd as a Bridge: identification, the Wireless and Encryption variables. It cannot serve
// IpAddress values, so the IP page is left out.
class CliConfigSnmpd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_agent = std::make_unique<TestSupport::SnmpdProcess>();
        TestSupport::SnmpdProcess& a = *s_agent;
        const QString b = QStringLiteral("1.3.6.1.4.1.6923.5.");
        a.SetSysObjectId("1.3.6.1.4.1.6923.5");
        a.AddOverride("1.3.6.1.2.1.17.1.1.0", "octet_str", "0x02AB00000005");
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

std::unique_ptr<TestSupport::SnmpdProcess> CliConfigSnmpd::s_agent;
QString CliConfigSnmpd::s_error;

TEST_F(CliConfigSnmpd, ExportsThePagesItServesAndImportsEncryption) {
    const QString path = m_dir.filePath("bridge.cfg");
    const TRun exported = Run({"config", "export", "127.0.0.1", path});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.err.startsWith("IP: left out:")) << exported.err.toStdString();
    TProfileFile file;
    file.Load(path);
    EXPECT_EQ(file.Sections(), QStringList({"Wireless", "WEP", "Header"}));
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
    for (int box = 10; box < 15; ++box)
        file.WriteString("WEP", QStringLiteral("Key %1").arg(box),
                         QStringLiteral("%1").arg(0xC0 + box, 2, 16).toUpper());
    file.Save(path);
    const TRun imported = Run({"config", "import", "127.0.0.1", path, "--pages", "Encryption"});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "Encryption\tstored\n");

    const QString b = QStringLiteral("1.3.6.1.4.1.6923.5.");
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

} // namespace
