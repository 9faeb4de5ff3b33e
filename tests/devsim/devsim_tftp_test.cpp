// The simulated devices' TFTP servers as a client meets them: write requests only, for the
// announced name only, a new port per transfer, blksize up to a limit or not at all, and the
// device's own image check.

#include "core/firmware/firmware_image.h"
#include "core/firmware/id_trivial_ftp.h"
#include "core/firmware/tftp_packet.h"
#include "core/net/udp_socket.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "support/devsim_process.h"

#include <gtest/gtest.h>

using TestSupport::DevsimProcess;

namespace {

// The "Upgrade File" variable under the type-1 subtree. As the tests below show, a device accepts
// a TFTP write only for the name announced here.
const QString kUpgradeFileOid = QStringLiteral("1.3.6.1.4.1.6923.1.1.5.0");

// What the station does before a transfer: a SetRequest of "Upgrade File".
void SetUpgradeFile(const DevsimProcess& sim, const QString& host, const QByteArray& name) {
    // The stored SNMP options get the simulator's agent port before the manager is created and
    // opened, and the changed options stay stored afterwards.
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = sim.Port();
    SetSnmpOptions(options);
    TOidManager manager;
    manager.Open();
    TMib mib{QStringLiteral("Upgrade File"), kUpgradeFileOid, mibOctetString,
             QString::fromLatin1(name)};
    manager.SetMibs(host, TMibArray{mib});
}

class DevsimTftp : public ::testing::Test {
protected:
    void SetUp() override {
        // --tftp-port 0 leaves the choice of port to the simulator, read back with TftpPort().
        // --tftp-blksize 1024 is the largest block size the devices grant.
        ASSERT_TRUE(m_sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:2"),
                                 QStringLiteral("--tftp-port"), QStringLiteral("0"),
                                 QStringLiteral("--tftp-blksize"), QStringLiteral("1024"),
                                 QStringLiteral("--reset-silence"), QStringLiteral("5000")}))
            << m_sim.ErrorText().toStdString();
        m_host = m_sim.Devices()[0].Address;
        // m_address is the numeric form of the first device's address. It is used as the
        // destination and to check where replies come from.
        ASSERT_TRUE(TUdpSocket::ParseAddress(m_host, m_address));
    }

    // One request, the first answer to it and the port it came from.
    // `waitMs` is short where silence is expected.
    std::optional<Tftp::TPacket> Ask(const QByteArray& request, quint16* fromPort = nullptr,
                                     int waitMs = 2000) {
        // Each request gets a fresh socket on a free local port, so a late reply to an earlier
        // request is never read as this one's answer.
        TUdpSocket socket;
        socket.Open(QStringLiteral("127.0.0.1"), 0);
        socket.SendTo(request, TUdpPeer{m_address, m_sim.TftpPort()});
        QByteArray reply;
        TUdpPeer from;
        // No reply within waitMs yields nullopt, which is what the silence checks expect.
        if (!socket.Receive(reply, from, waitMs))
            return std::nullopt;
        if (fromPort)
            *fromPort = from.Port;
        EXPECT_EQ(from.Address, m_address);
        return Tftp::Parse(reply);
    }

    DevsimProcess m_sim;
    QString m_host;
    quint32 m_address = 0;
};

} // namespace

TEST_F(DevsimTftp, RequestsAreAnsweredFromANewPortWithOrWithoutOptions) {
    SetUpgradeFile(m_sim, m_host, "ap.dwn");
    quint16 port = 0;
    // Asks for 1468-byte blocks, and the OACK grants 1024, the configured limit. The reply comes
    // from a new port, which serves as the transfer's identifier.
    const auto oack = Ask(Tftp::Request(tftpWrq, "ap.dwn", "octet", {{"blksize", "1468"}}), &port);
    ASSERT_TRUE(oack);
    EXPECT_EQ(oack->Opcode, tftpOack);
    EXPECT_EQ(Tftp::Option(oack->Options, "blksize"), QByteArray("1024")); // the limit
    EXPECT_NE(port, m_sim.TftpPort());

    // SetUp() is called again by hand to start a new simulator and refresh m_host and m_address;
    // the upgrade file must then be announced again.
    m_sim.Stop(); // the transfer above is left hanging; a fresh fleet for the next request
    SetUp();
    SetUpgradeFile(m_sim, m_host, "ap.dwn");
    const auto ack = Ask(Tftp::Request(tftpWrq, "ap.dwn", "octet"), &port);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Opcode, tftpAck);
    // Without options, a write request is acknowledged with an ACK for block 0.
    EXPECT_EQ(ack->Block, 0);
    EXPECT_NE(port, m_sim.TftpPort());
}

TEST_F(DevsimTftp, OnlyTheAnnouncedNameInOctetModeIsWritten) {
    const struct {
        QByteArray Request;
        uint16_t Code;
    } cases[] = {
        {Tftp::Request(tftpWrq, "ap.dwn", "octet"), tftpErrAccessViolation}, // nothing announced
        {Tftp::Request(tftpRrq, "ap.dwn", "octet"), tftpErrIllegalOperation},
    };
    // A read request is refused with illegal operation, so the case does not depend on an
    // announced name.
    for (const auto& c : cases) {
        const auto reply = Ask(c.Request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Opcode, tftpError);
        EXPECT_EQ(reply->ErrorCode, c.Code);
    }
    SetUpgradeFile(m_sim, m_host, "ap.dwn");
    // After "ap.dwn" is announced, a different case, a path prefix and netascii mode are all
    // refused: the name must match byte for byte, in octet mode.
    for (const auto& [name, mode] : {std::pair<QByteArray, QByteArray>{"AP.DWN", "octet"},
                                     {"../ap.dwn", "octet"},
                                     {"ap.dwn", "netascii"}}) {
        const auto reply = Ask(Tftp::Request(tftpWrq, name, mode));
        ASSERT_TRUE(reply) << name.toStdString();
        EXPECT_EQ(reply->Opcode, tftpError);
        // A wrong name in octet mode is an access violation, while netascii mode gets the
        // undefined error code instead.
        EXPECT_EQ(reply->ErrorCode, mode == "octet" ? tftpErrAccessViolation : tftpErrUndefined);
    }
}

TEST_F(DevsimTftp, TheDeviceChecksTheImageAndRestartsWithItsVersion) {
    const TFirmwareHeaderKey key = TFirmwareHeaderKey::Default();
    // Both images use the default header key and differ in the code passed as the second argument.
    // The device refuses the first one by that code.
    const QByteArray other = BuildFirmwareImage(QByteArray(500, 'p'), 0x15, "9.9", key);
    const QByteArray good = BuildFirmwareImage(QByteArray(5000, 'q'), 0x11, "2.6.0", key);
    SetUpgradeFile(m_sim, m_host, "ap.dwn");
    TIdTrivialFTP client;
    client.Host = m_host;
    client.Port = m_sim.TftpPort();
    client.ReceiveTimeout = 2000;
    client.RetransmitInterval = 100;
    try {
        client.UploadStream(other, QStringLiteral("ap.dwn"));
        FAIL() << "taken";
    } catch (const EIdTFTPException& e) {
        // The refusal arrives as error code 0 carrying the device's own text.
        EXPECT_EQ(e.ErrorCode(), 0);
        EXPECT_EQ(e.Message(), "Firmware is for another model");
    }
    client.RequestedBlockSize = 1500;
    client.UploadStream(good, QStringLiteral("ap.dwn"));
    // The client asks for 1500, above the 1024 limit, so it gets 1024. Its buffer is 1024 data
    // bytes plus the 4-byte header, which makes 1028.
    EXPECT_EQ(client.BufferSize, 1028);
    // Restarting: nothing answers, TFTP included.
    EXPECT_FALSE(Ask(Tftp::Request(tftpWrq, "ap.dwn", "octet"), nullptr, 150));
    // After the restart, the device reports the image's version and the control channel counts one
    // upgrade.
    EXPECT_EQ(m_sim.Get(m_host, QStringLiteral("1.3.6.1.4.1.6923.1.2.2.0")), "2.6.0");
    EXPECT_TRUE(m_sim.Command("firmware " + m_host).startsWith("ok version=2.6.0 upgrades=1"));
}

TEST_F(DevsimTftp, ASilentDeviceDoesNotAnswerAndOptionsCanBeSwitchedOff) {
    SetUpgradeFile(m_sim, m_host, "ap.dwn");
    // While silent the device answers nothing. The "normal" command restores it, and "blksize 0"
    // switches the option off.
    ASSERT_EQ(m_sim.Command("silent " + m_host), "ok");
    EXPECT_FALSE(Ask(Tftp::Request(tftpWrq, "ap.dwn", "octet"), nullptr, 150));
    ASSERT_EQ(m_sim.Command("normal " + m_host), "ok");
    ASSERT_EQ(m_sim.Command("tftp " + m_host + " blksize 0"), "ok");
    TIdTrivialFTP client;
    client.Host = m_host;
    client.Port = m_sim.TftpPort();
    client.ReceiveTimeout = 2000;
    client.UploadStream(
        BuildFirmwareImage(QByteArray(3000, 'r'), 0x11, "2.7", TFirmwareHeaderKey::Default()),
        QStringLiteral("ap.dwn"));
    // With the option off the transfer uses the default 512-byte blocks, and 512 plus the 4-byte
    // header gives 516.
    EXPECT_EQ(client.BufferSize, 516);
    // An unknown tftp sub-command is answered with the usage line.
    EXPECT_EQ(m_sim.Command("tftp " + m_host + " bogus"),
              "error tftp needs drop-ack, no-final-ack, stray, error CODE [TEXT], blksize N (0 or "
              "8..65464) or normal");
}

TEST(DevsimTftpKey, TheDevicesReadHeadersWithTheConstantsTheyAreGiven) {
    DevsimProcess sim;
    // --header-mask changes a constant the device uses to read image headers, so an image built
    // with TFirmwareHeaderKey::Default() fails the device's checksum.
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1"), QStringLiteral("--tftp-port"),
                   QStringLiteral("0"), QStringLiteral("--header-mask"), QStringLiteral("0x33")}))
        << sim.ErrorText().toStdString();
    const QString host = sim.Devices()[0].Address;
    SetUpgradeFile(sim, host, "ap.dwn");
    TIdTrivialFTP client;
    client.Host = host;
    client.Port = sim.TftpPort();
    client.ReceiveTimeout = 2000;
    const QByteArray payload(1000, 'k');
    try {
        client.UploadStream(BuildFirmwareImage(payload, 0x11, "1", TFirmwareHeaderKey::Default()),
                            QStringLiteral("ap.dwn"));
        FAIL() << "taken with the built-in constants";
    } catch (const EIdTFTPException& e) {
        EXPECT_EQ(e.Message(), "Invalid firmware image: bad header checksum");
    }
    // Parsing the same mask value gives a key that matches the device, so the second upload is
    // accepted.
    const TFirmwareHeaderKey key = ParseFirmwareHeaderKey(QStringLiteral("0x33"), QString());
    EXPECT_NO_THROW(
        client.UploadStream(BuildFirmwareImage(payload, 0x11, "1", key), QStringLiteral("ap.dwn")));

    DevsimProcess bad;
    // A malformed --header-swaps value keeps the simulator from starting, and the error names the
    // option.
    EXPECT_FALSE(bad.Start({QStringLiteral("--header-swaps"), QStringLiteral("0-1")}));
    EXPECT_TRUE(bad.ErrorText().contains(QStringLiteral("Header Swaps")))
        << bad.ErrorText().toStdString();
}
