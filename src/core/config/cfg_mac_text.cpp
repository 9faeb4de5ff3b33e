/*
 * Judges MAC address texts as they are typed into masked boxes. It filters keys, recognises a
 * blank mask, checks the six-group format and reads the group (multicast) bit. MacEditError
 * combines the blank and format checks for a dialog's OK.
 */
#include "core/config/cfg_mac_text.h"

#include <QStringList>

namespace {

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

QChar FilterMacKey(QChar typed) {
    const QChar upper = typed.toUpper();
    // Digits, ':' and control keys sort below 'F' and pass. Letters from G to Z, lower-case ones
    // included after toUpper, are dropped.
    return upper > u'F' ? QChar() : upper;
}

bool IsBlankMacText(const QString& text) {
    for (QChar c : text)
        if (c != u'_' && c != u':' && !c.isSpace())
            return false;
    return true;
}

bool IsMacAddressText(const QString& text) {
    const QStringList groups = text.trimmed().split(u':');
    if (groups.size() != 6)
        return false;
    for (const QString& group : groups) {
        if (group.isEmpty() || group.size() > 2)
            return false;
        for (QChar c : group)
            if (!IsHexDigit(c))
                return false;
    }
    return true;
}

bool IsGroupMacText(const QString& text) {
    // A text without ':' is read whole as its first group. For example, "01:00:5E:00:00:01" gives
    // 1, which is odd, so it is a group address.
    const QString first = text.section(u':', 0, 0).trimmed();
    bool ok = false;
    const uint value = first.toUInt(&ok, 16);
    return ok && (value & 1) != 0;
}

QString MacEditError(const QString& text) {
    // The blank test comes first, so an untouched mask "__:__:__:__:__:__" gets the empty-address
    // refusal, not the invalid one.
    if (IsBlankMacText(text))
        return QString::fromLatin1(kMacEmptyText);
    if (!IsMacAddressText(text))
        return QString::fromLatin1(kInvalidMacText);
    return {};
}
