#include "devsim/sim_variable.h"

#include <QStringList>

std::optional<TSimOid> ParseSimOid(const QString& text) {
    QStringView view(text);
    view = view.trimmed();
    if (view.startsWith(u'.'))
        view = view.mid(1);
    if (view.isEmpty())
        return std::nullopt;
    TSimOid oid;
    for (QStringView part : view.split(u'.')) {
        bool ok = false;
        const qulonglong arc = part.toULongLong(&ok);
        if (!ok || part.isEmpty() || !part.front().isDigit() || arc > 0xFFFFFFFFull ||
            oid.size() >= 128)
            return std::nullopt;
        oid.push_back(static_cast<uint32_t>(arc));
    }
    return oid;
}

QString SimOidText(const TSimOid& oid) {
    QString text;
    text.reserve(static_cast<qsizetype>(oid.size()) * 3);
    for (size_t i = 0; i < oid.size(); ++i) {
        if (i)
            text += u'.';
        text += QString::number(oid[i]);
    }
    return text;
}

TSimOid SimOidJoin(const TSimOid& prefix, const QString& suffix) {
    TSimOid oid = prefix;
    if (const auto tail = ParseSimOid(suffix))
        oid.insert(oid.end(), tail->begin(), tail->end());
    return oid;
}

bool SimOidStartsWith(const TSimOid& oid, const TSimOid& prefix) {
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}
