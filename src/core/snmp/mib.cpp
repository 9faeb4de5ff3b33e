/*
 * Converts MIB variables between stored values and the text that windows show, fits constant MIB
 * tables to a product type, and maps between choice-table values and names. Every function that
 * takes a high index clamps it with LastIndex, so a high past the end only reaches the last
 * element, and -1 touches nothing. Octet-string pseudo-types are padded with zeros before their
 * bytes are read. Type and role codes map to fixed names, and unknown codes map to 0 or "Unknown".
 */
#include "core/snmp/mib.h"

#include <QByteArray>

#include <algorithm>
#include <limits>

namespace {

// The last index an operation may touch: the caller's high index, never beyond the array.
template <typename List> int LastIndex(const List& list, int high) {
    // For example, a high of 10 on a four-element list gives 3, and any high on an empty list
    // gives -1.
    return std::min(high, static_cast<int>(list.size()) - 1);
}

// The bytes of a pseudo-type value. A value that arrived as text (or anything else) is taken
// as its bytes; the result is padded with zeros to `size` so a short value never crashes.
QByteArray ValueBytes(const QVariant& value, int size) {
    // A value longer than `size` is kept whole; only short values change.
    QByteArray bytes = value.toByteArray();
    if (bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

quint8 ByteAt(const QByteArray& bytes, int index) {
    // The quint8 cast reads bytes 0x80 and above as 128..255, not as negative values.
    return static_cast<quint8>(bytes.at(index));
}

QString MacText(const QByteArray& bytes, int offset) {
    QString text;
    for (int i = 0; i < 6; ++i) {
        if (i != 0)
            text += QLatin1Char(':');
        // Each byte is shown as two lowercase hex digits, so 0x0A shows as "0a".
        text += QStringLiteral("%1").arg(ByteAt(bytes, offset + i), 2, 16, QLatin1Char('0'));
    }
    return text;
}

// The first six pieces of a MAC text, each hexadecimal, stored as bytes; missing pieces are 0.
QByteArray ParseMac(const QString& text) {
    QStringList pieces;
    // An empty piece, as in "00::1b", makes HexToInt throw. Pieces after the sixth are ignored.
    SplitText(pieces, text, QStringLiteral(":"));
    QByteArray bytes(6, '\0');
    for (int i = 0; i < 6 && i < pieces.size(); ++i)
        bytes[i] = static_cast<char>(HexToInt(pieces.at(i)) & 0xFF);
    return bytes;
}

QString TimeTicksText(const QVariant& value, bool* ok) {
    // Both signed and unsigned 32-bit numbers are accepted. A negative one becomes its unsigned
    // form, so -1 is read as 4294967295.
    const qlonglong number = value.toString().trimmed().toLongLong(ok);
    if (!*ok || number < std::numeric_limits<qint32>::min() ||
        number > std::numeric_limits<quint32>::max()) {
        *ok = false;
        return {};
    }
    // Hundredths of a second, read as an unsigned 32-bit count as the wire carries it.
    const quint32 v = static_cast<quint32>(number);
    // For example, 123456 gives 0 hours, 20 minutes, 34 seconds and 560 ms, shown as
    // "0:20:34:560". The fields are not zero-padded.
    const quint32 hours = v / 360000;
    const quint32 minutes = (v % 360000) / 6000;
    const quint32 seconds = (v % 6000) / 100;
    const quint32 millis = (v % 100) * 10;
    return QStringLiteral("%1:%2:%3:%4").arg(hours).arg(minutes).arg(seconds).arg(millis);
}

QString DomainListText(const QByteArray& bytes) {
    // The count is little-endian in the first two bytes. For example, 02 00 reads three codes, for
    // i 0..2.
    const int count = ByteAt(bytes, 0) | (ByteAt(bytes, 1) << 8);
    QString text;
    // The loop stops at i 5, so codes are read only from offsets 2..7, which the 8-byte padding
    // always covers.
    for (int i = 0; i <= count && i <= 5; ++i) {
        const int code = ByteAt(bytes, 2 + i);
        // A code with no entry adds nothing. Codes 64 and 65 both add "Japan".
        for (const TIndexName& entry : DomainNames()) {
            if (entry.Index != code)
                continue;
            if (i != 0)
                text += QLatin1Char(',');
            text += entry.Name;
        }
    }
    return text;
}

} // namespace

const TIndexNameAry& DomainNames() {
    // The table is built once, on the first call.
    static const TIndexNameAry names = {
        {16, QStringLiteral("US")},     {32, QStringLiteral("Canada")},
        {48, QStringLiteral("Europe")}, {49, QStringLiteral("Spain")},
        {50, QStringLiteral("France")}, {64, QStringLiteral("Japan")},
        {65, QStringLiteral("Japan")},
    };
    return names;
}

void CopyMib(TMib& dest, const TMib& source) {
    dest = source;
}

TMibArray CopyMibs(const TMibArray& table, int high) {
    TMibArray copy;
    const int last = LastIndex(table, high);
    // A high of -1 reserves nothing and copies nothing.
    copy.reserve(last + 1);
    for (int i = 0; i <= last; ++i)
        copy.append(table.at(i));
    return copy;
}

void ReplaceOidPrefix(TMibArray& mibs, int high, const QString& oldText, const QString& newText) {
    // Without this check, indexOf on an empty text matches at 0 and would put newText in front of
    // every OID.
    if (oldText.isEmpty())
        return;
    const int last = LastIndex(mibs, high);
    for (int i = 0; i <= last; ++i) {
        QString& oid = mibs[i].Oid;
        const qsizetype at = oid.indexOf(oldText, 0, Qt::CaseSensitive);
        // Only the first occurrence in each OID is replaced.
        if (at >= 0)
            oid.replace(at, oldText.size(), newText);
    }
}

void ApplyDevicePrefix(TMibArray& mibs, int high, uint8_t productType) {
    // Bit 7 is cleared before the check, so 0x83 is treated as type 3 and the placeholder becomes
    // kEnterpriseOid followed by ".3".
    const uint8_t type = productType & 0x7F;
    if (type < ptLX310 || type > ptLX4810)
        throw EError(QStringLiteral("UnSupport Device!"));
    ReplaceOidPrefix(mibs, high, QString::fromLatin1(kOrvDevicePrefix),
                     QStringLiteral("%1.%2").arg(QLatin1String(kEnterpriseOid)).arg(type));
}

TMibArray DeviceMibs(const TMibArray& table, int high, uint8_t productType) {
    // The prefix is applied to a copy, so the constant table keeps its placeholder for other
    // product types.
    TMibArray copy = CopyMibs(table, high);
    ApplyDevicePrefix(copy, High(copy), productType);
    return copy;
}

QVariant MibDisplayValue(const TMib& mib) {
    switch (mib.MibType) {
    case mibTimeTicks: {
        bool ok = false;
        const QString text = TimeTicksText(mib.Value, &ok);
        // Text that is no number is shown as it came rather than as a made-up time.
        return ok ? QVariant(text) : mib.Value;
    }
    // These four pseudo-types go on to byte decoding. mibWepKey and every other type are shown as
    // stored.
    case mibMacAddress:
    case mibRateMask:
    case mibDomainList:
    case mibSixMacs:
        break;
    default:
        return mib.Value;
    }

    // A variable never read shows nothing; a read one shows its bytes, short ones padded.
    if (!mib.Value.isValid() || mib.Value.isNull())
        return QString();
    switch (mib.MibType) {
    case mibMacAddress:
        return MacText(ValueBytes(mib.Value, 6), 0);
    case mibRateMask:
        // Only the first byte of the mask is shown, as a number from 0 to 255.
        return static_cast<int>(ByteAt(ValueBytes(mib.Value, 4), 0));
    case mibDomainList:
        return DomainListText(ValueBytes(mib.Value, 8));
    default: {
        // The 36 bytes hold six 6-byte MACs, shown comma-separated in order.
        const QByteArray bytes = ValueBytes(mib.Value, 36);
        QStringList macs;
        for (int i = 0; i < 6; ++i)
            macs << MacText(bytes, i * 6);
        return macs.join(QLatin1Char(','));
    }
    }
}

void MibParseValue(TMib& mib, const QString& text) {
    switch (mib.MibType) {
    case mibMacAddress:
        mib.Value = ParseMac(text);
        return;
    case mibSixMacs: {
        QStringList groups;
        SplitText(groups, text, QStringLiteral(","));
        // Groups after the sixth are ignored.
        if (groups.size() < 6)
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(groups.size()));
        QByteArray bytes;
        for (int i = 0; i < 6; ++i)
            bytes += ParseMac(groups.at(i));
        // Assigned only once every group converted, so a bad text leaves the old value.
        mib.Value = bytes;
        return;
    }
    default:
        // Every other type stores the text itself.
        mib.Value = text;
    }
}

QString ProductTypeName(uint8_t productType) {
    switch (productType) {
    case ptLX310:
        return QStringLiteral("LX310/320");
    case ptRouter:
        return QStringLiteral("Router");
    case ptWEB:
        return QStringLiteral("WEB");
    case ptKMV:
        return QStringLiteral("KMV");
    case ptBridge:
        return QStringLiteral("Bridge");
    case ptLX4810:
        return QStringLiteral("LX4810");
    default:
        return QStringLiteral("Unknown");
    }
}

uint8_t ProductTypeFromName(const QString& text) {
    // Reverses ProductTypeName over types 1..6. "Unknown" and any unmatched text give ptUnknown.
    for (uint8_t type = ptLX310; type <= ptLX4810; ++type) {
        if (ProductTypeName(type) == text)
            return type;
    }
    return ptUnknown;
}

uint8_t ProductTypeFromEnterprise(const QString& oidText) {
    const QString enterprise = QLatin1String(kEnterpriseOid);
    // The bare enterprise OID counts as an LX310. Otherwise the OID must be the enterprise OID
    // followed by ".type".
    if (oidText == enterprise)
        return ptLX310;
    for (uint8_t type = ptLX310; type <= ptLX4810; ++type) {
        if (oidText == QStringLiteral("%1.%2").arg(enterprise).arg(type))
            return type;
    }
    return ptUnknown;
}

uint8_t ProductTypeFromValue(int value) {
    // Values outside 1..6 give ptUnknown.
    return InRange(ptLX310, value, ptLX4810) ? static_cast<uint8_t>(value) : uint8_t(ptUnknown);
}

uint8_t StationRoleFromValue(int value) {
    // Values outside 1..4 give 0, which StationRoleName shows as "Unknown".
    return InRange(1, value, 4) ? static_cast<uint8_t>(value) : 0;
}

QString StationRoleName(uint8_t role) {
    switch (role) {
    case 1:
        return QStringLiteral("STA");
    case 2:
        return QStringLiteral("WEB");
    case 3:
        return QStringLiteral("Client");
    case 4:
        return QStringLiteral("AP");
    default:
        return QStringLiteral("Unknown");
    }
}

TIndexNameAry MakeIndexNames(const TIndexNameAry& table, int high) {
    TIndexNameAry copy;
    const int last = LastIndex(table, high);
    for (int i = 0; i <= last; ++i)
        copy.append(table.at(i));
    return copy;
}

int IndexOfValue(const TIndexNameAry& table, int high, int value, int defaultPosition) {
    const int last = LastIndex(table, high);
    for (int i = 0; i <= last; ++i) {
        // This returns the position, not the value, and the first match wins when values repeat.
        if (table.at(i).Index == value)
            return i;
    }
    return defaultPosition;
}

int IndexOfName(const TIndexNameAry& table, int high, const QString& text, int defaultPosition) {
    const int last = LastIndex(table, high);
    for (int i = 0; i <= last; ++i) {
        // The names must match exactly, case included, and the first match wins.
        if (table.at(i).Name == text)
            return i;
    }
    return defaultPosition;
}

// A default position outside the table (a caller's slip) gives an empty name, not a crash.
QString NameOfValue(const TIndexNameAry& table, int high, int value, int defaultPosition) {
    // When no entry matches, defaultPosition comes back. The range check then also turns a default
    // of -1 into an empty name.
    const int position = IndexOfValue(table, high, value, defaultPosition);
    return InRange(0, position, LastIndex(table, high)) ? table.at(position).Name : QString();
}

// Likewise -1, which no choice table uses as a wire value.
int ValueOfName(const TIndexNameAry& table, int high, const QString& text, int defaultPosition) {
    const int position = IndexOfName(table, high, text, defaultPosition);
    return InRange(0, position, LastIndex(table, high)) ? table.at(position).Index : -1;
}

bool InRange(int lo, int value, int hi) {
    // Both ends are inclusive. The arguments run lo, value, hi.
    return lo <= value && value <= hi;
}

int Clamp(int lo, int value, int hi) {
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    return value;
}

QString ClampText(int lo, const QString& text, int hi, int defaultValue) {
    bool ok = false;
    // Text that does not parse returns defaultValue unclamped. "500" with hi 100 gives "100".
    const int value = text.trimmed().toInt(&ok, 10);
    return QString::number(ok ? Clamp(lo, value, hi) : defaultValue);
}

int HexToInt(const QString& text) {
    const QString digits = text.trimmed();
    // The 8-digit cap keeps the value within 32 bits. "FFFFFFFF" passes and is returned as the int
    // -1.
    bool ok = !digits.isEmpty() && digits.size() <= 8;
    quint32 value = 0;
    for (qsizetype i = 0; ok && i < digits.size(); ++i) {
        // A character outside Latin-1 becomes 0 here, which fails the digit test.
        const char c = digits.at(i).toLatin1();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        ok = digit >= 0;
        // A bad digit shifts in 0 but ends the loop, and the throw below follows.
        value = (value << 4) | static_cast<quint32>(ok ? digit : 0);
    }
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(text));
    return static_cast<int>(value);
}

void SplitText(QStringList& list, const QString& text, const QString& delimiters) {
    list.clear();
    QString piece;
    // For example, "a,,b," with "," gives "a", "", "b", and ",a" gives "", "a". Empty text gives
    // an empty list.
    for (const QChar c : text) {
        if (delimiters.contains(c)) {
            list.append(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        list.append(piece);
}
