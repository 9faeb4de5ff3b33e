#pragma once
// The logic behind the hosts view: the rows, one background poll per row, the answers that
// identify a device and fill its row, and the commands that write to a device. It runs in
// the window thread only. The rows' polls run on the view's own poll engine (one worker
// thread and one endpoint for all of them), whose results reach the rows through the poll
// callbacks, many rows per turn of the event loop.

#include "core/hosts/host_rows_model.h"
#include "core/hosts/poll_registry.h"
#include "core/poll/poll_engine.h"
#include "core/snmp/mib.h"

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>

class THostList : public QObject {
    Q_OBJECT
public:
    // `timeout` and `refreshInterval` in ms, as the frame window holds them.
    THostList(int timeout, int refreshInterval, QObject* parent = nullptr);
    ~THostList() override;

    THostRowsModel& Model() { return m_model; }
    const THostRowsModel& Model() const { return m_model; }
    const TPollRegistry& Polls() const { return m_polls; }
    // The row's poll, nullptr when it has none.
    TMibPoll* PollThread(const THostRow* row) const;
    TPollEngine& Engine() { return *m_engine; }

    int FTimeout;
    int FRefreshInterval;
    // True while CloseAllConnections runs: no rows are added meanwhile.
    bool Closing = false;

    // A new row for `address` (status new, the view's timeout and interval) with its poll.
    THostRow* AddHost(const QString& address);
    // AddHost for each address, the rows appended in one step (a burst of discovery answers).
    QList<THostRow*> AddHosts(const QStringList& addresses);
    // AddHosts for agents that answered a discovery (HostsDiscovered tells of them).
    QList<THostRow*> AddDiscoveredHosts(const QStringList& addresses);
    // A row read from a host table file: the file's texts, no poll yet (StartPolls starts it).
    THostRow* AddImportedRow(const TDeviceInfo& device);
    // The identifying poll of a row with the row's own timeout and interval.
    void StartPoll(THostRow* row);
    // A fresh identifying poll with the view's timeout and interval, unless one runs.
    void RestartPoll(THostRow* row);
    void StopRowPoll(THostRow* row);
    // Stops the poll, deletes the registry entry and the row with its records.
    void RemoveRow(THostRow* row);
    // Removes several rows (a poll stops at once, whatever it is waiting for).
    void RemoveRows(const QList<THostRow*>& rows);
    // StartPoll for every row without a registry entry, in list order.
    void StartPolls();
    // Stops every poll but keeps the rows and entries (new settings are coming).
    void StopAllPolls();
    // RestartPoll for every row, first to last.
    void RestartPolls();
    // Stops every poll at once, then removes every row, last first; `onHost` runs before
    // each row.
    void CloseAllConnections(const std::function<void(const QString& host)>& onHost = {});
    // The edit command: the row takes the new address everywhere and is identified afresh.
    void ChangeAddress(THostRow* row, const QString& address);
    // The device of a polled row answered discovery again: a fresh identifying poll with the
    // times of the row's poll, so a new name (or type, MAC address, features) shows. The row
    // keeps its texts until the poll has read them. Nothing for a row whose poll is stopped.
    void Reidentify(THostRow* row);

    // The row's device was told to restart ("AP Reset" written, THostWrites): it is
    // "On Reset" until it answers again.
    void MarkOnReset(THostRow* row);
    // The seconds a poll request waits at most for the given rows (at least 1).
    int PollWaitSeconds(const QList<THostRow*>& rows) const;

    // A poll callback found no row for its record: the rows and the registry disagree.
    // The view shows "Asynchronous UI Error" and ends the program; the default aborts.
    std::function<void()> OnInconsistent;

    // The row callbacks of each row's poll.
    void RowPollDone(THostInfo& hostInfo, TMibArray& mibs, bool& settled);
    void RowPollFailed(THostInfo& hostInfo, const QString& errorText);

signals:
    // Rows were added or removed, or a row's status changed (for status and count texts).
    void RowStatusChanged(THostRow* row);
    // Every cycle of a row's poll, once the row took it: `mibs` the answer, null for a failed
    // cycle; `statusBefore` the row's status before the cycle.
    void RowPolled(const THostRow* row, const TMibArray* mibs, quint8 statusBefore);
    // Rows added for agents that answered a discovery.
    void HostsDiscovered(const QList<THostRow*>& rows);

private:
    TMibPoll* NewPoll(THostRow* row, int timeout, int interval);
    THostRow* RowForCallback(const THostInfo& hostInfo);

    THostRowsModel m_model;
    TPollRegistry m_polls;
    std::unique_ptr<TPollEngine> m_engine;
    QElapsedTimer m_clock; // when each answer was taken, for the restart check
};
