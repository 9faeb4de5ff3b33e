#pragma once
// A TFTP server in a thread of the test, for what no real server does on purpose: it takes
// one write request on 127.0.0.1 and misbehaves as its script says (duplicate and bogus ACKs,
// odd option acknowledgements, a stray sender, short datagrams, a lost final ACK, seeded
// loss), and records what the client sent. It answers from a new port per transfer, as a
// real server does.
//
//   TestSupport::TScriptedTftpServer server({.DuplicateAcks = true});
//   client.Host = "127.0.0.1"; client.Port = server.Port();
//   client.UploadStream(bytes, "image.dwn");
//   const TestSupport::TTftpRecord record = server.Stop();
//   EXPECT_EQ(record.File, bytes);

#include "core/firmware/tftp_packet.h"

#include <QByteArray>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace TestSupport {

struct TTftpScript {
    enum class TFirst { Ack0, Oack, Error, Nothing };
    TFirst First = TFirst::Ack0;
    // The options of the OACK (First == Oack). A numeric blksize among them is the block size
    // the server then expects; otherwise 512.
    Tftp::TOptions Oack;
    // First == Error: the ERROR packet sent instead of an acknowledgement.
    uint16_t ErrorCode = 0;
    QByteArray ErrorText;
    bool DuplicateAcks = false;  // every ACK is sent twice
    bool FutureAcks = false;     // before each ACK, one for a block 100 ahead
    bool ShortDatagrams = false; // before each ACK, datagrams of 1, 2 and 3 bytes
    int StrayAtBlock = -1;       // the first ACK of this block (1-based count) comes from
                                 // another port of the same address instead
    bool LateOack = false;       // before each ACK, an OACK granting blksize 8
    bool ImpostorAck0 = false;   // before the answer to the request, an ACK 0 from 127.0.0.2
    bool AckFinal = true;        // false: the final block is never acknowledged
    int LossPercent = 0;         // each DATA received and each ACK sent is lost with this chance
    unsigned Seed = 1;
};

struct TTftpRecord {
    int Requests = 0; // write requests received (repeats included)
    QByteArray FileName;
    QByteArray Mode;
    Tftp::TOptions Options;
    QByteArray File;                // the data in order, each block once
    bool Complete = false;          // the final (short) block arrived
    int DataPackets = 0;            // DATA packets received, repeats included
    std::map<qint64, int> Arrivals; // per block (1-based count, not wrapped): times received
    bool Wrapped = false;           // a block numbered 0 followed block 65535
    std::vector<std::pair<uint16_t, QByteArray>> Errors; // ERROR packets at the transfer port
    int StrayErrors = 0;    // ERROR 5 packets that reached the stray port
    int StrayData = 0;      // DATA packets that reached the stray port
    int ImpostorErrors = 0; // ERROR 5 packets that reached the impostor on 127.0.0.2
};

class TScriptedTftpServer {
public:
    explicit TScriptedTftpServer(const TTftpScript& script);
    ~TScriptedTftpServer();
    TScriptedTftpServer(const TScriptedTftpServer&) = delete;
    TScriptedTftpServer& operator=(const TScriptedTftpServer&) = delete;

    quint16 Port() const { return m_port; }
    // Takes what is still waiting, ends the thread and returns the record.
    TTftpRecord Stop();

private:
    struct TState;
    void Serve();

    TTftpScript m_script;
    std::unique_ptr<TState> m_state;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    TTftpRecord m_record;
};

} // namespace TestSupport
