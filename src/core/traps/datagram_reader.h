#pragma once
// Keeps a UDP endpoint's kernel buffer empty: a small thread reads every datagram as soon
// as it arrives (many per system call), decodes it and queues the well-formed ones that the
// filter accepts. The owner takes them from the queue in arrival order on its own thread.
// Without this a burst of traps or discovery answers overflows the kernel buffer while the
// GUI thread is busy.

#include "core/snmp/snmp_message.h"

#include <QString>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TManager;

struct TReceivedDatagram {
    TSnmpMessage Message;
    QString Sender;
    quint16 SenderPort = 0;
};

class TDatagramReader {
public:
    // Queued messages beyond this are dropped (and counted): a flood must not eat memory.
    static constexpr std::size_t kMaxQueued = 200000;
    // Datagrams taken per system call.
    static constexpr int kBatchSize = 64;

    // `accept` runs on the reader thread for each decoded message; `wake` runs on the reader
    // thread when the queue goes from empty to not empty (the owner then calls Take).
    TDatagramReader(TManager& manager, std::function<bool(const TSnmpMessage&)> accept,
                    std::function<void()> wake);
    ~TDatagramReader();
    TDatagramReader(const TDatagramReader&) = delete;
    TDatagramReader& operator=(const TDatagramReader&) = delete;

    // Start after the manager's endpoint is open; Stop before it is closed. While it runs
    // the manager refuses waited requests (they would race this thread for the answer).
    void Start();
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // Moves up to `limit` queued datagrams (all for a negative limit) into `out`, oldest
    // first. Returns how many are still queued.
    std::size_t Take(std::deque<TReceivedDatagram>& out, int limit = -1);
    std::size_t Queued() const;
    // Datagrams read but not queued: malformed, refused by the filter, or over the cap.
    quint64 Dropped() const { return m_dropped.load(); }
    quint64 Received() const { return m_received.load(); }

private:
    void Run();
    void Queue(std::vector<TReceivedDatagram>& datagrams);

    TManager& m_manager;
    std::function<bool(const TSnmpMessage&)> m_accept;
    std::function<void()> m_wake;
    std::thread m_thread;
    int m_stopFd = -1;
    mutable std::mutex m_mutex;
    std::deque<TReceivedDatagram> m_queue;
    std::atomic<quint64> m_dropped{0};
    std::atomic<quint64> m_received{0};
};
