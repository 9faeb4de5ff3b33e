// The TFTP client against tftpd-hpa, a real server: what it stores must be what was sent,
// with and without the blksize option, in octet and netascii mode; its errors reach us.

#include "core/firmware/id_trivial_ftp.h"
#include "support/tftpd_fixture.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using TestSupport::TftpdProcess;

namespace {

// Same content for the same size and seed. Here the seed must be given.
QByteArray Bytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random.bounded(256));
    return bytes;
}

// Skips the test when the server binary is absent. Being an if without braces, it stands as a
// statement of its own at the top of a test.
#define REQUIRE_TFTPD()                                                                            \
    if (!TftpdProcess::Installed())                                                                \
    GTEST_SKIP() << "tftpd-hpa (/usr/sbin/in.tftpd) is not installed; bash "                       \
                    "scripts/install-deps.sh"

void Configure(TIdTrivialFTP& client, const TftpdProcess& server) {
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = server.Port();
    // Longer waits than against the scripted server.
    client.ReceiveTimeout = 5000;
    client.RetransmitInterval = 1000;
}

} // namespace

TEST(TftpdHpa, UploadsAreStoredByteForByteWithAndWithoutBlksize) {
    REQUIRE_TFTPD();
    const struct {
        const char* Name;
        QStringList Options;
        int RequestedBlockSize;
        int ExpectedBufferSize;
    } servers[] = {
        {"option granted", {QStringLiteral("-c")}, 1468, 1472},
        {"the form's 512", {QStringLiteral("-c")}, 512, 516},
        {"server caps it",
         {QStringLiteral("-c"), QStringLiteral("-B"), QStringLiteral("1024")},
         1500,
         1028},
        {"option refused",
         {QStringLiteral("-c"), QStringLiteral("-r"), QStringLiteral("blksize")},
         1468,
         516},
    };
    for (const auto& s : servers) {
        SCOPED_TRACE(s.Name);
        TftpdProcess server;
        ASSERT_TRUE(server.Start(s.Options)) << server.ErrorText().toStdString();
        // Sizes on either side of 512 and 1468 test the full-block and short-block endings.
        for (int size : {0, 511, 512, 513, 1467, 1468, 1469, 100000}) {
            SCOPED_TRACE(size);
            TIdTrivialFTP client;
            Configure(client, server);
            client.RequestedBlockSize = s.RequestedBlockSize;
            const QByteArray bytes = Bytes(size, static_cast<quint32>(size) + 1);
            const QString name = QStringLiteral("image-%1.dwn").arg(size);
            client.UploadStream(bytes, name);
            EXPECT_EQ(client.BufferSize, s.ExpectedBufferSize);
            const std::optional<QByteArray> stored = server.FileBytes(name);
            ASSERT_TRUE(stored);
            // Comparing with == keeps a failure from printing both arrays. Only the stored size is
            // shown.
            EXPECT_TRUE(*stored == bytes) << stored->size() << " bytes stored";
        }
    }
}

TEST(TftpdHpa, NetasciiComesBackAsTheSameText) {
    REQUIRE_TFTPD();
    TftpdProcess server;
    ASSERT_TRUE(server.Start({QStringLiteral("-c")})) << server.ErrorText().toStdString();
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += "line " + QByteArray::number(i) + (i % 4 == 0 ? "\r\n" : "\n") +
                (i % 7 == 0 ? QByteArray("bare\rcr ", 8) : QByteArray());
    TIdTrivialFTP client;
    Configure(client, server);
    client.TransferMode = tfNetAscii;
    client.UploadStream(text, QStringLiteral("notes.txt"));
    // The server decodes netascii, so the stored file matches the source text exactly.
    EXPECT_EQ(server.FileBytes(QStringLiteral("notes.txt")), text);
}

TEST(TftpdHpa, FileNotFoundCarriesTheServersText) {
    REQUIRE_TFTPD();
    TftpdProcess server;
    // Without -c the server writes only files that exist.
    ASSERT_TRUE(server.Start({})) << server.ErrorText().toStdString();
    TIdTrivialFTP client;
    Configure(client, server);
    try {
        client.UploadStream(Bytes(1000, 1), QStringLiteral("missing.dwn"));
        FAIL() << "no error";
    } catch (const EIdTFTPFileNotFound& e) {
        EXPECT_EQ(e.Message(), "File not found");
        EXPECT_EQ(e.ErrorCode(), 1);
    }
    // A file that exists may be written.
    ASSERT_TRUE(server.PutFile(QStringLiteral("present.dwn"), QByteArray("old")));
    const QByteArray bytes = Bytes(3000, 2);
    client.UploadStream(bytes, QStringLiteral("present.dwn"));
    EXPECT_EQ(server.FileBytes(QStringLiteral("present.dwn")), bytes);
}
