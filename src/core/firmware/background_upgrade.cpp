#include "core/firmware/background_upgrade.h"

#include "core/common/error.h"

#include <QMetaObject>
#include <QPointer>

namespace {

QString ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

TBackgroundUpgrade::TBackgroundUpgrade(TFirmwareUpgrade& run, QObject* parent)
    : QObject(parent), m_run(run) {
    // Reports from the worker; with one job at a time they come one after another.
    m_run.OnLog = [this](const QString& line) { Post(TLog{line}); };
    m_run.OnWorkBegin = [this](const QString& host, qint64 max) { Post(TWorkBegin{host, max}); };
    m_run.OnWork = [this](const QString& host, qint64 count) { Post(TWork{host, count}); };
    m_run.OnHostDone = [this](const THostUpgradeResult& result) { Post(THostDone{result}); };
    m_run.OnMessage = [this](TUpgradeMessageKind kind, const QString& text) {
        Post(TMessage{kind, text});
    };
}

TBackgroundUpgrade::~TBackgroundUpgrade() {
    Cancel();
    if (m_worker.joinable())
        m_worker.join();
    m_run.OnLog = nullptr;
    m_run.OnWorkBegin = nullptr;
    m_run.OnWork = nullptr;
    m_run.OnHostDone = nullptr;
    m_run.OnMessage = nullptr;
}

bool TBackgroundUpgrade::Start(std::function<void()> job) {
    if (m_busy)
        return false;
    if (m_worker.joinable())
        m_worker.join(); // its last report is in; it has ended or is about to
    m_busy = true;
    m_worker = std::thread(std::move(job));
    return true;
}

bool TBackgroundUpgrade::ReadDeviceModel() {
    return Start([this] {
        QString error;
        try {
            m_run.ReadDeviceModel();
        } catch (...) {
            error = ErrorText(std::current_exception());
        }
        Post(TModelRead{error});
    });
}

bool TBackgroundUpgrade::RunUpgrade(const QString& path) {
    {
        std::lock_guard lock(m_mutex);
        if (m_busy)
            return false;
        m_runUnderWay = true;
    }
    return Start([this, path] {
        TFinished finished;
        try {
            finished.Result = std::make_shared<const TUpgradeResult>(m_run.RunUpgrade(path));
        } catch (...) {
            finished.Error = ErrorText(std::current_exception());
        }
        {
            // A Cancel() from now on finds no run; one that came before is forgotten with it.
            std::lock_guard lock(m_mutex);
            m_runUnderWay = false;
            m_run.ClearAbort();
        }
        Post(std::move(finished));
    });
}

void TBackgroundUpgrade::Cancel() {
    std::lock_guard lock(m_mutex);
    if (m_runUnderWay)
        m_run.Abort();
}

void TBackgroundUpgrade::Post(TEvent event) {
    std::lock_guard lock(m_mutex);
    // Progress of the same transfer: only the latest count matters.
    if (auto* work = std::get_if<TWork>(&event); work && !m_outbox.empty()) {
        if (auto* last = std::get_if<TWork>(&m_outbox.back()); last && last->Host == work->Host) {
            last->Count = work->Count;
            return;
        }
    }
    m_outbox.push_back(std::move(event));
    if (!m_handOverPosted) {
        m_handOverPosted = true;
        // Only `this` travels in Qt's queue; the reports go through the lock above.
        QMetaObject::invokeMethod(
            this, [this] { Deliver(); }, Qt::QueuedConnection);
    }
}

void TBackgroundUpgrade::Deliver() {
    {
        std::lock_guard lock(m_mutex);
        for (TEvent& event : m_outbox)
            m_inbox.push_back(std::move(event));
        m_outbox.clear();
        m_handOverPosted = false;
    }
    // A handler that runs an event loop (a box) must not see later reports overtake earlier
    // ones: the outer delivery goes on with them afterwards.
    if (m_delivering)
        return;
    m_delivering = true;
    const QPointer<TBackgroundUpgrade> self(this);
    while (!m_inbox.empty()) {
        const TEvent event = std::move(m_inbox.front());
        m_inbox.pop_front();
        // A job's last report: nothing of it follows, and its handler may start the next
        // job (whose reports must not wait for the handler) or delete this object.
        const bool last =
            std::holds_alternative<TModelRead>(event) || std::holds_alternative<TFinished>(event);
        if (last)
            m_delivering = false;
        Emit(event);
        if (last || !self)
            return;
    }
    m_delivering = false;
}

void TBackgroundUpgrade::EndJob() {
    if (m_worker.joinable())
        m_worker.join(); // the job has posted its last report
    m_busy = false;
}

void TBackgroundUpgrade::Emit(const TEvent& event) {
    if (const auto* e = std::get_if<TModelRead>(&event)) {
        EndJob();
        emit ModelRead(e->Error);
    } else if (const auto* e = std::get_if<TLog>(&event)) {
        emit Log(e->Line);
    } else if (const auto* e = std::get_if<TWorkBegin>(&event)) {
        emit WorkBegin(e->Host, e->Max);
    } else if (const auto* e = std::get_if<TWork>(&event)) {
        emit Work(e->Host, e->Count);
    } else if (const auto* e = std::get_if<THostDone>(&event)) {
        emit HostDone(e->Result);
    } else if (const auto* e = std::get_if<TMessage>(&event)) {
        emit Message(e->Kind, e->Text);
    } else if (const auto* e = std::get_if<TFinished>(&event)) {
        EndJob();
        if (e->Result)
            emit Finished(*e->Result);
        else
            emit Failed(e->Error);
    }
}
