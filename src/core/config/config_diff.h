#pragma once
// The keys in which two configuration files differ, section by section.

#include <QList>
#include <QString>
#include <optional>

class TProfileFile;

struct TConfigDifference {
    QString Section;
    QString Key;
    std::optional<QString> A; // nullopt: the key (or its section) is missing on that side
    std::optional<QString> B;
};

// Sections in A's order, then those only B has; within a section, A's keys in order, then
// B's others. Names match without regard to letter case; values are compared exactly.
QList<TConfigDifference> DiffConfigFiles(const TProfileFile& a, const TProfileFile& b);

// "section/key: a -> b"; a missing value shows as "(none)".
QString DifferenceLine(const TConfigDifference& difference);
