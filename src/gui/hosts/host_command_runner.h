#pragma once
// The hosts view's commands that wait on a device, run so that the window thread never does:
// Reset and Load Default (and the restart after a configuration dialog's OK) write through
// THostWrites one row after another; Upgrade Firmware reads the device model through the
// upgrade window's own run before it shows the window.
//
// While a command is out the view shows the busy pointer during each request, drops the
// operator's input, refuses to close, and its commands are off (Busy(), BusyChanged). Boxes
// come in the order of the writes, each before the next write is sent, as when the writes
// were made one after another on the window's thread.

#include "core/hosts/host_writes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class QWidget;
class TBusyInputGuard;
class TDialogServices;
class TFormUpdateFirmware;
class THostList;
struct THostRow;

class THostCommandRunner : public QObject {
    Q_OBJECT
public:
    // `view` owns the runner; rows come from `hosts`; boxes go through `services`.
    THostCommandRunner(QWidget& view, THostList& hosts, TDialogServices& services);
    ~THostCommandRunner() override;

    bool Busy() const { return m_busy; }

    // For each row in turn, when its turn comes and it is still in the list (and, with
    // `onlyOnline`, still answering): with `loadDefault` "Load Default" = 1 first, then
    // "AP Reset" = 1 (also when the first write failed). A reset written makes the row
    // "On Reset"; each failure shows an error box with its message. Rows of product types the
    // commands do not serve are passed over. Nothing when Busy.
    void ResetRows(const QList<THostRow*>& rows, bool loadDefault, bool onlyOnline);

    // Reads the device model through `form` (busy pointer), then shows the form modally; a
    // model that cannot be read is shown in an error box and the form is not shown.
    // `finished` runs afterwards in every case, then the form is freed. Nothing but
    // `finished` when Busy.
    void UpgradeFirmware(std::unique_ptr<TFormUpdateFirmware> form, std::function<void()> finished);

signals:
    void BusyChanged(bool busy);

private:
    struct TStep {
        THostRow* Row;
        THostWriteKind Kind;
        bool FirstOfRow; // the row is checked before it; when it fails, the row is passed over
        bool OnlyOnline;
    };

    void SetBusy(bool busy);
    void SetWaitCursor(bool on);
    bool RowPresent(const THostRow* row) const;
    void NextWrite();
    void Written(const TStep& step, const std::optional<QString>& error);
    void ModelRead(const QString& error);

    QWidget& m_view;
    THostList& m_hosts;
    TDialogServices& m_services;
    TBusyInputGuard* m_guard; // child of the view
    THostWrites m_writes;
    bool m_busy = false;
    bool m_waitCursor = false;
    std::deque<TStep> m_steps;
    std::unique_ptr<TFormUpdateFirmware> m_form;
    std::function<void()> m_upgradeFinished;
};
