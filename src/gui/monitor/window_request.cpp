#include "gui/monitor/window_request.h"

#include "core/common/error.h"
#include "core/snmp/oid_manager.h"

#include <QMetaObject>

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
    m_thread = std::thread([this, &manager, work = std::move(work), done = std::move(done)] {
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
        QMetaObject::invokeMethod(
            this,
            [this, error, done] {
                m_busy = false;
                done(error);
            },
            Qt::QueuedConnection);
    });
    return true;
}
