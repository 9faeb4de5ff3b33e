/*
 * Runs the reader thread. Start makes an eventfd used only to stop it, marks the manager as having
 * a reader, and launches Run. Run polls the manager's socket and that eventfd, drains waiting
 * datagrams in batches, decodes and filters them, and appends them to a capped queue under
 * m_mutex. Take and Queued run on the owner's thread. wake fires only when the queue turns
 * non-empty, so the owner must drain with Take instead of expecting one call per datagram.
 */
#include "core/traps/datagram_reader.h"

#include "core/snmp/manager.h"
#include "core/snmp/snmp_codec.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

TDatagramReader::TDatagramReader(TManager& manager, std::function<bool(const TSnmpMessage&)> accept,
                                 std::function<void()> wake)
    : m_manager(manager), m_accept(std::move(accept)), m_wake(std::move(wake)) {}

TDatagramReader::~TDatagramReader() {
    Stop();
}

void TDatagramReader::Start() {
    if (m_thread.joinable())
        return;
    // Stop writes 1 to this eventfd, which poll then reports readable. If it cannot be created,
    // Run returns at once.
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // From now on this thread takes the endpoint's datagrams: no waited request may compete.
    m_manager.SetReaderAttached(true);
    m_thread = std::thread([this] { Run(); });
}

void TDatagramReader::Stop() {
    if (!m_thread.joinable())
        return;
    const uint64_t one = 1;
    if (m_stopFd >= 0)
        (void)!::write(m_stopFd, &one, sizeof one);
    m_thread.join();
    m_manager.SetReaderAttached(false);
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
        m_stopFd = -1;
    }
}

std::size_t TDatagramReader::Take(std::deque<TReceivedDatagram>& out, int limit) {
    std::lock_guard lock(m_mutex);
    // A negative limit, or one at least the queue size, moves everything and returns 0. With 10
    // queued and limit 4, the 4 oldest move and 6 is returned.
    if (limit < 0 || static_cast<std::size_t>(limit) >= m_queue.size()) {
        for (auto& datagram : m_queue)
            out.push_back(std::move(datagram));
        m_queue.clear();
        return 0;
    }
    for (int i = 0; i < limit; ++i) {
        out.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    return m_queue.size();
}

std::size_t TDatagramReader::Queued() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void TDatagramReader::Run() {
    const int socket = m_manager.SocketDescriptor();
    if (socket < 0 || m_stopFd < 0)
        return;
    pollfd fds[2] = {{socket, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    // A burst is taken many datagrams per system call and queued a batch at a time.
    TDatagramBatch batch(kBatchSize);
    std::vector<TReceivedDatagram> decoded;
    decoded.reserve(kBatchSize);
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop event is checked before the socket, so a pending stop ends the thread even
        // while datagrams are still waiting.
        if (fds[1].revents)
            return;
        // Read everything waiting before going back to sleep.
        for (;;) {
            // Keeps reading until ReceiveBatch reports none, so one wake-up empties the backlog.
            const int count = m_manager.ReceiveBatch(batch);
            if (count == 0)
                break;
            m_received.fetch_add(static_cast<quint64>(count), std::memory_order_relaxed);
            decoded.clear();
            for (int i = 0; i < count; ++i) {
                TReceivedDatagram datagram;
                // A truncated datagram, a decode failure or a filter refusal is only counted as
                // dropped; its sender is never formatted.
                if (batch.Truncated(i) ||
                    !SnmpCodec::Decode(batch.Data(i), static_cast<size_t>(batch.Size(i)),
                                       datagram.Message) ||
                    (m_accept && !m_accept(datagram.Message))) {
                    m_dropped.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                datagram.Sender = batch.Peer(i).AddressText();
                datagram.SenderPort = batch.Peer(i).Port;
                decoded.push_back(std::move(datagram));
            }
            Queue(decoded);
        }
    }
}

void TDatagramReader::Queue(std::vector<TReceivedDatagram>& datagrams) {
    if (datagrams.empty())
        return;
    // Emptiness is sampled under the lock. wake runs after the lock is released, so a wake that
    // calls Take directly does not block on m_mutex.
    bool wasEmpty;
    {
        std::lock_guard lock(m_mutex);
        wasEmpty = m_queue.empty();
        for (TReceivedDatagram& datagram : datagrams) {
            // Once the cap is reached the newest datagrams are the ones dropped and counted.
            if (m_queue.size() >= kMaxQueued) {
                m_dropped.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            m_queue.push_back(std::move(datagram));
        }
    }
    if (wasEmpty && m_wake)
        m_wake();
}
