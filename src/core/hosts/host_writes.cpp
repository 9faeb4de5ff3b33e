/*
 * Runs one SetRequest at a time on a worker thread and hands its outcome back on the object's own
 * thread. Write marks the object busy and starts the worker. The worker leaves its error under the
 * mutex and queues Delivered, which clears the busy mark and calls the stored callback.
 */
#include "core/hosts/host_writes.h"

#include "core/common/error.h"
#include "core/hosts/row_poll.h"
#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"

#include <QMetaObject>
#include <mutex>

THostWrites::THostWrites(QObject* parent) : QObject(parent) {}

THostWrites::~THostWrites() {
    // Joined so that the worker, which uses this object's members, never outlives it.
    if (m_worker.joinable())
        m_worker.join();
}

TMibArray THostWrites::WriteList(THostWriteKind kind, uint8_t productType) {
    TMibArray mibs =
        DeviceMibs(kind == THostWriteKind::Reset ? ResetMibs : LoadDefaultMibs, productType);
    for (TMib& mib : mibs)
        mib.Value = QStringLiteral("1");
    return mibs;
}

bool THostWrites::Write(const QString& host, uint8_t productType, THostWriteKind kind, TDone done) {
    if (m_busy || !IsManagedProduct(productType))
        return false;
    // A std::thread that is still joinable must be joined before it is replaced, because assigning
    // over it terminates the program.
    if (m_worker.joinable())
        m_worker.join(); // the last write has ended; its outcome was delivered
    m_busy = true;
    m_done = std::move(done);
    m_worker = std::thread([this, host, mibs = WriteList(kind, productType)] {
        std::optional<QString> error;
        try {
            if (!m_manager) {
                auto manager = std::make_unique<TOidManager>();
                manager->Open(); // time-out 1000 ms
                m_manager = std::move(manager);
            }
            m_manager->SetMibs(host, mibs, 0);
        } catch (const EError& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        {
            std::lock_guard lock(m_mutex);
            m_error = error;
        }
        // Only `this` travels in Qt's queue; the outcome goes through the lock above, which
        // the thread sanitizer sees (Qt's own queue lock it does not).
        QMetaObject::invokeMethod(
            this, [this] { Delivered(); }, Qt::QueuedConnection);
    });
    return true;
}

void THostWrites::Delivered() {
    std::optional<QString> error;
    {
        std::lock_guard lock(m_mutex);
        error = std::move(m_error);
        m_error.reset();
    }
    m_busy = false;
    // The callback is moved out and the busy mark cleared before the call, so the callback may
    // start the next write.
    const TDone done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(error);
}
