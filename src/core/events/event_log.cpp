/*
 * Reads and appends the JSON-lines event log and rotates it by size. Load replays a snapshot of
 * the files, oldest first: event lines go into a bounded TLoadWindow, later count and ack lines
 * patch the events still held there, and mute lines keep the last until per host. Appends go
 * through AppendLine, which opens the file on demand and rotates it when the next line would pass
 * the size limit. After a failed write it drops the file, so the next EnsureOpen can end a torn
 * line. m_size follows the open file's length for Snapshot and for the rotation test.
 */
#include "core/events/event_log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <deque>

namespace {

// The events kept while reading, found by id for the acknowledgements and counts that follow
// them; the oldest go when there are more than the limit.
class TLoadWindow {
public:
    // A negative limit counts as 0, and then Add keeps nothing.
    explicit TLoadWindow(int maxEvents) : m_max(std::max(0, maxEvents)) {}

    void Add(const TEventRecord& record) {
        if (m_max == 0)
            return;
        // A repeated id replaces the held row in place and keeps its position, so a duplicate
        // never grows the window.
        if (const auto it = m_sequence.constFind(record.Id); it != m_sequence.constEnd()) {
            m_rows[static_cast<size_t>(it.value() - m_front)] = record; // a repeated id: the later
            return;
        }
        m_rows.push_back(record);
        // An id maps to a running number, and its place in m_rows is that number minus m_front.
        // Example with limit 2: ids 10, 11 and 12 get 0, 1 and 2; adding 12 drops 10 and sets
        // m_front to 1, so 12 is at 2 - 1 = 1.
        m_sequence.insert(record.Id, m_back++);
        if (static_cast<int>(m_rows.size()) > m_max) {
            m_sequence.remove(m_rows.front().Id);
            m_rows.pop_front();
            ++m_front;
        }
    }
    TEventRecord* Find(quint64 id) {
        const auto it = m_sequence.constFind(id);
        return it == m_sequence.constEnd() ? nullptr
                                           : &m_rows[static_cast<size_t>(it.value() - m_front)];
    }
    void AcknowledgeThrough(quint64 id) {
        // Every held row whose id is at or below the given one is marked, whatever its place in
        // the window.
        for (TEventRecord& record : m_rows)
            if (record.Id <= id)
                record.Acknowledged = true;
    }
    std::vector<TEventRecord> Take() {
        // Moves the rows out oldest first and leaves moved-from rows behind, so it belongs at the
        // end of loading.
        return std::vector<TEventRecord>(std::make_move_iterator(m_rows.begin()),
                                         std::make_move_iterator(m_rows.end()));
    }

private:
    int m_max;
    std::deque<TEventRecord> m_rows;
    QHash<quint64, qint64> m_sequence;
    qint64 m_front = 0;
    qint64 m_back = 0;
};

bool WholeNumber(const QJsonValue& value, quint64& out) {
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // Only non-negative integral numbers up to 2^53, the range where a double holds every integer
    // exactly, are accepted: 3.0 passes, while 3.5 and -1 fail.
    if (d < 0 || d > 9007199254740992.0 || d != static_cast<double>(static_cast<quint64>(d)))
        return false;
    out = static_cast<quint64>(d);
    return true;
}

// One line; an empty text when it was taken, else why not.
QString ReadLine(const QByteArray& line, TLoadWindow& window, QHash<QString, qint64>& mutes,
                 quint64& lastId) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON (%1 at offset %2)")
            .arg(parseError.errorString())
            .arg(parseError.offset);
    if (!document.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject object = document.object();
    const QString record = object.value(QLatin1String("record")).toString();
    if (record == u"event") {
        TEventRecord event;
        QString error;
        if (!EventFromJson(object, event, error))
            return error;
        // lastId follows every event line read, including lines the window later drops.
        lastId = std::max(lastId, event.Id);
        window.Add(event);
        return {};
    }
    if (record == u"count") {
        quint64 id = 0;
        quint64 count = 0;
        // count is capped at the largest int because it is cast to int below.
        if (!WholeNumber(object.value(QLatin1String("id")), id) ||
            !WholeNumber(object.value(QLatin1String("count")), count) || count < 1 ||
            count > 0x7fffffff)
            return QStringLiteral("a count line needs a whole \"id\" and \"count\"");
        // A count or ack for an id that is not in the window is skipped without reporting a
        // problem.
        if (TEventRecord* event = window.Find(id)) {
            event->Count = static_cast<int>(count);
            const qint64 last = EventTimeFromText(object.value(QLatin1String("last")).toString());
            // Only a non-negative time from "last" replaces LastTime; otherwise the event line's
            // value stays.
            if (last >= 0)
                event->LastTime = last;
        }
        return {};
    }
    if (record == u"ack") {
        quint64 through = 0;
        // A whole "through" takes precedence; "ids" is read only when "through" is absent or not a
        // whole number.
        if (WholeNumber(object.value(QLatin1String("through")), through)) {
            window.AcknowledgeThrough(through);
            return {};
        }
        const QJsonValue ids = object.value(QLatin1String("ids"));
        if (!ids.isArray())
            return QStringLiteral("an ack line needs \"ids\" or \"through\"");
        for (const QJsonValue& value : ids.toArray()) {
            quint64 id = 0;
            // One bad entry fails the line, but the ids before it stay acknowledged.
            if (!WholeNumber(value, id))
                return QStringLiteral("\"ids\" holds something that is not an id");
            if (TEventRecord* event = window.Find(id))
                event->Acknowledged = true;
        }
        return {};
    }
    if (record == u"mute") {
        const QString host = object.value(QLatin1String("host")).toString();
        const qint64 until = EventTimeFromText(object.value(QLatin1String("until")).toString());
        if (host.isEmpty() || until < 0)
            return QStringLiteral("a mute line needs \"host\" and \"until\"");
        // A later line for the same host replaces the earlier until, so an unmute logged as a mute
        // ending at its own time cancels an older, longer mute.
        mutes.insert(host, until);
        return {};
    }
    return record.isEmpty() ? QStringLiteral("no \"record\" member")
                            : QStringLiteral("unknown record \"%1\"").arg(record);
}

} // namespace

TEventLog::TEventLog(const QString& path) : m_path(path) {}

TEventLog::~TEventLog() = default;

TEventLog::TSnapshot TEventLog::Snapshot() const {
    TSnapshot files;
    // Oldest first: the highest rotation number is the oldest file.
    for (int n = m_keep; n >= 1; --n) {
        const QFileInfo info(RotatedPath(n));
        if (info.exists())
            files.append({info.filePath(), info.size()});
    }
    // For the open file m_size is used, which counts each byte written and flushed.
    if (m_file && m_file->isOpen())
        files.append({m_path, m_size});
    else if (const QFileInfo info(m_path); info.exists())
        files.append({m_path, info.size()});
    return files;
}

TEventLogContents TEventLog::Load(const TSnapshot& snapshot, int maxEvents, qint64 now) {
    TEventLogContents contents;
    TLoadWindow window(maxEvents);
    QHash<QString, qint64> mutes;
    int problems = 0;
    // problems counts every failure, but only the first kMaxProblems line problems are listed; the
    // rest are summed after the loop.
    const auto problem = [&](const QString& file, int line, const QString& text) {
        if (++problems <= kMaxProblems)
            contents.Problems << QStringLiteral("%1 line %2: %3").arg(file).arg(line).arg(text);
    };
    for (const auto& [path, size] : snapshot) {
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // A file that cannot be opened is always listed, though it still counts toward the
            // limit.
            ++problems;
            contents.Problems << QStringLiteral("%1: %2").arg(name, file.errorString());
            continue;
        }
        // Reads only the size the snapshot recorded, so lines appended after the snapshot are left
        // out.
        const QByteArray data = file.read(size);
        qsizetype start = 0;
        int number = 0;
        while (start < data.size()) {
            qsizetype end = data.indexOf('\n', start);
            const bool terminated = end >= 0;
            if (!terminated)
                end = data.size();
            // number also counts blank lines, so it matches the line numbers in the file.
            ++number;
            const QByteArray line = data.mid(start, end - start).trimmed();
            start = end + 1;
            if (line.isEmpty())
                continue;
            ++contents.Lines;
            const QString error = ReadLine(line, window, mutes, contents.LastId);
            if (!error.isEmpty())
                problem(name, number,
                        terminated ? error
                                   : QStringLiteral("incomplete last line (%1)").arg(error));
        }
    }
    if (problems > kMaxProblems)
        contents.Problems
            << QStringLiteral("%1 more lines could not be read").arg(problems - kMaxProblems);
    contents.Events = window.Take();
    // Mutes that have ended by now are dropped, including unmutes, which were written ending at
    // their own time.
    for (auto it = mutes.constBegin(); it != mutes.constEnd(); ++it)
        if (it.value() > now)
            contents.Mutes.append({it.key(), it.value()});
    // Sorted by host so that the result does not depend on QHash order.
    std::sort(contents.Mutes.begin(), contents.Mutes.end(),
              [](const THostMute& a, const THostMute& b) { return a.Host < b.Host; });
    return contents;
}

bool TEventLog::EnsureOpen() {
    if (m_file && m_file->isOpen())
        return true;
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        m_lastError = QStringLiteral("%1: the folder cannot be made").arg(info.absolutePath());
        return false;
    }
    m_file = std::make_unique<QFile>(m_path);
    // ReadWrite with Append lets the last byte be read back below, while writes still go to the
    // end.
    if (!m_file->open(QIODevice::ReadWrite | QIODevice::Append)) {
        m_lastError = QStringLiteral("%1: %2").arg(m_path, m_file->errorString());
        m_file.reset();
        return false;
    }
    m_size = m_file->size();
    // A line torn by a crash or a full disk ends here, so the next line starts on its own.
    if (m_size > 0 && m_file->seek(m_size - 1)) {
        char last = '\n';
        m_file->getChar(&last);
        m_file->seek(m_size);
        if (last != '\n') {
            if (m_file->write("\n", 1) != 1 || !m_file->flush()) {
                m_lastError = QStringLiteral("%1: %2").arg(m_path, m_file->errorString());
                m_file.reset();
                return false;
            }
            ++m_size;
        }
    }
    return true;
}

void TEventLog::Rotate() {
    // Closing first lets the file be renamed; the next EnsureOpen then opens a new file at m_path.
    m_file.reset();
    QFile::remove(RotatedPath(m_keep));
    // Shifting from the highest number down keeps each rename from landing on a file not yet
    // moved: with m_keep 3, file 2 becomes 3, then file 1 becomes 2.
    for (int n = m_keep - 1; n >= 1; --n)
        if (QFile::exists(RotatedPath(n)))
            QFile::rename(RotatedPath(n), RotatedPath(n + 1));
    // If this rename fails, the current file stays in place and EnsureOpen reopens it, so appends
    // continue past the size limit.
    if (!QFile::rename(m_path, RotatedPath(1)))
        m_lastError = QStringLiteral("%1: could not be rotated").arg(m_path);
    else
        ++m_rotations;
}

bool TEventLog::AppendLine(const QByteArray& json) {
    QByteArray line = json;
    line += '\n';
    if (!EnsureOpen())
        return false;
    // The size test skips an empty file, so a single line larger than m_maxBytes is still written.
    if (!m_holdRotation && m_size > 0 && m_size + line.size() > m_maxBytes) {
        Rotate();
        if (!EnsureOpen())
            return false;
    }
    const qint64 written = m_file->write(line);
    if (written != line.size() || !m_file->flush()) {
        m_lastError = QStringLiteral("%1: %2").arg(m_path, m_file->errorString());
        // Whatever part reached the file is ended with a line end on the next try.
        m_file.reset();
        return false;
    }
    // m_size grows only by bytes that were written and flushed, which keeps it equal to the file's
    // length.
    m_size += written;
    return true;
}

bool TEventLog::AppendEvent(const TEventRecord& record) {
    return AppendLine(EventLogJson(record));
}

bool TEventLog::AppendCount(quint64 id, int count, qint64 last) {
    return AppendLine(TOrderedJson()
                          .Add("record", QStringLiteral("count"))
                          .Add("id", qint64(id))
                          .Add("count", qint64(count))
                          .Add("last", EventTimeText(last))
                          .Text());
}

bool TEventLog::AppendAck(const QList<quint64>& ids, qint64 time) {
    // An empty list writes nothing and counts as a success.
    if (ids.isEmpty())
        return true;
    // The ids go in as a raw JSON array of numbers, for example [3,7].
    QByteArray list = "[";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            list += ',';
        list += QByteArray::number(ids[i]);
    }
    list += ']';
    return AppendLine(TOrderedJson()
                          .Add("record", QStringLiteral("ack"))
                          .Add("time", EventTimeText(time))
                          .AddRaw("ids", list)
                          .Text());
}

bool TEventLog::AppendAckThrough(quint64 throughId, qint64 time) {
    return AppendLine(TOrderedJson()
                          .Add("record", QStringLiteral("ack"))
                          .Add("time", EventTimeText(time))
                          .Add("through", qint64(throughId))
                          .Text());
}

// UnmuteHost also uses this, with until equal to time.
bool TEventLog::AppendMute(const QString& host, qint64 until, qint64 time) {
    return AppendLine(TOrderedJson()
                          .Add("record", QStringLiteral("mute"))
                          .Add("time", EventTimeText(time))
                          .Add("host", host)
                          .Add("until", EventTimeText(until))
                          .Text());
}
