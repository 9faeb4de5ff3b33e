/*
 * Reads, writes and compares the alert rules kept in the "Alerts" settings group. The numeric keys
 * come from one table of member pointers and allowed ranges, and Load, Save and operator== all
 * walk that same table. Load starts from whatever the object already holds and overwrites each key
 * that parses and is in range. It reports every rejected value, and every key it did not ask for,
 * through an optional problems list. ReadFile starts from defaults, loads a file and turns any
 * reported problem into a thrown EError.
 */
#include "core/events/event_rules.h"

#include "core/common/error.h"
#include "core/common/ipv4.h"

#include <QFile>
#include <QSet>
#include <algorithm>

namespace {

// One numeric setting: its INI key, the TEventRules member it fills, and the inclusive range Load
// accepts.
struct TNumberKey {
    const char* Key;
    int TEventRules::*Field;
    int Lo;
    int Hi;
};

// Save writes keys in this order, and Load, Save and operator== all iterate this table, so a
// numeric member left out of it is neither read, written nor compared.
constexpr TNumberKey kNumbers[] = {
    {"Offline Polls", &TEventRules::OfflinePolls, 1, 100},
    {"Link Threshold", &TEventRules::LinkThreshold, 0, 100},
    {"Link Hold", &TEventRules::LinkHoldSeconds, 0, 3600},
    {"Collapse Window", &TEventRules::CollapseSeconds, 1, 3600},
    {"Rate Limit", &TEventRules::RateLimit, 1, 10000},
    {"Watch Interval", &TEventRules::WatchIntervalSeconds, 5, 3600},
    {"Mute Minutes", &TEventRules::MuteMinutes, 1, 10080},
};

const QString kWatchKey = QStringLiteral("Watch");
const QString kSeverityGroup = QStringLiteral("Severity/");
const QString kNotifyGroup = QStringLiteral("Notify/");

// An INI value with a comma comes back as a list; take the text as it was written.
QString ReadText(const QVariant& value) {
    // Joining with a bare comma keeps a value such as "3,5" whole, so toInt fails on it and it is
    // reported instead of being taken as 3.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Case and surrounding spaces are ignored; any other text, including an empty one, gives nullopt
// so the caller reports it and keeps the current value.
std::optional<bool> ReadBool(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == u"true" || t == u"1" || t == u"yes" || t == u"on")
        return true;
    if (t == u"false" || t == u"0" || t == u"no" || t == u"off")
        return false;
    return std::nullopt;
}

} // namespace

// Rule(kind) indexes Kinds by the kind's numeric value, so each kind AllEventKinds lists gets its
// defaults; the numbers keep their in-class initialisers.
TEventRules::TEventRules() {
    for (TEventKind kind : AllEventKinds()) {
        const TEventKindDefaults defaults = EventKindDefaults(kind);
        Rule(kind) = {defaults.Severity, defaults.Notify};
    }
}

// The watch list is compared in order, so the same hosts in another order count as different
// rules.
bool TEventRules::operator==(const TEventRules& other) const {
    for (size_t i = 0; i < Kinds.size(); ++i)
        if (Kinds[i].Severity != other.Kinds[i].Severity ||
            Kinds[i].Notify != other.Kinds[i].Notify)
            return false;
    for (const TNumberKey& number : kNumbers)
        if (this->*number.Field != other.*number.Field)
            return false;
    return WatchHosts == other.WatchHosts;
}

// A key absent from the group leaves its member untouched, so the values read are laid over what
// the object held before.
void TEventRules::Load(QSettings& settings, QStringList* problems) {
    const auto note = [problems](const QString& text) {
        if (problems)
            problems->append(text);
    };
    settings.beginGroup(QLatin1String(kGroup));
    // Every key Load asks for goes in here, so that whatever allKeys returns beyond them can be
    // reported as unknown.
    QSet<QString> known;
    for (const TNumberKey& number : kNumbers) {
        const QString key = QLatin1String(number.Key);
        known.insert(key);
        const QVariant value = settings.value(key);
        if (!value.isValid())
            continue;
        bool ok = false;
        // Example: "Offline Polls=0" is below Lo 1, so a note names the range 1 to 100 and the
        // current value, e.g. 3, which stays.
        const int n = ReadText(value).trimmed().toInt(&ok);
        if (!ok || n < number.Lo || n > number.Hi) {
            note(QStringLiteral("[%1] %2=%3: a whole number from %4 to %5 is needed; %6 is used")
                     .arg(QLatin1String(kGroup), key, ReadText(value))
                     .arg(number.Lo)
                     .arg(number.Hi)
                     .arg(this->*number.Field));
            continue;
        }
        this->*number.Field = n;
    }
    known.insert(kWatchKey);
    // A present Watch key replaces the list completely, leaving it empty when every part is
    // rejected; an absent key keeps the current list.
    if (const QVariant watch = settings.value(kWatchKey); watch.isValid()) {
        QStringList hosts;
        for (const QString& part : ReadText(watch).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString host = part.trimmed();
            if (host.isEmpty())
                continue;
            // A part ParseIpv4 rejects is reported and dropped without affecting the other parts.
            if (!ParseIpv4(host)) {
                note(QStringLiteral("[%1] %2: \"%3\" is not an address; it is left out")
                         .arg(QLatin1String(kGroup), kWatchKey, host));
                continue;
            }
            if (!hosts.contains(host))
                hosts << host;
        }
        WatchHosts = hosts;
    }
    for (TEventKind kind : AllEventKinds()) {
        const QString severityKey = kSeverityGroup + EventKindKey(kind);
        const QString notifyKey = kNotifyGroup + EventKindKey(kind);
        // Both keys count as known even when the value is bad, so a bad value is reported once, as
        // invalid rather than unknown.
        known.insert(severityKey);
        known.insert(notifyKey);
        if (const QVariant value = settings.value(severityKey); value.isValid()) {
            if (const std::optional<TEventSeverity> s = SeverityFromKey(ReadText(value)))
                Rule(kind).Severity = *s;
            else
                note(QStringLiteral("[%1] %2=%3: information, warning or critical is needed")
                         .arg(QLatin1String(kGroup), severityKey, ReadText(value)));
        }
        if (const QVariant value = settings.value(notifyKey); value.isValid()) {
            if (const std::optional<bool> b = ReadBool(ReadText(value)))
                Rule(kind).Notify = *b;
            else
                note(QStringLiteral("[%1] %2=%3: true or false is needed")
                         .arg(QLatin1String(kGroup), notifyKey, ReadText(value)));
        }
    }
    QStringList unknown;
    for (const QString& key : settings.allKeys())
        if (!known.contains(key))
            unknown << key;
    // Sorting makes the report order independent of the order in which QSettings lists the keys.
    std::sort(unknown.begin(), unknown.end());
    for (const QString& key : unknown)
        note(QStringLiteral("[%1] %2: unknown key").arg(QLatin1String(kGroup), key));
    settings.endGroup();
}

// Every key is written, defaults included, so the group always holds a full set; the watch list
// becomes one comma-separated text that Load splits again through ReadText.
void TEventRules::Save(QSettings& settings) const {
    settings.beginGroup(QLatin1String(kGroup));
    for (const TNumberKey& number : kNumbers)
        settings.setValue(QLatin1String(number.Key), QString::number(this->*number.Field));
    settings.setValue(kWatchKey, WatchHosts.join(QStringLiteral(", ")));
    for (TEventKind kind : AllEventKinds()) {
        settings.setValue(kSeverityGroup + EventKindKey(kind), SeverityKey(Rule(kind).Severity));
        settings.setValue(kNotifyGroup + EventKindKey(kind),
                          Rule(kind).Notify ? QStringLiteral("true") : QStringLiteral("false"));
    }
    settings.endGroup();
    // sync() writes the changes to storage now, not later when the settings object goes.
    settings.sync();
}

TEventRules TEventRules::ReadFile(const QString& path) {
    // Opening with QFile first makes a missing or unreadable file an error that carries the
    // system's reason.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    file.close();
    QSettings settings(path, QSettings::IniFormat);
    // QSettings reports a format error here for text it cannot parse as INI.
    if (settings.status() != QSettings::NoError)
        throw EError(QStringLiteral("%1: not a rules file (INI with an [%2] section)")
                         .arg(path, QLatin1String(kGroup)));
    TEventRules rules;
    QStringList problems;
    rules.Load(settings, &problems);
    // Every problem, including an unknown key, fails the whole file; the problems are joined with
    // "; " after the path.
    if (!problems.isEmpty())
        throw EError(QStringLiteral("%1: %2").arg(path, problems.join(QStringLiteral("; "))));
    return rules;
}
