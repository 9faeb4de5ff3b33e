/*
 * Takes firmware uploads by TFTP for the simulated devices. Each device gets a UDP server socket
 * on its own address, and all of them share one port. A write request for the device's announced
 * upgrade file opens a transfer on a new ephemeral socket. DATA blocks are acknowledged and
 * gathered until a short block ends the upload; the image is then checked against the device's
 * model and its header and handed to the device. Per-device faults change the replies: an error, a
 * dropped ACK, no final ACK, a stray port or a blksize limit. m_status records refusals, upgrades
 * and stray errors. Epoll events whose tag passes IsTag go to Serve, and NextDue and RunTimers
 * drive the resends.
 */
#include "devsim/sim_tftp.h"

#include "core/common/ipv4.h"
#include "core/firmware/firmware_image.h"
#include "core/firmware/tftp_packet.h"
#include "devsim/fleet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Tags: bit 40 marks a TFTP socket; bit 32 a transfer (else a device's server socket);
// bit 0 of a transfer's tag its stray socket.
constexpr uint64_t kTag = 1ull << 40;
constexpr uint64_t kTransferTag = 1ull << 32;
// An unanswered reply is sent again every second, up to five times; the sixth timeout ends the
// transfer.
constexpr int kResendMs = 1000;
constexpr int kMaxResends = 5;
constexpr qsizetype kMaxImage = 64 << 20;
// At most 64 datagrams are read per event. EPOLLIN is registered without EPOLLET, so any datagrams
// still queued are reported again on the next wait.
constexpr int kBatch = 64;

// Compares only the address and the port, which is how a TFTP transfer ID is matched.
bool SamePeer(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

// One upload in progress. Expected is the next block number and wraps as uint16_t, just as the
// client's block numbers do. NoFinalAck and Stray are the device's one-shot faults, taken over
// when the transfer starts.
struct TSimTftp::TTransfer {
    uint32_t Id = 0;
    int Device = -1;
    int Fd = -1;
    int StrayFd = -1;
    sockaddr_in Client{};
    int BlockSize = Tftp::kDefaultBlockSize;
    uint16_t Expected = 1;
    QByteArray Image;
    QByteArray LastReply; // sent again on the timer and for a repeated block or request
    int64_t ResendAt = 0;
    int Resends = 0;
    bool NoFinalAck = false;
    bool Stray = false;
};

// m_faults and m_status hold one entry per device, in the same order as m_devices and, after Open,
// m_servers.
TSimTftp::TSimTftp(const std::vector<std::unique_ptr<TSimDevice>>& devices,
                   const TFleetOptions& options)
    : m_devices(devices), m_options(options), m_faults(devices.size()), m_status(devices.size()) {
    // Every device starts with the fleet's blksize limit. A limit of 0 or less turns negotiation
    // off (see StartTransfer).
    for (TFaults& f : m_faults)
        f.BlockSizeLimit = options.TftpBlockSizeLimit;
}

// Transfers are closed first, so their sockets leave epoll. Close erases each entry, which is what
// ends the loop.
TSimTftp::~TSimTftp() {
    while (!m_transfers.empty())
        Close(m_transfers.begin()->first);
    for (int fd : m_servers)
        if (fd >= 0)
            close(fd);
}

// Examples: device 3's server socket is tagged 2^40|3; transfer 5 is tagged 2^40|2^32|10, and its
// stray socket 2^40|2^32|11. Any bit above 40 rejects the tag, so a negative fleet tag fails.
bool TSimTftp::IsTag(uint64_t tag) {
    // The fleet's own tags are small, or negative (all high bits set).
    return tag >> 41 == 0 && (tag & kTag) != 0;
}

// The address is in host order. The socket is non-blocking, so the receive loops end when recvfrom
// returns a negative count. On failure it returns -1 and fills `error`.
int TSimTftp::OpenSocket(uint32_t address, uint16_t port, QString& error) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = QStringLiteral("cannot create a socket: %1")
                    .arg(QString::fromLocal8Bit(strerror(errno)));
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        error = QStringLiteral("cannot bind TFTP %1:%2: %3")
                    .arg(FormatIpv4(address))
                    .arg(port)
                    .arg(QString::fromLocal8Bit(strerror(errno)));
        close(fd);
        return -1;
    }
    return fd;
}

// With port 0, the first device binds an ephemeral port and each other device must bind that same
// number on its own address. If any bind fails, everything is closed and tried again, up to 20
// times. An explicit port gets one try. With no devices, m_port ends up 0.
QString TSimTftp::Open(int epoll, uint16_t port) {
    m_epoll = epoll;
    QString error;
    // Port 0: the first device's free port, then the same on the others (a few tries).
    const int attempts = port == 0 ? 20 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Drops the sockets left over from a failed attempt.
        for (int fd : m_servers)
            close(fd);
        m_servers.clear();
        uint16_t chosen = port;
        error.clear();
        for (const auto& device : m_devices) {
            const int fd = OpenSocket(device->Identity().Address, chosen, error);
            if (fd < 0)
                break;
            m_servers.push_back(fd);
            if (chosen == 0) {
                sockaddr_in sa{};
                socklen_t length = sizeof sa;
                // The kernel chose the port; read it back so the other devices bind the same one.
                getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
                chosen = ntohs(sa.sin_port);
            }
        }
        if (error.isEmpty()) {
            m_port = chosen;
            break;
        }
    }
    if (!error.isEmpty())
        return error;
    for (size_t i = 0; i < m_servers.size(); ++i) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        // The low bits carry the device index, which Serve hands to ServeRequest.
        ev.data.u64 = kTag | i;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_servers[i], &ev);
    }
    return {};
}

// The result of sendto is not checked. A lost reply on a transfer is covered by the resend timer.
void TSimTftp::Send(int fd, const QByteArray& datagram, const sockaddr_in& to) {
    sendto(fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Keeps the text as the device's last refusal, then sends it as a TFTP ERROR.
void TSimTftp::Refuse(int fd, const sockaddr_in& to, int device, uint16_t code,
                      const QString& text) {
    m_status[static_cast<size_t>(device)].Refused = text;
    Send(fd, Tftp::Error(code, text.toLatin1()), to);
}

// For a transfer tag, bits 1..31 give the id and bit 0 marks the stray socket. Otherwise the low
// 32 bits give the device index. Example: 2^40|2^32|11 gives id 5, stray.
void TSimTftp::Serve(uint64_t tag) {
    if (tag & kTransferTag)
        ServeTransfer(static_cast<uint32_t>((tag & 0xFFFFFFFFu) >> 1), (tag & 1) != 0);
    else
        ServeRequest(static_cast<int>(tag & 0xFFFFFFFFu));
}

void TSimTftp::ServeRequest(int device) {
    TSimDevice& d = *m_devices[static_cast<size_t>(device)];
    const int fd = m_servers[static_cast<size_t>(device)];
    TFaults& faults = m_faults[static_cast<size_t>(device)];
    char buffer[65536];
    for (int n = 0; n < kBatch; ++n) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0)
            return;
        // The datagram is read before the quiet check, so a silent or resetting device drains its
        // socket without answering.
        if (d.IsQuiet(MonotonicMs()))
            continue;
        const auto packet = Tftp::Parse(QByteArray(buffer, static_cast<int>(got)));
        if (!packet)
            continue;
        if (packet->Opcode == tftpRrq) {
            Refuse(fd, from, device, tftpErrIllegalOperation,
                   QStringLiteral("Only firmware uploads are served"));
            continue;
        }
        // Only write requests go on; ACK, DATA and ERROR packets sent to the server port are
        // ignored.
        if (packet->Opcode != tftpWrq)
            continue;
        // A repeated request is answered again from its transfer's port; one transfer at a time.
        bool busy = false;
        // A request that finds a transfer already running for this device goes no further.
        for (const auto& [id, t] : m_transfers) {
            if (t->Device != device)
                continue;
            if (SamePeer(t->Client, from))
                Send(t->Fd, t->LastReply, t->Client);
            else
                Refuse(fd, from, device, tftpErrUndefined, QStringLiteral("Upgrade in progress"));
            busy = true;
        }
        if (busy)
            continue;
        // A pending error fault answers exactly one write request and is then cleared.
        if (faults.Error) {
            const auto [code, text] = *faults.Error;
            faults.Error.reset();
            Refuse(fd, from, device, code, QString::fromLatin1(text));
            continue;
        }
        if (packet->Mode.toLower() != "octet") {
            Refuse(fd, from, device, tftpErrUndefined,
                   QStringLiteral("Firmware is taken in octet mode only"));
            continue;
        }
        const QByteArray announced = d.UpgradeFile();
        // An empty UpgradeFile means nothing was announced, so every request is refused. Otherwise
        // the names must match byte for byte.
        if (announced.isEmpty() || packet->FileName != announced) {
            Refuse(fd, from, device, tftpErrAccessViolation,
                   QStringLiteral("%1 is not the announced upgrade file")
                       .arg(Tftp::CleanText(packet->FileName)));
            continue;
        }
        StartTransfer(device, packet->Options, from);
    }
}

// The transfer gets a fresh socket on the device's address, and the client must send its data
// there. If that socket cannot be opened, the request is refused from the server socket.
void TSimTftp::StartTransfer(int device, const Tftp::TOptions& options, const sockaddr_in& client) {
    TFaults& faults = m_faults[static_cast<size_t>(device)];
    QString error;
    const int fd = OpenSocket(m_devices[static_cast<size_t>(device)]->Identity().Address, 0, error);
    if (fd < 0) {
        Refuse(m_servers[static_cast<size_t>(device)], client, device, tftpErrUndefined, error);
        return;
    }
    auto t = std::make_unique<TTransfer>();
    t->Id = m_nextId++;
    t->Device = device;
    t->Fd = fd;
    t->Client = client;
    t->NoFinalAck = faults.NoFinalAck;
    t->Stray = faults.Stray;
    faults.NoFinalAck = false;
    faults.Stray = false;
    // blksize up to the device's limit; a value it cannot use is ignored (512), as RFC 2347
    // lets a server do; no options at all get a plain ACK 0.
    std::optional<int> granted;
    // Example: with a limit of 1024, a request for 1468 gets OACK blksize=1024 and 1024-byte
    // blocks, while a request for 512 gets 512. Options other than blksize never produce an OACK.
    if (faults.BlockSizeLimit > 0)
        if (const auto value = Tftp::Option(options, "blksize"))
            if (const auto size = Tftp::BlockSizeValue(*value, Tftp::kMaxBlockSize))
                granted = std::min(*size, faults.BlockSizeLimit);
    if (granted) {
        t->BlockSize = *granted;
        t->LastReply = Tftp::Oack({{"blksize", QByteArray::number(*granted)}});
    } else {
        t->LastReply = Tftp::Ack(0);
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    // The id is shifted left by one, leaving bit 0 for the stray socket's tag.
    ev.data.u64 = kTag | kTransferTag | static_cast<uint64_t>(t->Id) << 1;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
    Send(t->Fd, t->LastReply, t->Client);
    // The resend timer starts with the first reply, so an unanswered OACK or ACK 0 is sent again.
    t->ResendAt = MonotonicMs() + kResendMs;
    m_transfers[t->Id] = std::move(t);
}

void TSimTftp::ServeTransfer(uint32_t id, bool stray) {
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    TTransfer& t = *it->second;
    if (stray) {
        CountStrayErrors(t);
        return;
    }
    char buffer[65536];
    for (int n = 0; n < kBatch; ++n) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(t.Fd, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0)
            return;
        const auto packet = Tftp::Parse(QByteArray(buffer, static_cast<int>(got)));
        // Even while the device is quiet, the socket is still drained, but nothing is answered.
        if (m_devices[static_cast<size_t>(t.Device)]->IsQuiet(MonotonicMs()))
            continue;
        if (!SamePeer(from, t.Client)) {
            // A datagram from any other address or port is refused with Unknown transfer ID, and
            // the transfer goes on.
            Send(t.Fd, Tftp::Error(tftpErrUnknownTransferId, "Unknown transfer ID"), from);
            continue;
        }
        if (!packet)
            continue;
        if (packet->Opcode == tftpError) {
            m_status[static_cast<size_t>(t.Device)].Refused =
                QStringLiteral("the client ended the transfer: %1")
                    .arg(Tftp::CleanText(packet->Text));
            Close(id);
            return;
        }
        if (packet->Opcode == tftpData) {
            OnData(t, *packet);
            // OnData may close the transfer, which destroys `t`; reading on would use freed
            // memory.
            if (!m_transfers.count(id))
                return; // finished or refused
        }
    }
}

// A client that notices the ACK sent from the stray port answers it with Unknown transfer ID. Only
// those errors are counted; anything else is drained and ignored.
void TSimTftp::CountStrayErrors(TTransfer& t) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = recv(t.StrayFd, buffer, sizeof buffer, 0);
        if (got < 0)
            return;
        const auto packet = Tftp::Parse(QByteArray(buffer, static_cast<int>(got)));
        if (packet && packet->Opcode == tftpError && packet->ErrorCode == tftpErrUnknownTransferId)
            ++m_status[static_cast<size_t>(t.Device)].StrayErrors;
    }
}

void TSimTftp::OnData(TTransfer& t, const Tftp::TPacket& packet) {
    TFaults& faults = m_faults[static_cast<size_t>(t.Device)];
    // A repeat of the previous block means our ACK was lost, so it is sent again. Example: with
    // Expected 7, block 6 gets ACK 6 again. Any other block number is ignored.
    if (packet.Block == static_cast<uint16_t>(t.Expected - 1)) {
        Send(t.Fd, t.LastReply, t.Client); // our ACK was lost: again
        return;
    }
    if (packet.Block != t.Expected)
        return;
    if (packet.Data.size() > t.BlockSize) {
        Refuse(t.Fd, t.Client, t.Device, tftpErrIllegalOperation,
               QStringLiteral("Block larger than agreed"));
        Close(t.Id);
        return;
    }
    // Images are capped at 64 MiB, and the cap is checked before the block is added.
    if (t.Image.size() + packet.Data.size() > kMaxImage) {
        Refuse(t.Fd, t.Client, t.Device, tftpErrDiskFull, QStringLiteral("Image too large"));
        Close(t.Id);
        return;
    }
    t.Image += packet.Data;
    t.LastReply = Tftp::Ack(t.Expected);
    t.Resends = 0;
    t.ResendAt = MonotonicMs() + kResendMs;
    // A short block, including an empty one, ends the upload. Example: 1024 bytes in 512-byte
    // blocks arrive as 512, 512 and 0.
    const bool final = packet.Data.size() < t.BlockSize;
    ++t.Expected;
    // The stray fault fires once per transfer. Its socket stays open until Close, which counts the
    // client's errors.
    if (t.Stray) {
        // The same ACK from another port: a client that follows it sends the image astray.
        t.Stray = false;
        QString error;
        t.StrayFd =
            OpenSocket(m_devices[static_cast<size_t>(t.Device)]->Identity().Address, 0, error);
        if (t.StrayFd >= 0) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = kTag | kTransferTag | static_cast<uint64_t>(t.Id) << 1 | 1;
            epoll_ctl(m_epoll, EPOLL_CTL_ADD, t.StrayFd, &ev);
            Send(t.StrayFd, t.LastReply, t.Client);
        }
    }
    // Finish sends the final ACK itself, so DropAck never applies to the last block.
    if (final) {
        Finish(t);
        return;
    }
    // The dropped ACK comes back through the resend timer, or when the client repeats the block.
    if (faults.DropAck) {
        faults.DropAck = false;
        return;
    }
    Send(t.Fd, t.LastReply, t.Client);
}

void TSimTftp::Finish(TTransfer& t) {
    TSimDevice& d = *m_devices[static_cast<size_t>(t.Device)];
    const TFirmwareCheck check =
        CheckFirmwareImage(t.Image, d.Identity().ModelCode, m_options.HeaderKey);
    const auto header = ReadFirmwareHeader(t.Image, m_options.HeaderKey);
    QString refusal;
    // The checks run in order: a malformed image (too short, or a bad checksum), then the wrong
    // model, then a payload length that disagrees with the header.
    if (check == TFirmwareCheck::Invalid)
        refusal = t.Image.size() < Firmware::kMinFileSize
                      ? QStringLiteral("Invalid firmware image: too short")
                      : QStringLiteral("Invalid firmware image: bad header checksum");
    else if (check == TFirmwareCheck::Incompatible)
        refusal = QStringLiteral("Firmware is for another model");
    else if (header->PayloadLength != static_cast<uint32_t>(t.Image.size() - Firmware::kHeaderSize))
        refusal = QStringLiteral("Invalid firmware image: size does not match its header");
    if (!refusal.isEmpty()) {
        Refuse(t.Fd, t.Client, t.Device, tftpErrUndefined, refusal);
        Close(t.Id);
        return;
    }
    // The ACK is sent only once the image has passed the checks. With NoFinalAck it is withheld,
    // but the upload still counts.
    if (!t.NoFinalAck)
        Send(t.Fd, t.LastReply, t.Client);
    // The index is copied because Close destroys `t`.
    const int device = t.Device;
    // Even when the device's fate refuses the image, the upgrade is counted and OnInstalled still
    // runs.
    if (d.ImageFate() != TSimDevice::TImageFate::Refuse)
        d.InstallFirmware(t.Image,
                          header->Version.isEmpty() ? QStringLiteral("unknown") : header->Version);
    ++m_status[static_cast<size_t>(device)].Upgrades;
    Close(t.Id);
    if (OnInstalled)
        OnInstalled(device);
}

// An unknown id is ignored. Both sockets are removed from epoll and closed before the entry is
// erased.
void TSimTftp::Close(uint32_t id) {
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    // A fast client can send the whole image while this loop serves the transfer's own
    // socket: the answer to the stray datagram may still wait unread.
    if (it->second->StrayFd >= 0)
        CountStrayErrors(*it->second);
    for (int fd : {it->second->Fd, it->second->StrayFd})
        if (fd >= 0) {
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
            close(fd);
        }
    m_transfers.erase(it);
}

// Returns the earliest resend time among all transfers, or -1 when there are none.
int64_t TSimTftp::NextDue() const {
    int64_t due = -1;
    for (const auto& [id, t] : m_transfers)
        if (due < 0 || t->ResendAt < due)
            due = t->ResendAt;
    return due;
}

void TSimTftp::RunTimers(int64_t nowMs) {
    std::vector<uint32_t> gone;
    // Ids are only collected here and closed after the loop, because Close erases from
    // m_transfers.
    for (auto& [id, t] : m_transfers) {
        if (t->ResendAt > nowMs)
            continue;
        // A client that went away (or a device silenced meanwhile) ends the transfer.
        if (++t->Resends > kMaxResends) {
            m_status[static_cast<size_t>(t->Device)].Refused =
                QStringLiteral("the client stopped sending");
            gone.push_back(id);
            continue;
        }
        // A quiet device still uses up its resends without sending, so a silence of about six
        // seconds ends the transfer. OnData sets Resends back to 0 on each new block.
        if (!m_devices[static_cast<size_t>(t->Device)]->IsQuiet(nowMs))
            Send(t->Fd, t->LastReply, t->Client);
        t->ResendAt = nowMs + kResendMs;
    }
    for (uint32_t id : gone)
        Close(id);
}
