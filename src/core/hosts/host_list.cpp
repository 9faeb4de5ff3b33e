/*
 * Keeps the hosts view's rows in m_model and, in m_polls, a registry entry per row that holds the
 * row's running poll from m_engine and its timeout. Rows are added first, and polls are started
 * for them afterwards. Poll results come back through RowPollDone and RowPollFailed, which find
 * the row by its device record, update it and emit signals. Stopping a poll goes through
 * m_engine->Finish, which may run callbacks that change the rows or the registry. For that reason,
 * the callers look the row and its entry up again afterwards. CloseAllConnections, which the
 * destructor also runs, ends every poll before it deletes any row.
 */
#include "core/hosts/host_list.h"

#include "core/hosts/row_poll.h"
#include "core/poll/poll_engine.h"
#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"

#include <QtGlobal>
#include <algorithm>

THostList::THostList(int timeout, int refreshInterval, QObject* parent)
    : QObject(parent), FTimeout(timeout), FRefreshInterval(refreshInterval),
      m_engine(std::make_unique<TPollEngine>()) {
    // The default handler ends the process; the view replaces it with its own handler.
    OnInconsistent = [] { qFatal("Asynchronous UI Error"); };
    // m_clock gives the elapsed time that RowPollDone passes with each answer.
    m_clock.start();
}

THostList::~THostList() {
    CloseAllConnections();
}

TMibPoll* THostList::PollThread(const THostRow* row) const {
    const TPollEntry* entry = m_polls.Find(row);
    return entry ? entry->Thread : nullptr;
}

THostRow* THostList::AddHost(const QString& address) {
    return AddHosts({address}).value(0);
}

QList<THostRow*> THostList::AddHosts(const QStringList& addresses) {
    std::vector<std::unique_ptr<THostRow>> rows;
    rows.reserve(static_cast<size_t>(addresses.size()));
    for (const QString& address : addresses) {
        auto row = std::make_unique<THostRow>();
        row->Caption = address;
        row->ImageIndex = imgNew;
        row->Device.Address = address;
        row->Device.Status = hsNew;
        row->Device.SnmpTimeout = FTimeout;
        row->Device.RefreshInterval = FRefreshInterval;
        rows.push_back(std::move(row));
    }
    QList<THostRow*> added;
    // Polls start only after the rows are in the model, because the callbacks look up their row
    // there.
    for (THostRow* row : m_model.Append(std::move(rows))) {
        StartPoll(row);
        emit RowStatusChanged(row);
        added << row;
    }
    return added;
}

QList<THostRow*> THostList::AddDiscoveredHosts(const QStringList& addresses) {
    const QList<THostRow*> added = AddHosts(addresses);
    emit HostsDiscovered(added);
    return added;
}

THostRow* THostList::AddImportedRow(const TDeviceInfo& device) {
    auto row = std::make_unique<THostRow>();
    row->Device = device;
    // Whatever status the file held, an imported row starts as new.
    row->Device.Status = hsNew;
    row->Caption = device.Address;
    row->SubItems[siName] = device.DeviceName;
    row->SubItems[siType] = ProductTypeName(device.ProductType);
    row->SubItems[siMac] = device.MacAddress;
    // The first poll identifies the device afresh; "Type" keeps the file's name until then.
    row->Device.ProductType = ptUnknown;
    row->ImageIndex = imgNew;
    THostRow* added = m_model.Append(std::move(row));
    emit RowStatusChanged(added);
    return added;
}

TMibPoll* THostList::NewPoll(THostRow* row, int timeout, int interval) {
    // Both callbacks capture this. The destructor ends every poll (through CloseAllConnections)
    // before the list goes away.
    TPollEvent onAfterPoll = [this](THostInfo& hostInfo, TMibArray& mibs, bool& settled) {
        RowPollDone(hostInfo, mibs, settled);
    };
    TPollError onPollError = [this](THostInfo& hostInfo, const QString& errorText) {
        RowPollFailed(hostInfo, errorText);
    };
    // Every poll starts with the identification variables; RowPollDone may later switch the set.
    return m_engine->Start(row->HostInfo, IdentificationMibs(), onAfterPoll, onPollError, interval,
                           timeout);
}

void THostList::StartPoll(THostRow* row) {
    const int timeout = row->Device.SnmpTimeout;
    TMibPoll* poll = NewPoll(row, timeout, row->Device.RefreshInterval);
    TPollEntry* entry = m_polls.Add(row, row->Caption, poll);
    // The timeout is kept on the entry so that PollWaitSeconds can read it.
    entry->Timeout = timeout;
}

void THostList::RestartPoll(THostRow* row) {
    TPollEntry* entry = m_polls.Find(row);
    // A row whose poll runs keeps it; only a row with no entry, or a stopped one, gets a new poll.
    if (entry && entry->Thread)
        return;
    // The product type is cleared so that the new poll identifies the device again.
    row->Device.ProductType = ptUnknown;
    TMibPoll* poll = NewPoll(row, FTimeout, FRefreshInterval);
    entry = m_polls.Add(row, row->Caption, poll);
    entry->Timeout = FTimeout;
}

void THostList::StopRowPoll(THostRow* row) {
    TPollEntry* entry = m_polls.Find(row);
    if (!entry || !entry->Thread)
        return;
    // The entry keeps its poll while it ends: a result it already handed over still runs
    // now and may replace its variables.
    TMibPoll* poll = entry->Thread;
    m_engine->Finish(poll);
    // The entry is looked up again, because the callbacks run during Finish may have removed it.
    if ((entry = m_polls.Find(row)))
        entry->Thread = nullptr;
}

void THostList::RemoveRow(THostRow* row) {
    // This returns at once for a row that is already gone, such as a duplicate in a RemoveRows
    // list.
    if (m_model.IndexOf(row) < 0)
        return;
    StopRowPoll(row);
    // Callbacks served while stopping may have run anything; look the row up again.
    if (m_model.IndexOf(row) < 0)
        return;
    m_polls.Remove(row);
    // taken holds the row until the function returns, so the row is freed only after the signal.
    std::unique_ptr<THostRow> taken = m_model.Take(row);
    emit RowStatusChanged(nullptr);
}

void THostList::RemoveRows(const QList<THostRow*>& rows) {
    // Last first: the rows before a removed one keep their positions.
    QList<THostRow*> ordered = rows;
    // Rows no longer in the model have index -1 and sort last, where RemoveRow skips them.
    std::sort(ordered.begin(), ordered.end(), [this](const THostRow* a, const THostRow* b) {
        return m_model.IndexOf(a) > m_model.IndexOf(b);
    });
    for (THostRow* row : ordered)
        RemoveRow(row);
}

void THostList::StartPolls() {
    for (int i = 0; i < m_model.Count(); ++i) {
        THostRow* row = m_model.Row(i);
        // Rows that already have an entry are skipped, so calling this twice does not start a
        // second poll.
        if (!m_polls.Find(row))
            StartPoll(row);
    }
}

void THostList::StopAllPolls() {
    m_engine->FinishAll();
    // The entries stay with no thread, so RestartPolls gives every row a new poll.
    for (int i = 0; i < m_polls.Count(); ++i)
        m_polls.At(i)->Thread = nullptr;
}

void THostList::RestartPolls() {
    for (int i = 0; i < m_model.Count(); ++i)
        RestartPoll(m_model.Row(i));
}

void THostList::CloseAllConnections(const std::function<void(const QString& host)>& onHost) {
    // The guard stops a nested call, for example from onHost, from starting a second close.
    if (Closing)
        return;
    Closing = true;
    // Every poll ends here, whatever it is waiting for; the rows go afterwards.
    m_engine->FinishAll();
    for (int i = 0; i < m_polls.Count(); ++i)
        m_polls.At(i)->Thread = nullptr;
    // Each pass removes the last entry, through RemoveRow or Remove, so the loop ends. The threads
    // are already cleared, so StopRowPoll returns at once here.
    while (m_polls.Count() > 0) {
        TPollEntry* entry = m_polls.At(m_polls.Count() - 1);
        THostRow* row = entry->Row;
        if (onHost)
            onHost(entry->Host);
        if (m_model.IndexOf(row) >= 0) {
            RemoveRow(row);
        } else {
            StopRowPoll(row);
            m_polls.Remove(row);
        }
    }
    // Rows without an entry (an import stopped by a bad line before its polls started).
    while (m_model.Count() > 0)
        RemoveRow(m_model.Row(m_model.Count() - 1));
    Closing = false;
}

void THostList::ChangeAddress(THostRow* row, const QString& address) {
    StopRowPoll(row);
    if (m_model.IndexOf(row) < 0)
        return;
    m_model.SetCaption(row, address);
    if (TPollEntry* entry = m_polls.Find(row))
        entry->Host = address;
    // The new poll takes the view's timeout and interval, not the row's own.
    RestartPoll(row);
}

void THostList::Reidentify(THostRow* row) {
    TPollEntry* entry = m_polls.Find(row);
    if (!entry || !entry->Thread)
        return;
    // These are read before StopRowPoll, which clears entry->Thread.
    const int timeout = entry->Thread->Timeout();
    const int interval = entry->Thread->Interval();
    StopRowPoll(row);
    // Callbacks served while stopping may have run anything; look the row up again.
    if (m_model.IndexOf(row) < 0 || !(entry = m_polls.Find(row)))
        return;
    row->Device.ProductType = ptUnknown;
    row->UpTimeTicks = -1;
    // The entry exists already, so it takes the new poll directly instead of being added again.
    entry->Thread = NewPoll(row, timeout, interval);
}

THostRow* THostList::RowForCallback(const THostInfo& hostInfo) {
    THostRow* row = m_model.RowOfDevice(hostInfo.Device);
    if (!row) {
        // Callers get nullptr after the handler and leave the callback without touching any row.
        OnInconsistent();
        return nullptr;
    }
    return row;
}

void THostList::RowPollDone(THostInfo& hostInfo, TMibArray& mibs, bool& settled) {
    THostRow* row = RowForCallback(hostInfo);
    if (!row)
        return;
    const uint8_t statusBefore = row->Device.Status;
    const TNextMibs next = ApplyRowPollDone(*row, mibs, settled, m_clock.elapsed());
    // Keep leaves the poll's variables as they are; any other answer replaces them with the list
    // for the row's (possibly new) product type.
    if (next != TNextMibs::Keep) {
        if (TMibPoll* poll = PollThread(row))
            poll->ReplaceMibs(NextMibsList(next, row->Device.ProductType));
    }
    m_model.RowChanged(row);
    // RowStatusChanged fires only when the status changed, while RowPolled fires every cycle.
    if (statusBefore != row->Device.Status)
        emit RowStatusChanged(row);
    emit RowPolled(row, &mibs, statusBefore);
}

void THostList::RowPollFailed(THostInfo& hostInfo, const QString& errorText) {
    Q_UNUSED(errorText); // the row shows "Disconnected", not the reason
    THostRow* row = RowForCallback(hostInfo);
    if (!row)
        return;
    const uint8_t statusBefore = row->Device.Status;
    ApplyRowPollFailed(*row);
    m_model.RowChanged(row);
    if (statusBefore != row->Device.Status)
        emit RowStatusChanged(row);
    emit RowPolled(row, nullptr, statusBefore);
}

void THostList::MarkOnReset(THostRow* row) {
    row->Device.Status = hsOnReset;
    row->ImageIndex = imgSilent;
    row->SubItems[siStatus] = QStringLiteral("On Reset");
    m_model.RowChanged(row);
    emit RowStatusChanged(row);
}

int THostList::PollWaitSeconds(const QList<THostRow*>& rows) const {
    // Each running poll counts with its timeout clamped to 1000–30000 ms, and the result rounds
    // up. For example, 2500 ms gives (2500+999)/1000 = 3 seconds, 45000 ms gives 30, and no
    // running poll gives 1.
    int longest = 1000;
    for (const THostRow* row : rows) {
        const TPollEntry* entry = m_polls.Find(row);
        if (entry && entry->Thread)
            longest = std::max(longest, std::clamp(entry->Timeout, 1000, 30000));
    }
    return (longest + 999) / 1000;
}
