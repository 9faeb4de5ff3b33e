#include "core/config/config_diff.h"

#include "core/config/profile_file.h"

namespace {

void AddNames(QStringList& names, const QStringList& more) {
    for (const QString& name : more) {
        bool known = false;
        for (const QString& n : names)
            known = known || n.compare(name, Qt::CaseInsensitive) == 0;
        if (!known)
            names.append(name);
    }
}

std::optional<QString> ValueOf(const TProfileFile& file, const QString& section,
                               const QString& key) {
    if (!file.ValueExists(section, key))
        return std::nullopt;
    return file.ReadString(section, key, QString());
}

} // namespace

QList<TConfigDifference> DiffConfigFiles(const TProfileFile& a, const TProfileFile& b) {
    QList<TConfigDifference> differences;
    QStringList sections = a.Sections();
    AddNames(sections, b.Sections());
    for (const QString& section : sections) {
        QStringList keys = a.Keys(section);
        AddNames(keys, b.Keys(section));
        for (const QString& key : keys) {
            const std::optional<QString> valueA = ValueOf(a, section, key);
            const std::optional<QString> valueB = ValueOf(b, section, key);
            if (valueA != valueB)
                differences.append({section, key, valueA, valueB});
        }
    }
    return differences;
}

QString DifferenceLine(const TConfigDifference& difference) {
    const QString none = QStringLiteral("(none)");
    return QStringLiteral("%1/%2: %3 -> %4")
        .arg(difference.Section, difference.Key, difference.A.value_or(none),
             difference.B.value_or(none));
}
