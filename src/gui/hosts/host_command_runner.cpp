/*
 * Runs the hosts view's device commands as chains of asynchronous requests, never blocking the
 * window thread. ResetRows queues one or two write steps per row, and NextWrite sends them one at
 * a time; each reply comes back through Written, which resumes the chain. UpgradeFirmware keeps
 * the form until its model read is reported to ModelRead. m_busy drives the input guard and
 * BusyChanged, and m_waitCursor keeps the override cursor balanced.
 */
#include "gui/hosts/host_command_runner.h"

#include "core/common/error.h"
#include "core/hosts/host_list.h"
#include "gui/app/busy_input_guard.h"
#include "gui/app/dialog_services.h"
#include "gui/firmware/form_update_firmware.h"

#include <QApplication>
#include <QWidget>

THostCommandRunner::THostCommandRunner(QWidget& view, THostList& hosts, TDialogServices& services)
    : QObject(&view), m_view(view), m_hosts(hosts), m_services(services),
      m_guard(new TBusyInputGuard(view)) {}

THostCommandRunner::~THostCommandRunner() {
    m_form.reset(); // its run ends first
    SetWaitCursor(false);
}

void THostCommandRunner::SetBusy(bool busy) {
    // Repeated calls change nothing and emit no second BusyChanged.
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_guard->SetBusy(busy);
    emit BusyChanged(busy);
}

void THostCommandRunner::SetWaitCursor(bool on) {
    // Only real changes push or pop, so each setOverrideCursor has exactly one matching restore.
    if (m_waitCursor == on)
        return;
    m_waitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool THostCommandRunner::RowPresent(const THostRow* row) const {
    return m_hosts.Model().IndexOf(row) >= 0;
}

void THostCommandRunner::ResetRows(const QList<THostRow*>& rows, bool loadDefault,
                                   bool onlyOnline) {
    if (m_busy)
        return;
    // With loadDefault and rows A and B, the queue is A LoadDefault (first), A Reset, B
    // LoadDefault (first), B Reset. Without loadDefault it is a single Reset per row, marked
    // first.
    for (THostRow* row : rows) {
        if (loadDefault)
            m_steps.push_back({row, THostWriteKind::LoadDefault, true, onlyOnline});
        m_steps.push_back({row, THostWriteKind::Reset, !loadDefault, onlyOnline});
    }
    SetBusy(true);
    NextWrite();
}

void THostCommandRunner::NextWrite() {
    while (!m_steps.empty()) {
        const TStep step = m_steps.front();
        m_steps.pop_front();
        // A row can leave the list while an earlier write is out, so presence is checked when its
        // step's turn comes. The online check applies only to a row's first step, so a Reset still
        // follows a LoadDefault.
        bool go = RowPresent(step.Row);
        if (go && step.FirstOfRow && step.OnlyOnline)
            go = step.Row->Device.Status == hsOnline;
        if (go) {
            const THostRow* row = step.Row;
            go = m_writes.Write(
                row->Device.Address, row->Device.ProductType, step.Kind,
                [this, step](const std::optional<QString>& error) { Written(step, error); });
        }
        // One write is now out, and busy stays set until Written continues the chain.
        if (go) {
            SetWaitCursor(true);
            return;
        }
        // Passed over: so are the row's later writes.
        if (step.FirstOfRow)
            while (!m_steps.empty() && m_steps.front().Row == step.Row &&
                   !m_steps.front().FirstOfRow)
                m_steps.pop_front();
    }
    // Reached only when the queue is empty and no write was sent.
    SetBusy(false);
}

void THostCommandRunner::Written(const TStep& step, const std::optional<QString>& error) {
    SetWaitCursor(false);
    if (error) {
        // A failure with an empty message shows no box.
        if (!error->isEmpty())
            m_services.ErrorBox(&m_view, *error, QStringLiteral("Error"));
    } else if (step.Kind == THostWriteKind::Reset && RowPresent(step.Row)) {
        m_hosts.MarkOnReset(step.Row);
    }
    NextWrite();
}

void THostCommandRunner::UpgradeFirmware(std::unique_ptr<TFormUpdateFirmware> form,
                                         std::function<void()> finished) {
    if (m_busy || !form) {
        if (finished)
            finished();
        return;
    }
    m_form = std::move(form);
    m_upgradeFinished = std::move(finished);
    // Queued: the window is shown outside the delivery of the form's own reports.
    connect(m_form.get(), &TFormUpdateFirmware::DeviceModelRead, this,
            &THostCommandRunner::ModelRead, Qt::QueuedConnection);
    SetBusy(true);
    SetWaitCursor(true);
    m_form->ReadDeviceModel();
}

void THostCommandRunner::ModelRead(const QString& error) {
    SetWaitCursor(false);
    if (!error.isEmpty()) {
        m_services.ErrorBox(&m_view, error, QStringLiteral("Error"));
    } else {
        try {
            m_services.ExecDialog(*m_form);
        } catch (const EError& e) {
            m_services.ErrorBox(&m_view, e.Message(), QStringLiteral("Error"));
        } catch (const std::exception& e) {
            m_services.ErrorBox(&m_view, QString::fromLocal8Bit(e.what()), QStringLiteral("Error"));
        }
    }
    // The callback is taken into a local and the member cleared, so it runs once, after busy is
    // lifted and before the form is freed.
    const std::function<void()> finished = std::move(m_upgradeFinished);
    m_upgradeFinished = nullptr;
    SetBusy(false);
    if (finished)
        finished();
    m_form.reset();
}
