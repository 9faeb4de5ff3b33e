#pragma once
// The devices' TFTP servers: each device takes a firmware image by a write request on its own
// loopback address, as the real ones do. Only the name last written to "Upgrade File" is
// accepted; each transfer gets a new port; blksize is granted up to a limit (or options are
// not supported); the finished image is checked like a device checks it (size, checksum,
// model code) and kept in memory, never written to a file. A device that took an image
// restarts (the fleet's reset path) and then reports the image's version.
//
// The sockets are served from the fleet's epoll loop: their epoll tags are those for which
// IsTag is true; the fleet hands them to Serve and runs the timers.

#include "core/firmware/tftp_packet.h"
#include "devsim/fleet_options.h"
#include "devsim/sim_device.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <unordered_map>
#include <vector>

class TSimTftp {
public:
    // Faults put on a device from the control channel; the first three act once.
    struct TFaults {
        bool DropAck = false;    // the next ACK of a data block is not sent
        bool NoFinalAck = false; // the last block of the next transfer is never acknowledged
        std::optional<std::pair<uint16_t, QByteArray>> Error; // refuses the next request
        bool Stray = false;     // the next transfer gets an ACK from another port first
        int BlockSizeLimit = 0; // the largest blksize granted; 0: no option support
    };
    struct TStatus {
        int Upgrades = 0;    // images taken
        int StrayErrors = 0; // ERROR 5 answers to stray datagrams
        QString Refused;     // the last refusal's text
    };

    TSimTftp(const std::vector<std::unique_ptr<TSimDevice>>& devices, const TFleetOptions& options);
    ~TSimTftp();
    TSimTftp(const TSimTftp&) = delete;
    TSimTftp& operator=(const TSimTftp&) = delete;

    // Binds a server socket on every device address at `port` (0: one free on all) and adds
    // it to `epoll`. Returns an error text, empty on success.
    QString Open(int epoll, uint16_t port);
    uint16_t Port() const { return m_port; }

    static bool IsTag(uint64_t tag);
    void Serve(uint64_t tag);
    // The next time a timer is due (monotonic ms), or -1.
    int64_t NextDue() const;
    void RunTimers(int64_t nowMs);

    TFaults& Faults(int device) { return m_faults[static_cast<size_t>(device)]; }
    const TStatus& Status(int device) const { return m_status[static_cast<size_t>(device)]; }

    // Called when a device took an image; the fleet restarts it.
    std::function<void(int device)> OnInstalled;

private:
    struct TTransfer;

    void ServeRequest(int device);
    void ServeTransfer(uint32_t id, bool stray);
    // Takes what waits at a transfer's stray socket; counts the clients' ERROR 5 answers.
    void CountStrayErrors(TTransfer& t);
    void StartTransfer(int device, const Tftp::TOptions& options, const sockaddr_in& client);
    void OnData(TTransfer& t, const Tftp::TPacket& packet);
    void Finish(TTransfer& t);
    void Refuse(int fd, const sockaddr_in& to, int device, uint16_t code, const QString& text);
    void Send(int fd, const QByteArray& datagram, const sockaddr_in& to);
    void Close(uint32_t id);
    int OpenSocket(uint32_t address, uint16_t port, QString& error);

    const std::vector<std::unique_ptr<TSimDevice>>& m_devices;
    const TFleetOptions& m_options;
    std::vector<int> m_servers; // per device
    std::vector<TFaults> m_faults;
    std::vector<TStatus> m_status;
    std::unordered_map<uint32_t, std::unique_ptr<TTransfer>> m_transfers;
    uint32_t m_nextId = 1;
    int m_epoll = -1;
    uint16_t m_port = 0;
};
