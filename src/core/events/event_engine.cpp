/*
 * Raise first expires ended windows. It then counts the event into the open row of its collapse
 * key, or sends it to the shared suppressed row when the rate limit has no token, or opens a new
 * row. Opened rows go to the model, the log, the storm control and m_open, which holds the live
 * copy until CloseRows removes it. A single-shot timer is re-armed after each change to fire at
 * the storm control's next window end. Every log write result passes through Logged, which signals
 * only when the log's state flips.
 */
#include "core/events/event_engine.h"

#include <QDateTime>
#include <algorithm>

namespace {

// The separator keeps the parts from running together, so host "a" with detail "bc" and host "ab"
// with detail "c" give different keys.
const QChar kKeySeparator = QChar(0x1f);

QString CollapseKey(const QString& host, TEventKind kind, const QString& detail) {
    return host + kKeySeparator + EventKindKey(kind) + kKeySeparator + detail;
}

} // namespace

TEventEngine::TEventEngine(TEventModel& model, QObject* parent) : QObject(parent), m_model(model) {
    m_tick.setSingleShot(true);
    connect(&m_tick, &QTimer::timeout, this, &TEventEngine::Tick);
    // Applies the default rules so the storm control has a window and a rate limit before the
    // first Raise.
    SetRules(TEventRules());
}

TEventEngine::~TEventEngine() = default;

qint64 TEventEngine::Now() const {
    return Clock ? Clock() : QDateTime::currentMSecsSinceEpoch();
}

void TEventEngine::SetRules(const TEventRules& rules) {
    m_rules = rules;
    m_storm.SetWindowMs(qint64(rules.CollapseSeconds) * 1000);
    m_storm.SetRateLimit(rules.RateLimit);
}

QString TEventEngine::SuppressedText(int count) {
    return count == 1 ? QStringLiteral("1 event suppressed")
                      : QStringLiteral("%1 events suppressed").arg(count);
}

quint64 TEventEngine::NextId(qint64 now) {
    // Unique across runs: ids follow the clock (in thousandths of a millisecond).
    m_lastId = std::max(m_lastId + 1, static_cast<quint64>(std::max<qint64>(now, 0)) * 1000);
    return m_lastId;
}

void TEventEngine::Logged(bool ok) {
    // Only a change of state passes this check: an ok write while no error is held returns here,
    // and so does a failure while one is already held.
    if (ok == m_logError.isEmpty())
        return;
    m_logError = ok ? QString() : m_log->LastError();
    emit LogStateChanged(m_logError);
}

const TEventRecord* TEventEngine::OpenRecord(quint64 id) const {
    const auto it = m_open.constFind(id);
    return it == m_open.constEnd() ? nullptr : &it.value();
}

quint64 TEventEngine::OpenRow(const QString& key, TEventRecord record, qint64 now) {
    record.Id = NextId(now);
    record.Time = record.LastTime = now;
    record.Count = 1;
    // Only rows with a host can be muted, so the suppressed row, which has no host, never is.
    record.Muted = !record.Host.isEmpty() && m_mutes.IsMuted(record.Host, now);
    record.Notify = record.Notify && !record.Muted;
    m_model.Add(record);
    if (m_log)
        Logged(m_log->AppendEvent(record));
    // The window must be registered before ScheduleTick, which reads its end from the storm
    // control.
    m_storm.Opened(key, record.Id, now);
    m_open.insert(record.Id, record);
    ScheduleTick();
    emit EventOpened(record);
    if (record.Notify)
        emit NotifyRequested(record);
    return record.Id;
}

void TEventEngine::Count(quint64 id, qint64 now) {
    // Works on the engine's copy in m_open; the model gets only the new count, time and text
    // through Collapse.
    TEventRecord& record = m_open[id];
    record.Count += 1;
    record.LastTime = now;
    if (record.Kind == TEventKind::Suppressed)
        record.Text = SuppressedText(record.Count);
    m_model.Collapse(id, record.Count, now, record.Text);
}

quint64 TEventEngine::Suppress(qint64 now) {
    ++m_suppressed;
    // Every suppressed event uses this one key with empty host and detail, so within a window they
    // all grow a single row.
    const QString key = CollapseKey(QString(), TEventKind::Suppressed, QString());
    if (const quint64 id = m_storm.OpenRow(key, now)) {
        Count(id, now);
        return 0;
    }
    TEventRecord record;
    record.Kind = TEventKind::Suppressed;
    const TEventKindRule& rule = m_rules.Rule(TEventKind::Suppressed);
    record.Severity = rule.Severity;
    record.Notify = rule.Notify;
    record.Text = SuppressedText(1);
    // Opened directly, without the rate check, so the suppressed row is never suppressed itself.
    OpenRow(key, record, now);
    return 0;
}

quint64 TEventEngine::Raise(const TEventInput& input) {
    const qint64 now = input.Time > 0 ? input.Time : Now();
    // Windows that ended before this event's time are closed first, so an event just past a
    // window's end opens a fresh row instead of being counted in the old one.
    CloseRows(m_storm.Expire(now));
    ++m_raised;
    const QString key = CollapseKey(input.Host, input.Kind, input.Detail);
    // A repeat inside its window is counted before any rate check, so repeats never use tokens.
    if (const quint64 id = m_storm.OpenRow(key, now)) {
        Count(id, now);
        return id;
    }
    const TEventKindRule& rule = m_rules.Rule(input.Kind);
    const TEventSeverity severity = input.Severity.value_or(rule.Severity);
    // The critical test uses the severity after the input's override, so an input raised to
    // critical also bypasses the limit.
    if (IsRateLimited(input.Kind) && severity != TEventSeverity::Critical &&
        !m_storm.TakeToken(now))
        return Suppress(now);
    TEventRecord record;
    record.Kind = input.Kind;
    record.Severity = severity;
    record.Host = input.Host;
    record.Name = input.Name;
    record.ProductType = input.ProductType;
    record.Text = input.Text;
    record.Notify = rule.Notify && !input.Expected;
    return OpenRow(key, record, now);
}

void TEventEngine::CloseRows(const std::vector<quint64>& ids) {
    for (quint64 id : ids) {
        const auto it = m_open.find(id);
        if (it == m_open.end())
            continue;
        const TEventRecord record = it.value();
        m_open.erase(it);
        // A row with count 1 is fully described by its event line, so only larger counts need a
        // count line.
        if (record.Count > 1 && m_log)
            Logged(m_log->AppendCount(record.Id, record.Count, record.LastTime));
        emit EventClosed(record);
    }
}

void TEventEngine::Tick() {
    const qint64 now = Now();
    CloseRows(m_storm.Expire(now));
    m_mutes.Prune(now);
    ScheduleTick();
}

void TEventEngine::CloseAll() {
    CloseRows(m_storm.CloseAll());
    m_tick.stop();
}

void TEventEngine::ScheduleTick() {
    const qint64 end = m_storm.NextEnd();
    if (end < 0) {
        m_tick.stop();
        return;
    }
    // The wait is clamped to between 0 and one hour. Example: with 10 s remaining and a new end in
    // 3 s, the timer restarts at 3 s; with a new end in 20 s it is left as it is.
    const qint64 wait = std::clamp<qint64>(end - Now(), 0, 3600 * 1000);
    if (!m_tick.isActive() || m_tick.remainingTime() > wait)
        m_tick.start(static_cast<int>(wait));
}

void TEventEngine::Acknowledge(const QList<quint64>& ids) {
    const QList<quint64> changed = m_model.Acknowledge(ids);
    if (m_log && !changed.isEmpty())
        Logged(m_log->AppendAck(changed, Now()));
}

void TEventEngine::AcknowledgeAll() {
    const quint64 through = m_model.LastId();
    // A LastId of 0 returns without acknowledging or logging anything.
    if (through == 0)
        return;
    if (m_model.AcknowledgeThrough(through) > 0 && m_log)
        Logged(m_log->AppendAckThrough(through, Now()));
}

void TEventEngine::MuteHost(const QString& host, qint64 until) {
    m_mutes.Mute(host, until);
    if (m_log)
        Logged(m_log->AppendMute(host, until, Now()));
}

void TEventEngine::UnmuteHost(const QString& host) {
    m_mutes.Unmute(host);
    if (m_log) {
        const qint64 now = Now();
        // An unmute is logged as a mute that ends now. Loading keeps only the last line per host
        // and drops mutes that have ended, so this line cancels the host's earlier mute.
        Logged(m_log->AppendMute(host, now, now));
    }
}

void TEventEngine::TakeLoaded(const TEventLogContents& contents) {
    m_lastId = std::max(m_lastId, contents.LastId);
    m_model.AddOlder(contents.Events);
    for (const THostMute& mute : contents.Mutes)
        if (m_mutes.MutedUntil(mute.Host, Now()) < mute.Until)
            m_mutes.Mute(mute.Host, mute.Until);
}
