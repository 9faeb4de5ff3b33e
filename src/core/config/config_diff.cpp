/*
 * Compares two configuration files key by key. Section and key names from both files are merged
 * without regard to letter case, keeping the first file's order. Each value is read as present or
 * missing. Every unequal pair becomes a difference flagged as secret when some page of the three
 * dialogs marks that key as secret. TSecretKeys builds those dialog models so that each page can
 * answer for its own fields.
 */
#include "core/config/config_diff.h"

#include "core/config/cfg_dialog_model.h"
#include "core/config/cfg_page_model.h"
#include "core/config/profile_file.h"

#include <memory>
#include <vector>

namespace {

// Appends only names not already present under any letter case, so "wep" after "WEP" is dropped
// and the first spelling is kept.
void AddNames(QStringList& names, const QStringList& more) {
    for (const QString& name : more) {
        bool known = false;
        for (const QString& n : names)
            known = known || n.compare(name, Qt::CaseInsensitive) == 0;
        if (!known)
            names.append(name);
    }
}

// Returns nullopt for a missing key, so a missing key and an empty value count as different.
std::optional<QString> ValueOf(const TProfileFile& file, const QString& section,
                               const QString& key) {
    if (!file.ValueExists(section, key))
        return std::nullopt;
    return file.ReadString(section, key, QString());
}

// The pages of the three dialogs, for a device with every feature (every page and field).
class TSecretKeys {
public:
    TSecretKeys() {
        for (const uint8_t type : {ptLX310, ptBridge, ptWEB}) {
            TDeviceInfo host;
            host.ProductType = type;
            // Setting every feature bit makes each page and each feature-dependent field exist, so
            // no secret key is missed.
            host.Features = -1;
            m_dialogs.push_back(std::make_unique<TCfgDialogModel>(*CfgDialogFor(type), host));
        }
    }
    bool Secret(const QString& section, const QString& key) const {
        for (const auto& dialog : m_dialogs)
            for (int i = 0; i < dialog->PageCount(); ++i)
                if (dialog->Page(i)->SecretKey(section, key))
                    return true;
        return false;
    }

private:
    std::vector<std::unique_ptr<TCfgDialogModel>> m_dialogs;
};

} // namespace

// Builds all three dialog models on every call. DiffConfigFiles instead builds them once per
// comparison.
bool IsSecretConfigKey(const QString& section, const QString& key) {
    return TSecretKeys().Secret(section, key);
}

QList<TConfigDifference> DiffConfigFiles(const TProfileFile& a, const TProfileFile& b) {
    QList<TConfigDifference> differences;
    const TSecretKeys secrets;
    QStringList sections = a.Sections();
    AddNames(sections, b.Sections());
    for (const QString& section : sections) {
        QStringList keys = a.Keys(section);
        AddNames(keys, b.Keys(section));
        for (const QString& key : keys) {
            const std::optional<QString> valueA = ValueOf(a, section, key);
            const std::optional<QString> valueB = ValueOf(b, section, key);
            // Values compare exactly, letter case included, so "Any" against "ANY" is a
            // difference.
            if (valueA != valueB)
                differences.append({section, key, valueA, valueB, secrets.Secret(section, key)});
        }
    }
    return differences;
}

QString DifferenceLine(const TConfigDifference& difference) {
    // A secret difference never puts either value into the line.
    if (difference.Secret)
        return QStringLiteral("%1/%2: (secret changed)").arg(difference.Section, difference.Key);
    const QString none = QStringLiteral("(none)");
    return QStringLiteral("%1/%2: %3 -> %4")
        .arg(difference.Section, difference.Key, difference.A.value_or(none),
             difference.B.value_or(none));
}
