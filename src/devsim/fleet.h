#pragma once
// The running fleet: one UDP socket on every address answers for all devices. Each request
// is served by the device at its destination address (a request to the loopback broadcast
// address by all of them) and answered from that address, so ten thousand devices need no
// ten thousand sockets. It is served from one epoll loop together with the control channel on
// standard input. Delayed answers, the ends of resets and periodic traps are timers of the
// same loop.

#include "core/net/udp_socket.h"
#include "devsim/fleet_options.h"
#include "devsim/sim_device.h"

#include <memory>
#include <queue>
#include <unordered_map>
#include <vector>

class TSimTftp;

class TFleet {
public:
    explicit TFleet(const TFleetOptions& options);
    ~TFleet();
    TFleet(const TFleet&) = delete;
    TFleet& operator=(const TFleet&) = delete;

    // Creates the devices and binds their sockets. Returns an error text, empty on success.
    QString Open();
    uint16_t Port() const { return m_port; }
    // The devices' TFTP port, 0 when they have no TFTP server.
    uint16_t TftpPort() const;
    const std::vector<std::unique_ptr<TSimDevice>>& Devices() const { return m_devices; }
    // The device lines printed at start ("device<TAB>ADDRESS<TAB>PORT<TAB>TYPE<TAB>NAME<TAB>MAC").
    QStringList DeviceLines() const;

    // Serves until "quit", SIGINT or SIGTERM. Returns the process exit code.
    int Run();

    // One control command; returns the reply line ("ok ..." or "error ...").
    QString Execute(const QString& line);

private:
    struct TTimer {
        int64_t Due = 0;
        uint64_t Sequence = 0; // keeps equal due times in order
        enum Kind { Reply, ResetDone, PeriodicTraps } What = Reply;
        int Device = -1;
        TUdpPeer To;
        QByteArray Datagram;
        bool operator>(const TTimer& other) const {
            return Due != other.Due ? Due > other.Due : Sequence > other.Sequence;
        }
    };

    QString Bind(uint16_t port);
    // Serves the requests waiting at the socket, a bounded number per call.
    void Serve();
    void Answer(int device, const char* data, size_t length, const TUdpPeer& from,
                int extraDelayMs);
    // Sends from the device's address now, or with the next batch of answers.
    void Reply(int device, const QByteArray& datagram, const TUdpPeer& to);
    void SendReplies();
    void AddTimer(TTimer timer);
    void RunTimers(int64_t now);
    void ReadControl();
    // Control commands with their own parsing; each returns the reply line.
    QString SetCommand(const QString& line, const std::vector<int>& targets);
    QString TrafficCommand(const QStringList& words, const std::vector<int>& targets);
    QString SendTrap(int device, TSimTrapKind kind, int value);
    // "drop ADDR OID": the reply line.
    QString Drop(const std::vector<int>& targets, const QStringList& words);
    // "refuse ADDR OID": the reply line.
    QString Refuse(const std::vector<int>& targets, const QStringList& words);
    // Silent for the reset time, then a cold-start trap: after "AP Reset" = 1 or new firmware.
    void RestartDevice(int device, int64_t nowMs);
    // Control commands of the firmware upgrade (fleet_control.cpp).
    QString TftpCommand(const QStringList& words, const std::vector<int>& targets);
    QString FirmwareCommand(const std::vector<int>& targets);
    // "macs ADDR N": the reply line.
    QString QualityCommand(const std::vector<int>& targets, const QStringList& words);
    QString MacsCommand(const std::vector<int>& targets, const QStringList& words);
    std::vector<int> Targets(const QString& address, bool allowAll) const;

    TFleetOptions m_options;
    std::vector<std::unique_ptr<TSimDevice>> m_devices;
    TUdpSocket m_socket;
    TDatagramBatch m_requests{64};
    TDatagramBatch m_replies{64};
    std::unordered_map<uint32_t, int> m_byAddress;
    int m_epoll = -1;
    int m_signalFd = -1;
    bool m_stdinOpen = true;
    QByteArray m_stdinBuffer;
    uint16_t m_port = 0;
    bool m_quit = false;
    uint64_t m_sequence = 0;
    bool m_trapToggle = false;
    std::priority_queue<TTimer, std::vector<TTimer>, std::greater<TTimer>> m_timers;
    std::unique_ptr<TSimTftp> m_tftp;
};

int64_t MonotonicMs();
