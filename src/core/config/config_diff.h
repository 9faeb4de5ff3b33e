#pragma once
// The keys in which two configuration files differ, section by section.
//
// Keys that hold secrets (WEP key bytes, SNMP access communities) are found as the others,
// but a listing never prints their values: the page models say which keys they are (their
// fields' Secret flag, a table page's secret column).

#include <QList>
#include <QString>
#include <optional>

class TProfileFile;

struct TConfigDifference {
    QString Section;
    QString Key;
    std::optional<QString> A; // nullopt: the key (or its section) is missing on that side
    std::optional<QString> B;
    bool Secret = false; // the key holds a secret of some configuration page
};

// Sections in A's order, then those only B has; within a section, A's keys in order, then
// B's others. Names match without regard to letter case; values are compared exactly.
QList<TConfigDifference> DiffConfigFiles(const TProfileFile& a, const TProfileFile& b);

// Whether `key` of `section` holds a secret on a page of any configuration dialog.
bool IsSecretConfigKey(const QString& section, const QString& key);

// "section/key: a -> b"; a missing value shows as "(none)"; a secret as
// "section/key: (secret changed)".
QString DifferenceLine(const TConfigDifference& difference);
