#pragma once
// The event log: every event the station raises, one JSON object per line, in the file
// "events.jsonl" of the station's data folder, so that jq and log shippers read it as it is.
// Each line is appended and flushed as it happens; the file is rotated by size
// (events.jsonl.1, .2, ...), and the newest events of all files are read back at start.
//
// Lines ("record" names the kind of line; times are ISO-8601 UTC with milliseconds):
//   {"record":"event","id":N,"time":T,"severity":S,"host":H,"name":..,"kind":K,"text":..,
//    "count":C,"product":P,"muted":B,"notify":B}     a new row (core/events/event_record.h)
//   {"record":"count","id":N,"count":C,"last":T}      the row's final count when its collapse
//                                                      window closed
//   {"record":"ack","time":T,"ids":[N,...]}            rows acknowledged
//   {"record":"ack","time":T,"through":N}              every row up to id N acknowledged
//   {"record":"mute","time":T,"host":H,"until":T}      the operator muted a host (until <= time:
//                                                      the mute was lifted)
// A line that cannot be read (a torn last line after a crash, a line edited by hand) is
// reported with its file and number and skipped; every other line still counts.

#include "core/events/event_mutes.h"
#include "core/events/event_record.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct TEventLogContents {
    std::vector<TEventRecord> Events; // the newest ones, oldest first, acks and counts applied
    QList<THostMute> Mutes;           // the operator's mutes still running
    QStringList Problems;             // "events.jsonl line 17: ..."
    quint64 LastId = 0;               // the highest id in the files
    int Lines = 0;                    // lines read
};

class TEventLog {
public:
    static constexpr const char* kFileName = "events.jsonl";
    static constexpr qint64 kDefaultMaxBytes = 16 * 1024 * 1024;
    static constexpr int kDefaultKeepFiles = 2;
    // Problems reported one by one; beyond that they are counted.
    static constexpr int kMaxProblems = 20;

    explicit TEventLog(const QString& path);
    ~TEventLog();
    TEventLog(const TEventLog&) = delete;
    TEventLog& operator=(const TEventLog&) = delete;

    const QString& Path() const { return m_path; }
    // The file is rotated before a line would take it past `bytes`; `keep` older files stay.
    void SetMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    void SetKeepFiles(int keep) { m_keep = std::max(1, keep); }

    // What Load reads: the files, oldest first, each with the size it has now. Taken before
    // this run appends anything, and read on any thread while rotation is held off.
    using TSnapshot = QList<QPair<QString, qint64>>;
    TSnapshot Snapshot() const;
    // Reads the files of a snapshot (up to the sizes noted) and keeps the newest `maxEvents`
    // events. `now` decides which mutes still run.
    static TEventLogContents Load(const TSnapshot& snapshot, int maxEvents, qint64 now);
    // The same for the files as they are now.
    TEventLogContents Load(int maxEvents, qint64 now) const {
        return Load(Snapshot(), maxEvents, now);
    }

    // Appending, on the owner's thread. Each line is flushed; false when it could not be
    // written (LastError says why); the next line is tried again from a fresh start.
    bool AppendEvent(const TEventRecord& record);
    bool AppendCount(quint64 id, int count, qint64 last);
    bool AppendAck(const QList<quint64>& ids, qint64 time);
    bool AppendAckThrough(quint64 throughId, qint64 time);
    bool AppendMute(const QString& host, qint64 until, qint64 time);
    // No rotation while held (a snapshot is being read); lines still go to the file.
    void HoldRotation(bool hold) { m_holdRotation = hold; }
    const QString& LastError() const { return m_lastError; }
    int Rotations() const { return m_rotations; }

private:
    bool AppendLine(const QByteArray& json);
    bool EnsureOpen();
    void Rotate();
    QString RotatedPath(int n) const { return m_path + QLatin1Char('.') + QString::number(n); }

    QString m_path;
    std::unique_ptr<QFile> m_file;
    qint64 m_size = 0;
    qint64 m_maxBytes = kDefaultMaxBytes;
    int m_keep = kDefaultKeepFiles;
    bool m_holdRotation = false;
    int m_rotations = 0;
    QString m_lastError;
};
