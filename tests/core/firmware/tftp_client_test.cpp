// The TFTP client against a scripted server that misbehaves on purpose: the peer checks,
// option checks, acknowledgement rules, retransmission, error texts and aborts.

#include "core/firmware/id_trivial_ftp.h"
#include "core/firmware/tftp_packet.h"
#include "support/scripted_tftp_server.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <stdexcept>
#include <typeinfo>

using TestSupport::TScriptedTftpServer;
using TestSupport::TTftpRecord;
using TestSupport::TTftpScript;
using TFirst = TTftpScript::TFirst;

namespace {

// Fills size bytes from a generator seeded with seed, so the same size and seed always give the
// same content. Every byte left uninitialised is overwritten, and size 0 gives an empty array.
QByteArray Bytes(int size, quint32 seed = 7) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random.bounded(256));
    return bytes;
}

// A source that fails after some bytes, as a file on a failing disk does.
class TFailingSource : public QIODevice {
public:
    // Opens itself read-only, so it can be handed to UploadStream as it is. The reported size of
    // 100000 is larger than what can be read, so the client meets the failure before the end it
    // expects.
    explicit TFailingSource(qint64 good) : m_good(good) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return 100000; }

protected:
    // Gives 'd' bytes up to m_good, then -1 with an error text. With m_good 1500, a read of 512 at
    // position 1024 gets 476 bytes, and the next read, at 1500, fails.
    qint64 readData(char* data, qint64 most) override {
        if (pos() >= m_good) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = std::min(most, m_good - pos());
        std::fill(data, data + n, 'd');
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Bytes that can be read before every further read fails.
    qint64 m_good;
};

// Short waits: every answer comes at once on loopback; only lost ones wait.
void Configure(TIdTrivialFTP& client, const TScriptedTftpServer& server) {
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = server.Port();
    client.ReceiveTimeout = 3000;
    // A short interval keeps repeats after a lost datagram quick, and tests that must not repeat
    // raise it.
    client.RetransmitInterval = 50;
}

// A script whose first answer to the request is an OACK carrying options.
TTftpScript Oack(const Tftp::TOptions& options) {
    TTftpScript script;
    script.First = TFirst::Oack;
    script.Oack = options;
    return script;
}

// Counts the client's progress events: Max stays -1 until OnWorkBegin, and Work keeps each
// cumulative count in order.
struct TEvents {
    qint64 Max = -1;
    std::vector<qint64> Work;
    int Begins = 0;
    int Ends = 0;

    // Replaces all three handlers. A test that sets OnWork afterwards keeps Begins and Ends but
    // leaves Work empty.
    void Attach(TIdTrivialFTP& client) {
        client.OnWorkBegin = [this](TIdTrivialFTP&, TWorkMode mode, qint64 max) {
            EXPECT_EQ(mode, wmWrite);
            ++Begins;
            Max = max;
        };
        client.OnWork = [this](TIdTrivialFTP&, TWorkMode, qint64 count) { Work.push_back(count); };
        client.OnWorkEnd = [this](TIdTrivialFTP&, TWorkMode) { ++Ends; };
    }
};

} // namespace

TEST(TftpClient, AGrantedBlockSizeSizesTheBlocksAndTheEventsCountTheBytes) {
    TScriptedTftpServer server(Oack({{"blksize", "1024"}}));
    TIdTrivialFTP client;
    Configure(client, server);
    TEvents events;
    events.Attach(client);
    const QByteArray bytes = Bytes(5000);
    client.UploadStream(bytes, QStringLiteral("ap_v210.dwn"));
    const TTftpRecord record = server.Stop();

    EXPECT_EQ(record.FileName, "ap_v210.dwn");
    EXPECT_EQ(record.Mode, "octet");
    // The client asked for 1500 and the server granted 1024; the blocks follow the grant.
    EXPECT_EQ(Tftp::Option(record.Options, "blksize"), QByteArray("1500"));
    EXPECT_EQ(record.File, bytes);
    // 5000 bytes are four blocks of 1024 and one of 904; the short block ends the transfer.
    EXPECT_EQ(record.Arrivals.size(), 5u); // 4 x 1024 + 904
    // The granted 1024 data bytes plus the 4 header bytes.
    EXPECT_EQ(client.BufferSize, 1028);
    EXPECT_EQ(events.Begins, 1);
    EXPECT_EQ(events.Max, 5000);
    // Each event reports the bytes sent so far, and the last one equals the whole size.
    EXPECT_EQ(events.Work, (std::vector<qint64>{1024, 2048, 3072, 4096, 5000}));
    EXPECT_EQ(events.Ends, 1);
    EXPECT_TRUE(record.Errors.empty());
}

TEST(TftpClient, APlainServerGetsBlocksOf512AndAnEmptyLastBlock) {
    // Sizes around 512: 0 gives one empty block, 512 and 513 give two, and 1024 gives three. A
    // multiple of 512 needs a trailing empty block so that the server sees a short one.
    for (int size : {0, 511, 512, 513, 1024}) {
        SCOPED_TRACE(size);
        TScriptedTftpServer server({});
        TIdTrivialFTP client;
        Configure(client, server);
        const QByteArray bytes = Bytes(size);
        client.UploadStream(bytes, QStringLiteral("x.dwn"));
        const TTftpRecord record = server.Stop();
        EXPECT_EQ(record.File, bytes);
        EXPECT_TRUE(record.Complete);
        EXPECT_EQ(record.Arrivals.size(), static_cast<size_t>(size / 512 + 1));
        // No OACK means 512 data bytes plus 4 header bytes.
        EXPECT_EQ(client.BufferSize, 516);
    }
}

TEST(TftpClient, DuplicateAcksAreNotAnsweredWithDuplicateBlocks) {
    TTftpScript script;
    script.DuplicateAcks = true;
    TScriptedTftpServer server(script);
    TIdTrivialFTP client;
    Configure(client, server);
    // Only the timer repeats, and it has no reason to here.
    client.RetransmitInterval = 1000;
    // 100 full blocks and a 1-byte block 101.
    const QByteArray bytes = Bytes(100 * 512 + 1);
    client.UploadStream(bytes, QStringLiteral("x.dwn"));
    const TTftpRecord record = server.Stop();
    EXPECT_EQ(record.File, bytes);
    // Answering every ACK would send each of the 101 blocks twice (the Sorcerer's Apprentice).
    EXPECT_LE(record.DataPackets, 101 + 3);
}

TEST(TftpClient, AcksForBlocksNeverSentAndLateOacksChangeNothing) {
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late OACK" : "future ACK");
        TTftpScript script;
        script.FutureAcks = !late;
        script.LateOack = late;
        TScriptedTftpServer server(script);
        TIdTrivialFTP client;
        Configure(client, server);
        // 20 full blocks plus 100 bytes make 21 blocks.
        const QByteArray bytes = Bytes(20 * 512 + 100);
        client.UploadStream(bytes, QStringLiteral("x.dwn"));
        const TTftpRecord record = server.Stop();
        EXPECT_EQ(record.File, bytes);
        EXPECT_EQ(record.Arrivals.size(), 21u);
        // Neither an ACK for a block not yet sent nor an OACK after the transfer began moves the
        // size away from 512.
        EXPECT_EQ(client.BufferSize, 516);
    }
}

TEST(TftpClient, BlksizeIsFoundAmongOtherOptionsAndMissingMeans512) {
    {
        // A server that puts another option first still means its blksize: blocks of 512
        // would look like a short last block to it and cut the file.
        TScriptedTftpServer server(Oack({{"tsize", "99"}, {"blksize", "1024"}}));
        TIdTrivialFTP client;
        Configure(client, server);
        const QByteArray bytes = Bytes(3000);
        client.UploadStream(bytes, QStringLiteral("x.dwn"));
        const TTftpRecord record = server.Stop();
        EXPECT_EQ(record.File, bytes);
        EXPECT_EQ(client.BufferSize, 1028);
    }
    {
        // An OACK without blksize leaves the block size at 512.
        TScriptedTftpServer server(Oack({{"foo", "bar"}}));
        TIdTrivialFTP client;
        Configure(client, server);
        const QByteArray bytes = Bytes(3000);
        client.UploadStream(bytes, QStringLiteral("x.dwn"));
        const TTftpRecord record = server.Stop();
        EXPECT_EQ(record.File, bytes);
        EXPECT_EQ(client.BufferSize, 516);
    }
}

TEST(TftpClient, AnOfferedBlockSizeOutsideTheRequestIsRefusedWithError8) {
    // 7 and 0 lie below the smallest size, 8. 1501 and 70000 lie above the 1500 the client asked
    // for, and 2000000000 is far beyond. "abc" and "" are not numbers.
    for (const char* value : {"0", "7", "70000", "1501", "abc", "", "2000000000"}) {
        SCOPED_TRACE(value);
        TScriptedTftpServer server(Oack({{"blksize", value}}));
        TIdTrivialFTP client;
        Configure(client, server);
        TEvents events;
        events.Attach(client);
        EXPECT_THROW(client.UploadStream(Bytes(3000), QStringLiteral("x.dwn")),
                     EIdTFTPOptionNegotiationFailed);
        const TTftpRecord record = server.Stop();
        // The client refuses the offer with exactly one error 8 before any data.
        ASSERT_EQ(record.Errors.size(), 1u);
        EXPECT_EQ(record.Errors[0].first, tftpErrOptionNegotiation);
        EXPECT_EQ(record.DataPackets, 0);
        // OnWorkEnd still fires once when the transfer fails.
        EXPECT_EQ(events.Ends, 1);
    }
}

TEST(TftpClient, AStrayPortGetsError5AndDoesNotSteerTheTransfer) {
    TTftpScript script;
    // The script sends an ACK from another port at block 3.
    script.StrayAtBlock = 3;
    TScriptedTftpServer server(script);
    TIdTrivialFTP client;
    Configure(client, server);
    const QByteArray bytes = Bytes(10 * 512 + 10);
    client.UploadStream(bytes, QStringLiteral("x.dwn"));
    const TTftpRecord record = server.Stop();
    EXPECT_EQ(record.File, bytes);
    // The stray port gets one error 5, and no data goes to it.
    EXPECT_EQ(record.StrayErrors, 1);
    EXPECT_EQ(record.StrayData, 0);
    // The real server sees no error, so the transfer goes on.
    EXPECT_TRUE(record.Errors.empty());
    EXPECT_GE(record.Arrivals.at(3), 2); // the stray ACK did not count: block 3 went again
}

TEST(TftpClient, AnAnswerFromAnotherAddressIsNotTakenForTheServer) {
    // The impostor on 127.0.0.2 answers first; taking it would send the image there.
    TTftpScript script = Oack({{"blksize", "1024"}});
    script.ImpostorAck0 = true;
    TScriptedTftpServer server(script);
    TIdTrivialFTP client;
    Configure(client, server);
    const QByteArray bytes = Bytes(4000);
    client.UploadStream(bytes, QStringLiteral("x.dwn"));
    const TTftpRecord record = server.Stop();
    EXPECT_EQ(record.File, bytes);
    // The impostor gets one error, and the size 1028 shows that the real server's OACK was the one
    // used.
    EXPECT_EQ(record.ImpostorErrors, 1);
    EXPECT_EQ(client.BufferSize, 1028);
}

TEST(TftpClient, SilenceAfterTheFinalBlockCountsAsDoneAndTheBlockIsSentAgain) {
    TTftpScript script;
    // The server never acknowledges the final block.
    script.AckFinal = false;
    TScriptedTftpServer server(script);
    TIdTrivialFTP client;
    Configure(client, server);
    // The wait after the final block lasts the whole ReceiveTimeout, so it is shortened here.
    client.ReceiveTimeout = 400;
    // Three full blocks and 7 bytes: block 4 is the final one.
    const QByteArray bytes = Bytes(3 * 512 + 7);
    EXPECT_NO_THROW(client.UploadStream(bytes, QStringLiteral("x.dwn")));
    const TTftpRecord record = server.Stop();
    EXPECT_EQ(record.File, bytes);
    // Block 4 was sent again while the client waited.
    EXPECT_GE(record.Arrivals.at(4), 2);
}

TEST(TftpClient, ShortDatagramsAreDropped) {
    TTftpScript script;
    script.ShortDatagrams = true;
    TScriptedTftpServer server(script);
    TIdTrivialFTP client;
    Configure(client, server);
    // A long interval means that any extra data packets could come only from answering short
    // datagrams.
    client.RetransmitInterval = 1000;
    const QByteArray bytes = Bytes(8 * 512);
    client.UploadStream(bytes, QStringLiteral("x.dwn"));
    const TTftpRecord record = server.Stop();
    EXPECT_EQ(record.File, bytes);
    // 8 full blocks plus the empty block 9 make 9 packets, with a margin of 2.
    EXPECT_LE(record.DataPackets, 9 + 2);
}

TEST(TftpClient, FivePercentLossIsRecoveredByTheClientsTimer) {
    TTftpScript script = Oack({{"blksize", "1024"}});
    script.LossPercent = 5;
    // A fixed seed makes the losses the same on every run.
    script.Seed = 20261216;
    TScriptedTftpServer server(script);
    TIdTrivialFTP client;
    Configure(client, server);
    client.RetransmitInterval = 10;
    // 300 full blocks and a 5-byte block make 301 packets without loss.
    const QByteArray bytes = Bytes(300 * 1024 + 5);
    client.UploadStream(bytes, QStringLiteral("x.dwn"));
    const TTftpRecord record = server.Stop();
    EXPECT_EQ(record.File, bytes);
    EXPECT_GT(record.DataPackets, 301); // some were lost and sent again
}

TEST(TftpClient, AnUnansweredRequestIsSentAgainUntilTheTimeout) {
    TTftpScript script;
    script.First = TFirst::Nothing;
    TScriptedTftpServer server(script);
    TIdTrivialFTP client;
    Configure(client, server);
    // Only 400 ms, so the test does not wait long.
    client.ReceiveTimeout = 400;
    try {
        client.UploadStream(Bytes(100), QStringLiteral("x.dwn"));
        FAIL() << "no time-out";
    } catch (const EIdTFTPException& e) {
        EXPECT_EQ(e.Message(), "Timeout");
        // A local time-out carries -1 rather than a server error code.
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    const TTftpRecord record = server.Stop();
    // At least two repeats of the request within the timeout.
    EXPECT_GE(record.Requests, 3);
}

TEST(TftpClient, ServerErrorsRaiseTheirClassWithACleanedText) {
    const struct {
        uint16_t Code;
        QByteArray Text;
        const std::type_info& Class;
        QString Message;
    } cases[] = {
        {0, "Firmware is for another model", typeid(EIdTFTPException),
         "Firmware is for another model"},
        {1, "File not found", typeid(EIdTFTPFileNotFound), "File not found"},
        {2, QByteArray("Access\x01 denied\r\n") + QByteArray(500, 'x'),
         typeid(EIdTFTPAccessViolation), "Access denied" + QString(200 - 13, u'x')},
        {3, "", typeid(EIdTFTPAllocationExceeded), "Disk full or allocation exceeded"},
        {4, "no", typeid(EIdTFTPIllegalOperation), "no"},
        {5, "tid", typeid(EIdTFTPUnknownTransferID), "tid"},
        {6, "exists", typeid(EIdTFTPFileAlreadyExists), "exists"},
        {7, "who", typeid(EIdTFTPNoSuchUser), "who"},
        {8, "opt", typeid(EIdTFTPOptionNegotiationFailed), "opt"},
        {9, "nine", typeid(EIdTFTPException), "nine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        TTftpScript script;
        script.First = TFirst::Error;
        script.ErrorCode = c.Code;
        script.ErrorText = c.Text;
        TScriptedTftpServer server(script);
        TIdTrivialFTP client;
        Configure(client, server);
        try {
            client.UploadStream(Bytes(100), QStringLiteral("x.dwn"));
            ADD_FAILURE() << "no error";
        } catch (const EIdTFTPException& e) {
            // typeid demands the exact class, not just some subclass of the base.
            EXPECT_EQ(typeid(e), c.Class);
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.ErrorCode(), c.Code);
        }
        // An error is not answered with another.
        EXPECT_TRUE(server.Stop().Errors.empty());
    }
}

TEST(TftpClient, AnAbortedTransferTellsTheServerWithError0) {
    for (bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "event handler throws" : "Abort()");
        TScriptedTftpServer server({});
        TIdTrivialFTP client;
        Configure(client, server);
        TEvents events;
        events.Attach(client);
        client.OnWork = [&](TIdTrivialFTP& sender, TWorkMode, qint64 count) {
            // The count reaches 2048 after four blocks of 512, so the transfer stops early either
            // way.
            if (count >= 2048) {
                if (throwing)
                    throw std::runtime_error("window closed");
                sender.Abort();
            }
        };
        // Abort() surfaces as the client's exception, while a handler's own exception passes
        // through unchanged.
        if (throwing)
            EXPECT_THROW(client.UploadStream(Bytes(20000), QStringLiteral("x.dwn")),
                         std::runtime_error);
        else
            EXPECT_THROW(client.UploadStream(Bytes(20000), QStringLiteral("x.dwn")),
                         EIdTFTPException);
        const TTftpRecord record = server.Stop();
        // Either way the server gets one error 0.
        ASSERT_EQ(record.Errors.size(), 1u);
        EXPECT_EQ(record.Errors[0].first, tftpErrUndefined);
        EXPECT_LT(record.File.size(), 20000);
        // OnWorkEnd fires once even when a handler throws.
        EXPECT_EQ(events.Ends, 1);
    }
}

TEST(TftpClient, BadArgumentsFailBeforeAnythingIsSent) {
    TScriptedTftpServer server({});
    TIdTrivialFTP client;
    Configure(client, server);
    client.Host = QStringLiteral("not-an-address");
    EXPECT_THROW(client.UploadStream(Bytes(10), QStringLiteral("x.dwn")), EIdTFTPException);
    client.Host = QStringLiteral("127.0.0.1");
    // Both sizes fall just outside the range 8 to 65464.
    for (int size : {7, 65465}) {
        client.RequestedBlockSize = size;
        EXPECT_THROW(client.UploadStream(Bytes(10), QStringLiteral("x.dwn")), EIdTFTPException);
    }
    // A valid size again, so the next two throws come from the file names alone.
    client.RequestedBlockSize = 512;
    EXPECT_THROW(client.UploadStream(Bytes(10), QString()), EIdTFTPException);
    EXPECT_THROW(client.UploadStream(Bytes(10), QStringLiteral("a\nb")), EIdTFTPException);
    // No request reached the server, so every check ran before sending.
    EXPECT_EQ(server.Stop().Requests, 0);
}

TEST(TftpClient, NetasciiSendsTranslatedLineEnds) {
    TScriptedTftpServer server({});
    TIdTrivialFTP client;
    Configure(client, server);
    client.TransferMode = tfNetAscii;
    TEvents events;
    events.Attach(client);
    // Enough line ends that the translated text spans several blocks.
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "line " + QByteArray::number(i) + (i % 3 ? "\n" : "\r\n");
    client.UploadStream(text, QStringLiteral("notes.txt"));
    const TTftpRecord record = server.Stop();
    EXPECT_EQ(record.Mode, "netascii");
    // The server receives the encoded text, which is longer than the source.
    EXPECT_EQ(record.File, Tftp::NetasciiEncode(text));
    // Progress counts source bytes, not encoded bytes.
    EXPECT_EQ(events.Work.back(), text.size());
}

TEST(TftpClient, BlockNumbersWrapFrom65535To0) {
    TScriptedTftpServer server(Oack({{"blksize", "8"}}));
    TIdTrivialFTP client;
    Configure(client, server);
    client.RequestedBlockSize = 8;
    // 65556 full blocks of 8 plus 3 bytes: block numbers pass 65535 and start again at 0.
    const QByteArray bytes = Bytes((65536 + 20) * 8 + 3);
    client.UploadStream(bytes, QStringLiteral("x.dwn"));
    const TTftpRecord record = server.Stop();
    EXPECT_TRUE(record.Wrapped);
    EXPECT_EQ(record.File.size(), bytes.size());
    // Comparing with == keeps a failure from printing both arrays of 524451 bytes.
    EXPECT_TRUE(record.File == bytes);
}

TEST(TftpClient, AStreamIsSentFromItsPositionAndAFailingOneEndsWithError0) {
    {
        TScriptedTftpServer server({});
        TIdTrivialFTP client;
        Configure(client, server);
        TEvents events;
        events.Attach(client);
        QByteArray bytes = Bytes(3000);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The upload starts at the buffer's current position, not at 0.
        buffer.seek(1000);
        client.UploadStream(buffer, QStringLiteral("x.dwn"));
        EXPECT_EQ(server.Stop().File, bytes.mid(1000));
        // Max is the size less the position: 3000 - 1000.
        EXPECT_EQ(events.Max, 2000);
    }
    {
        TScriptedTftpServer server({});
        TIdTrivialFTP client;
        Configure(client, server);
        TFailingSource source(1500);
        try {
            client.UploadStream(source, QStringLiteral("x.dwn"));
            FAIL() << "no error";
        } catch (const EError& e) {
            EXPECT_EQ(e.Message(), "Input/output error");
        }
        const TTftpRecord record = server.Stop();
        // Two blocks of 512 went out; the read for the third block failed at 1500.
        EXPECT_EQ(record.File.size(), 1024); // the whole blocks before the failure
        ASSERT_EQ(record.Errors.size(), 1u);
        EXPECT_EQ(record.Errors[0].first, tftpErrUndefined);
        // The server is told error 0 with the source's own error text.
        EXPECT_EQ(record.Errors[0].second, "Input/output error");
    }
}
