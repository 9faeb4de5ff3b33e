// The UDP endpoint on loopback, as the SNMP engine and the TFTP client use it: an ephemeral
// bind, sending to an address and port, receiving with a time-out and learning the sender.

#include "core/net/udp_socket.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

// Every byte is drawn from 0..255, so payloads contain zero bytes and high bytes; a send or
// receive that stopped at a NUL or sign-extended a byte would fail the comparison.
QByteArray Payload(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

constexpr int kWaitMs = 3000; // only an upper bound: a datagram on loopback comes at once

} // namespace

// The two ends are bound to different loopback addresses, so the sender address the server learns
// tells them apart.
TEST(UdpSocket, EphemeralEndpointsExchangeDatagramsAndLearnTheSender) {
    TUdpSocket client;
    TUdpSocket server;
    // Port 0 asks the system for an ephemeral port, and LocalPort must then report the real,
    // nonzero port that was assigned.
    client.Open(QStringLiteral("127.0.0.1"), 0);
    server.Open(QStringLiteral("127.0.0.2"), 0);
    ASSERT_TRUE(client.IsOpen());
    ASSERT_NE(client.LocalPort(), 0);
    ASSERT_NE(server.LocalPort(), 0);
    // Empty, small, a typical TFTP block, the largest IPv4 UDP payload.
    for (int size : {0, 1, 516, 65507}) {
        // 65507 is 65535 minus the 20-byte IPv4 header and the 8-byte UDP header.
        const QByteArray sent = Payload(size);
        client.SendTo(sent, QStringLiteral("127.0.0.2"), server.LocalPort());
        QByteArray got;
        QString sender;
        quint16 senderPort = 0;
        ASSERT_TRUE(server.Receive(got, sender, senderPort, kWaitMs)) << size;
        EXPECT_EQ(got, sent) << size;
        EXPECT_EQ(sender, "127.0.0.1");
        EXPECT_EQ(senderPort, client.LocalPort());

        // The answer goes back to whoever sent, as a TFTP server's does.
        TUdpPeer from;
        // TUdpPeer holds the address as a host-order 32-bit number, so 0x7F000001 is 127.0.0.1.
        server.SendTo(got, TUdpPeer{0x7F000001, senderPort});
        ASSERT_TRUE(client.Receive(got, from, kWaitMs)) << size;
        EXPECT_EQ(got, sent);
        EXPECT_EQ(from, (TUdpPeer{0x7F000002, server.LocalPort()}));
        EXPECT_EQ(from.AddressText(), "127.0.0.2");
    }
}

TEST(UdpSocket, AnEndpointOnEveryAddressReceivesOnLoopback) {
    TUdpSocket any;
    any.Open(QString(), 0);
    TUdpSocket sender;
    sender.Open(QStringLiteral("127.0.0.3"), 0);
    sender.SendTo("hello", QStringLiteral("127.0.0.1"), any.LocalPort());
    QByteArray got;
    TUdpPeer from;
    ASSERT_TRUE(any.Receive(got, from, kWaitMs));
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(from.AddressText(), "127.0.0.3");
    EXPECT_EQ(from.Port, sender.LocalPort());
}

TEST(UdpSocket, ReceiveTakesWhatWaitsInOrderAndTimesOutEmpty) {
    TUdpSocket a;
    TUdpSocket b;
    a.Open(QStringLiteral("127.0.0.1"), 0);
    b.Open(QStringLiteral("127.0.0.1"), 0);
    QByteArray got = "stale";
    TUdpPeer from;
    // A zero time-out checks once without waiting; a failed Receive empties the output buffer
    // rather than leaving old data in it.
    EXPECT_FALSE(b.Receive(got, from, 0));
    EXPECT_TRUE(got.isEmpty());
    got = "stale";
    EXPECT_FALSE(b.Receive(got, from, 20)); // nothing comes: the wait ends with nothing
    EXPECT_TRUE(got.isEmpty());

    for (const char* text : {"one", "two", "three"})
        a.SendTo(text, QStringLiteral("127.0.0.1"), b.LocalPort());
    // WaitReadable gives all three datagrams time to arrive before the loop starts reading.
    ASSERT_TRUE(b.WaitReadable(kWaitMs));
    QStringList order;
    // The count bound stops the loop after the third datagram, so it does not wait a full kWaitMs
    // for a fourth.
    while (order.size() < 3 && b.Receive(got, from, kWaitMs))
        order << QString::fromLatin1(got);
    EXPECT_EQ(order, (QStringList{"one", "two", "three"}));
    EXPECT_FALSE(b.Receive(got, from, 0));
}

// ESocketError carries the errno of the failed call along with a message. A bind to a port already
// taken reports EADDRINUSE, and the failed Open leaves the socket closed with port 0.
TEST(UdpSocket, FailuresThrowWithTheSystemErrorNumber) {
    TUdpSocket first;
    first.Open(QStringLiteral("127.0.0.1"), 0);
    TUdpSocket second;
    try {
        second.Open(QStringLiteral("127.0.0.1"), first.LocalPort());
        FAIL() << "a taken port must not bind";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.Number(), EADDRINUSE);
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("Cannot bind UDP port %1: ").arg(first.LocalPort())))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.LocalPort(), 0);

    struct Case {
        const char* name;
        std::function<void()> call;
        int number;
    };
    TUdpSocket closed;
    QByteArray buffer;
    TUdpPeer from;
    // The lambdas capture by reference, so each case acts on the sockets declared above. Malformed
    // or out-of-range dotted text and host names give EINVAL, because nothing is resolved. A
    // closed socket gives EBADF, and 70000 bytes, above 65507, give EMSGSIZE.
    const std::vector<Case> cases = {
        {"bad local address", [&] { second.Open(QStringLiteral("127.0.0"), 0); }, EINVAL},
        {"bad host", [&] { first.SendTo("x", QStringLiteral("300.1.2.3"), 9); }, EINVAL},
        {"host name", [&] { first.SendTo("x", QStringLiteral("example"), 9); }, EINVAL},
        {"send on a closed socket",
         [&] {
             closed.SendTo("x", TUdpPeer{0x7F000001, 9});
         },
         EBADF},
        {"receive on a closed socket", [&] { closed.Receive(buffer, from, 0); }, EBADF},
        {"too large",
         [&] {
             first.SendTo(QByteArray(70000, 'x'), TUdpPeer{0x7F000001, 9});
         },
         EMSGSIZE},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ESocketError& e) {
            EXPECT_EQ(e.Number(), c.number) << c.name;
            EXPECT_FALSE(e.Message().isEmpty()) << c.name;
        }
    }
    EXPECT_TRUE(first.IsOpen()) << "a failed send leaves the socket usable";
}

TEST(UdpSocket, CloseReleasesThePort) {
    TUdpSocket a;
    a.Open(QStringLiteral("127.0.0.1"), 0);
    const quint16 port = a.LocalPort();
    const int fd = a.Descriptor();
    // Close closes the descriptor and resets the port to 0 and the descriptor to -1, which frees
    // the port for b to bind.
    a.Close();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(a.LocalPort(), 0);
    EXPECT_EQ(a.Descriptor(), -1);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor was closed";
    TUdpSocket b;
    b.Open(QStringLiteral("127.0.0.1"), port);
    EXPECT_EQ(b.LocalPort(), port);
    // Opening again moves to a new endpoint and gives up the old one.
    b.Open(QStringLiteral("127.0.0.1"), 0);
    EXPECT_NE(b.LocalPort(), 0);
    // a can take the port back only because reopening b on port 0 released it.
    a.Open(QStringLiteral("127.0.0.1"), port);
    EXPECT_EQ(a.LocalPort(), port);
}

TEST(UdpSocket, NonBlockingAndReceiveBufferOptions) {
    TUdpSocket socket;
    int rmemMax = 0;
    // If rmem_max cannot be read, rmemMax stays 0, and for an unprivileged user the lower bound
    // below then checks nothing.
    QFile limit(QStringLiteral("/proc/sys/net/core/rmem_max"));
    if (limit.open(QIODevice::ReadOnly))
        rmemMax = limit.readAll().trimmed().toInt();
    constexpr int kWanted = 1 << 20;
    // The third argument asks for a receive buffer of 1 MiB at open time.
    socket.Open(QStringLiteral("127.0.0.1"), 0, kWanted);
    EXPECT_FALSE(socket.NonBlocking());
    socket.SetNonBlocking(true);
    EXPECT_TRUE(socket.NonBlocking());
    // The flag must be set on the descriptor itself, not only remembered by the object.
    EXPECT_NE(::fcntl(socket.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
    socket.SetNonBlocking(false);
    EXPECT_FALSE(socket.NonBlocking());
    // Privileged, the size asked for is granted; otherwise the system's cap is.
    EXPECT_GE(socket.ReceiveBufferSize(), ::geteuid() == 0 ? kWanted : std::min(kWanted, rmemMax));
    // A non-blocking socket still waits for a datagram as long as it is told to.
    socket.SetNonBlocking(true);
    TUdpSocket sender;
    sender.Open(QStringLiteral("127.0.0.1"), 0);
    sender.SendTo("late", QStringLiteral("127.0.0.1"), socket.LocalPort());
    QByteArray got;
    TUdpPeer from;
    ASSERT_TRUE(socket.Receive(got, from, kWaitMs));
    EXPECT_EQ(got, "late");
}

TEST(UdpSocket, ParsesDottedAddressesOnly) {
    struct Case {
        const char* text;
        bool ok;
        quint32 address;
    };
    for (const Case& c :
         {Case{"127.0.0.1", true, 0x7F000001}, Case{"localhost", false, 0},
          Case{" 10.1.2.3 ", true, 0x0A010203}, Case{"255.255.255.255", true, 0xFFFFFFFF},
          Case{"0.0.0.0", true, 0}, Case{"1.2.3", false, 0}, Case{"256.1.1.1", false, 0},
          Case{"1.2.3.4.5", false, 0}, Case{"", false, 0}, Case{"::1", false, 0},
          Case{"a.b.c.d", false, 0}}) {
        quint32 address = 0;
        EXPECT_EQ(TUdpSocket::ParseAddress(QString::fromLatin1(c.text), address), c.ok) << c.text;
        // The output is compared only on success, because a failed parse promises nothing about
        // it.
        if (c.ok) {
            EXPECT_EQ(address, c.address) << c.text;
        }
    }
    EXPECT_EQ((TUdpPeer{0x0A010203, 7}).AddressText(), "10.1.2.3");
}

// The simulator's way: one endpoint on every address learns where each datagram was sent
// and answers from that address; many datagrams move per system call.
TEST(UdpSocket, BatchesCarryDestinationsAndSourceAddresses) {
    TUdpSocket any;
    any.Open(QString(), 0);
    // With this option on, each received datagram also reports the local address it was sent to.
    any.SetReceiveDestination(true);
    TUdpSocket client;
    client.Open(QStringLiteral("127.0.0.1"), 0);
    constexpr int kDatagrams = 150; // more than one batch
    for (int i = 0; i < kDatagrams; ++i)
        client.SendTo(QByteArray::number(i),
                      TUdpPeer{0x7F000A00u + static_cast<quint32>(i % 7), any.LocalPort()});
    // Every datagram is sent before the first read, so the first batch finds at least 64 waiting
    // and fills completely.
    ASSERT_TRUE(any.WaitReadable(kWaitMs));
    TDatagramBatch received(64);
    TDatagramBatch replies(64);
    int seen = 0;
    std::vector<int> counts;
    while (seen < kDatagrams) {
        // ReceiveBatch returns 0 when nothing is queued rather than blocking, and the loop then
        // waits before trying again.
        const int count = any.ReceiveBatch(received);
        if (count == 0) {
            ASSERT_TRUE(any.WaitReadable(kWaitMs)) << seen << " of " << kDatagrams;
            continue;
        }
        counts.push_back(count);
        // Replies are built anew for each received batch, and each one goes out with the request's
        // destination as its source address.
        replies.Clear();
        for (int i = 0; i < count; ++i, ++seen) {
            const QByteArray text(received.Data(i), received.Size(i));
            ASSERT_EQ(text, QByteArray::number(seen)) << "in order";
            EXPECT_EQ(received.LocalAddress(i), 0x7F000A00u + static_cast<quint32>(seen % 7));
            EXPECT_EQ(received.Peer(i), (TUdpPeer{0x7F000001, client.LocalPort()}));
            EXPECT_FALSE(received.Truncated(i));
            // Answer from the address the request went to.
            ASSERT_TRUE(replies.Add(text, received.Peer(i), received.LocalAddress(i)));
        }
        // SendBatch returns the number of datagrams it sent, here all of the batch.
        EXPECT_EQ(any.SendBatch(replies), count);
    }
    EXPECT_GT(counts.size(), 1u);
    EXPECT_EQ(counts.front(), 64);
    for (int i = 0; i < kDatagrams; ++i) {
        QByteArray got;
        TUdpPeer from;
        ASSERT_TRUE(client.Receive(got, from, kWaitMs)) << i;
        EXPECT_EQ(got, QByteArray::number(i));
        EXPECT_EQ(from, (TUdpPeer{0x7F000A00u + static_cast<quint32>(i % 7), any.LocalPort()}));
    }
    // Once everything has been read, another call returns 0 at once.
    EXPECT_EQ(any.ReceiveBatch(received), 0);
}

TEST(UdpSocket, BatchSlotsCutLongDatagramsAndRefuseWhatDoesNotFit) {
    TUdpSocket server;
    server.Open(QStringLiteral("127.0.0.1"), 0);
    TUdpSocket client;
    client.Open(QStringLiteral("127.0.0.1"), 0);
    client.SendTo(QByteArray(100, 'a'), QStringLiteral("127.0.0.1"), server.LocalPort());
    client.SendTo(QByteArray(10, 'b'), QStringLiteral("127.0.0.1"), server.LocalPort());
    ASSERT_TRUE(server.WaitReadable(kWaitMs));
    // Four slots of 32 bytes each: the 100-byte datagram is cut to 32 and flagged Truncated, while
    // the 10-byte one arrives whole.
    TDatagramBatch batch(4, 32);
    int count = 0;
    // The two datagrams may come back from separate calls, so the loop adds up the counts, waiting
    // between tries, with at most 100 tries.
    for (int tries = 0; count < 2 && tries < 100; ++tries) {
        count += server.ReceiveBatch(batch);
        if (count < 2)
            server.WaitReadable(kWaitMs);
    }
    ASSERT_EQ(batch.Count(), 2);
    EXPECT_TRUE(batch.Truncated(0));
    EXPECT_EQ(batch.Size(0), 32);
    EXPECT_FALSE(batch.Truncated(1));
    EXPECT_EQ(QByteArray(batch.Data(1), batch.Size(1)), QByteArray(10, 'b'));

    TDatagramBatch out(2, 16);
    // A payload larger than its 16-byte slot is refused. Exactly 16 bytes fits, an empty payload
    // takes a slot too, and after two entries the batch is full.
    EXPECT_FALSE(out.Add(QByteArray(17, 'x'), TUdpPeer{0x7F000001, 9}));
    EXPECT_TRUE(out.Add(QByteArray(16, 'x'), TUdpPeer{0x7F000001, 9}));
    EXPECT_TRUE(out.Add(QByteArray(), TUdpPeer{0x7F000001, 9}));
    EXPECT_FALSE(out.Add(QByteArray(1, 'x'), TUdpPeer{0x7F000001, 9}));
    EXPECT_TRUE(out.Full());
    // A destination the system refuses is skipped and named; the rest still go.
    TDatagramBatch mixed(3);
    mixed.Add(QByteArray("one"), TUdpPeer{0x7F000001, server.LocalPort()});
    mixed.Add(QByteArray("bad"), TUdpPeer{0x7F000001, server.LocalPort()}, 0x0A000001);
    mixed.Add(QByteArray("three"), TUdpPeer{0x7F000001, server.LocalPort()});
    std::vector<std::pair<int, int>> refused;
    // The refused list names entry 1, and the other two are still sent and arrive in order.
    EXPECT_EQ(client.SendBatch(mixed, 0, &refused), 2);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].first, 1);
    QStringList texts;
    QByteArray got;
    TUdpPeer from;
    while (texts.size() < 2 && server.Receive(got, from, kWaitMs))
        texts << QString::fromLatin1(got);
    EXPECT_EQ(texts, (QStringList{"one", "three"}));
}

TEST(UdpSocket, AReceiveBufferBeyondTheSystemLimitIsReportedShort) {
    // The test is skipped when the limit is unknown or at least 2^28.
    const int limit = TUdpSocket::SystemReceiveBufferLimit();
    if (limit <= 0 || limit >= (1 << 28))
        GTEST_SKIP() << "net.core.rmem_max is unknown or too large to pass";
    TUdpSocket socket;
    socket.Open(QStringLiteral("127.0.0.1"), 0);
    // Within the limit it is granted (Linux reports twice the size).
    EXPECT_TRUE(socket.SetReceiveBufferSize(limit / 2, false));
    // Linux doubles a requested SO_RCVBUF size, so asking for limit / 2 reports at least limit.
    EXPECT_GE(socket.ReceiveBufferSize(), limit);
    // Beyond it, without forcing, the system keeps it at its limit.
    EXPECT_FALSE(socket.SetReceiveBufferSize(limit * 2, false));
    // Above the cap the request is reported as not granted, and the size stays at the cap,
    // doubled.
    EXPECT_EQ(socket.ReceiveBufferSize(), 2 * limit);
    // Forcing passes the limit only for a process that may (CAP_NET_ADMIN).
    if (::geteuid() == 0) {
        // The default for the second argument forces the size; this is checked only when running
        // as root.
        EXPECT_TRUE(socket.SetReceiveBufferSize(limit * 2));
    }
}
