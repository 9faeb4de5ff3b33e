#include "gui/monitor/window_request.h"

#include "core/common/error.h"
#include "core/snmp/oid_manager.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

QEvent::Type ResultEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

TWindowRequest::TWindowRequest(QObject* parent) : QObject(parent) {}

TWindowRequest::~TWindowRequest() {
    // The result posted to this object is discarded with it.
    if (m_thread.joinable())
        m_thread.join();
}

bool TWindowRequest::Run(TOidManager& manager, std::function<void(TOidManager&)> work,
                         std::function<void(const std::optional<QString>& error)> done) {
    if (m_busy)
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the previous read has ended; its result was delivered
    m_busy = true;
    m_done = std::move(done);
    m_thread = std::thread([this, &manager, work = std::move(work)]() mutable {
        std::optional<QString> error;
        try {
            work(manager);
        } catch (const EError& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        work = nullptr; // what it captured is let go here, before the hand-over
        {
            std::lock_guard lock(m_mutex);
            m_error = std::move(error);
            m_finished = true;
        }
        QCoreApplication::postEvent(this, new QEvent(ResultEventType()));
    });
    return true;
}

void TWindowRequest::customEvent(QEvent*) {
    // Our result event is the only one posted to this object. (Its type is not read here:
    // the event was made by the worker, and its hand-over is Qt's.)
    std::optional<QString> error;
    {
        std::lock_guard lock(m_mutex);
        if (!m_finished)
            return;
        m_finished = false;
        error = std::exchange(m_error, std::nullopt);
    }
    m_busy = false;
    const std::function<void(const std::optional<QString>&)> done = std::exchange(m_done, {});
    if (done)
        done(error);
}
