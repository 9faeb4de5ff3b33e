#pragma once
// The rules the event engine applies: per kind a severity and whether it notifies, the
// thresholds of the sources, storm control and the hosts whose link is watched. They live in
// the station's settings, group "Alerts" (the Preferences page "Alerts" edits them);
// `vantorel-cli watch` reads the same group from the station's settings or from a rules file
// (an INI file with an [Alerts] section, e.g. a copy of the station's settings file).
//
//   [Alerts]
//   Offline Polls=3          missed polls in a row before "offline" (1..100)
//   Link Threshold=40        link quality in percent below which a link degrades (0..100)
//   Link Hold=30             seconds below (or above) the threshold before it counts (0..3600)
//   Collapse Window=60       seconds in which identical events are one row (1..3600)
//   Rate Limit=50            new rows per second before further ones are only counted (1..10000)
//   Watch Interval=30        seconds between background reads of watched links (5..3600)
//   Mute Minutes=60          the period a mute lasts unless given (1..10080)
//   Watch=10.0.0.5, 10.0.0.6 the hosts whose link quality is read in the background
//   Severity\offline=critical   per kind key (core/events/event_kind.h)
//   Notify\offline=true

#include "core/events/event_kind.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <array>

struct TEventKindRule {
    TEventSeverity Severity = TEventSeverity::Information;
    bool Notify = false;
};

struct TEventRules {
    static constexpr const char* kGroup = "Alerts";

    std::array<TEventKindRule, kEventKindCount> Kinds;
    int OfflinePolls = 3;
    int LinkThreshold = 40;
    int LinkHoldSeconds = 30;
    int CollapseSeconds = 60;
    int RateLimit = 50;
    int WatchIntervalSeconds = 30;
    int MuteMinutes = 60;
    QStringList WatchHosts;

    TEventRules(); // every kind with its defaults

    const TEventKindRule& Rule(TEventKind kind) const { return Kinds[static_cast<size_t>(kind)]; }
    TEventKindRule& Rule(TEventKind kind) { return Kinds[static_cast<size_t>(kind)]; }

    // The group "Alerts" of `settings`. A value that cannot be used keeps its default and adds a
    // line to `problems` naming the key; so does a key the group does not know.
    void Load(QSettings& settings, QStringList* problems = nullptr);
    void Save(QSettings& settings) const;
    // A rules file. Throws EError when the file cannot be read, is not an INI file, or holds a
    // value or key that cannot be used (the text names file and key).
    static TEventRules ReadFile(const QString& path);

    bool operator==(const TEventRules& other) const;
};
