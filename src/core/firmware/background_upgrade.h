#pragma once
// A TFirmwareUpgrade driven from a window without the window's thread ever waiting on a
// device: the model read and the run go to a worker thread, and what the run reports comes
// back as signals on the thread that owns this object, in the order it was reported. The
// reports are handed over in batches, once per turn of the owner's event loop; a transfer's
// progress is folded into its latest byte count, so a fast transfer costs a few repaints, not
// one per block.
//
//   TBackgroundUpgrade task(run);                 // run: borrowed, its callbacks taken over
//   connect(&task, &TBackgroundUpgrade::Log, ...);
//   task.ReadDeviceModel();                       // ... ModelRead(error)
//   task.RunUpgrade(path);                        // ... Log, WorkBegin, Work, HostDone,
//                                                 //     Message, then Finished (or Failed)
//   task.Cancel();                                // while it runs: the run stops (Abort)
//
// One job at a time; the run is used by the worker only while Busy(), so the owner must not
// touch it then (its settings are read when a job starts).

#include "core/firmware/firmware_upgrade.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

class TBackgroundUpgrade : public QObject {
    Q_OBJECT
public:
    explicit TBackgroundUpgrade(TFirmwareUpgrade& run, QObject* parent = nullptr);
    // Cancels a run under way and waits for the worker (a transfer ends within about 100 ms,
    // an SNMP request within its time-out); reports not yet delivered are dropped.
    ~TBackgroundUpgrade() override;

    // From the start of a job until its last signal has been emitted.
    bool Busy() const { return m_busy; }

    // Reads the first host's model code (TFirmwareUpgrade::ReadDeviceModel); ModelRead
    // follows. False, and nothing done, while Busy.
    bool ReadDeviceModel();
    // TFirmwareUpgrade::RunUpgrade(path); its reports follow, then Finished, or Failed when
    // the run could not be made at all. False, and nothing done, while Busy.
    bool RunUpgrade(const QString& path);
    // Stops the run under way (TFirmwareUpgrade::Abort); nothing when no run is under way.
    void Cancel();

signals:
    // Empty `error`: the model code is known; else the message of what failed.
    void ModelRead(const QString& error);
    void Log(const QString& line);
    void WorkBegin(const QString& host, qint64 workCountMax);
    void Work(const QString& host, qint64 workCount);
    void HostDone(const THostUpgradeResult& result);
    // The run's box (TFirmwareUpgrade::OnMessage), before Finished.
    void Message(TUpgradeMessageKind kind, const QString& text);
    void Finished(const TUpgradeResult& result);
    // The run threw (its request manager could not be opened, for one).
    void Failed(const QString& error);

private:
    struct TModelRead {
        QString Error;
    };
    struct TLog {
        QString Line;
    };
    struct TWorkBegin {
        QString Host;
        qint64 Max;
    };
    struct TWork {
        QString Host;
        qint64 Count;
    };
    struct THostDone {
        THostUpgradeResult Result;
    };
    struct TMessage {
        TUpgradeMessageKind Kind;
        QString Text;
    };
    struct TFinished {
        std::shared_ptr<const TUpgradeResult> Result; // null: Failed
        QString Error;
    };
    using TEvent =
        std::variant<TModelRead, TLog, TWorkBegin, TWork, THostDone, TMessage, TFinished>;

    bool Start(std::function<void()> job);
    // From the worker: queues an event and asks for a hand-over when none is pending.
    void Post(TEvent event);
    // On the owner's thread: emits what was handed over, in order.
    void Deliver();
    void Emit(const TEvent& event);
    void EndJob();

    TFirmwareUpgrade& m_run;
    std::thread m_worker;
    bool m_busy = false;

    std::mutex m_mutex; // guards the fields below
    std::vector<TEvent> m_outbox;
    bool m_handOverPosted = false;
    bool m_runUnderWay = false; // Cancel() reaches the run

    std::deque<TEvent> m_inbox; // owner's thread: handed over, not yet emitted
    bool m_delivering = false;
};
