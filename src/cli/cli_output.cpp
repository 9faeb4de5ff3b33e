/*
 * Turns argument texts into checked values (host addresses, OIDs with type codes, assignments,
 * product types) and opens a TOidManager with the timeout option. It prints variables and table
 * rows either as tab-separated lines or as JSON. Every bad argument leaves as ECliUsage, so the
 * tool reports it as a usage error. The text form passes values through Escaped so that control
 * characters cannot split its fields; the JSON form carries the unescaped display value and relies
 * on the JSON writer's own escaping.
 */
#include "cli/cli_output.h"

#include "core/common/ipv4.h"
#include "core/snmp/snmp_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Cli {

namespace {

// Accepts the codes from mibInteger to mibTimeTicks and from mibMacAddress to mibSixMacs; any code
// between or outside the two ranges is refused.
bool KnownTypeCode(int code) {
    return (code >= mibInteger && code <= mibTimeTicks) ||
           (code >= mibMacAddress && code <= mibSixMacs);
}

QString CheckedOid(const QString& text, const QString& argument) {
    if (!SnmpCodec::IsValidOid(text))
        throw ECliUsage(QStringLiteral("\"%1\" is not a dotted OID").arg(argument));
    return text.startsWith(u'.') ? text.mid(1) : text;
}

int TypeCode(const QString& text, const QString& argument) {
    bool ok = false;
    const int code = text.toInt(&ok);
    if (!ok || !KnownTypeCode(code))
        throw ECliUsage(QStringLiteral("\"%1\" has no known type code").arg(argument));
    return code;
}

// Octets typed as hexadecimal, pairs optionally separated by ':', '-' or spaces.
QByteArray HexBytes(const QString& text, const QString& argument) {
    // Example: "0x00:1A-2b" loses its separators and becomes "0x001A2b", then loses the prefix and
    // becomes "001A2b", which gives three octets. An odd number of digits is refused.
    QString digits = text;
    digits.remove(u':').remove(u'-').remove(u' ');
    if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = digits.size() % 2 == 0;
    for (QChar c : digits)
        ok = ok && (c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c));
    if (!ok)
        throw ECliUsage(
            QStringLiteral("\"%1\": the value must be hexadecimal octets").arg(argument));
    return QByteArray::fromHex(digits.toLatin1());
}

// Doubles backslashes and writes C0 controls and DEL as \xNN, so a newline becomes \x0a and a
// value stays within its one tab-separated field.
QString Escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

// A byte-array display value comes out as lowercase hex without separators; any other value uses
// QVariant's string form.
QString RawDisplay(const TMib& mib) {
    const QVariant value = MibDisplayValue(mib);
    if (value.metaType().id() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex());
    return value.toString();
}

} // namespace

// Only "localhost" is resolved as a name. Any other text must pass NormalizedIpv4, and its
// normalized result is returned rather than the text as typed.
QString HostArgument(const QString& text) {
    if (text == u"localhost")
        return QStringLiteral("127.0.0.1");
    const QString address = NormalizedIpv4(text);
    if (address.isEmpty())
        throw ECliUsage(QStringLiteral("\"%1\" is not a dotted IPv4 address").arg(text));
    return address;
}

// The last ':' splits the OID from the type, so "1.3.6.1.2.1.1.1.0:2" gives type 2, and a bare OID
// gives type 0, meaning none was given. The OID doubles as the printed name.
TMib VariableArgument(const QString& text) {
    TMib mib;
    const qsizetype colon = text.lastIndexOf(u':');
    mib.Oid = CheckedOid(colon < 0 ? text : text.left(colon), text);
    mib.MibType = colon < 0 ? 0 : TypeCode(text.mid(colon + 1), text);
    mib.Name = mib.Oid;
    return mib;
}

TMib AssignmentArgument(const QString& text) {
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        throw ECliUsage(QStringLiteral("\"%1\" is not OID:TYPE=VALUE").arg(text));
    const QString left = text.left(equals);
    const QString value = text.mid(equals + 1);
    const qsizetype colon = left.lastIndexOf(u':');
    if (colon < 0)
        throw ECliUsage(QStringLiteral("\"%1\" is not OID:TYPE=VALUE").arg(text));
    TMib mib;
    mib.Oid = CheckedOid(left.left(colon), text);
    mib.MibType = TypeCode(left.mid(colon + 1), text);
    mib.Name = mib.Oid;
    // Rate mask, domain list and WEP key take raw hex octets; the other types go through
    // MibParseValue. An EError from parsing is rewrapped as ECliUsage quoting the whole argument.
    // The ECliUsage handler must come first because ECliUsage is itself an EError, and it lets
    // HexBytes' message pass unwrapped.
    try {
        switch (mib.MibType) {
        case mibMacAddress:
        case mibSixMacs:
            MibParseValue(mib, value);
            break;
        case mibRateMask:
        case mibDomainList:
        case mibWepKey:
            mib.Value = HexBytes(value, text);
            break;
        default:
            MibParseValue(mib, value);
            break;
        }
    } catch (const ECliUsage&) {
        throw;
    } catch (const EError& e) {
        throw ECliUsage(QStringLiteral("\"%1\": %2").arg(text, e.Message()));
    }
    return mib;
}

// A number is looked up with ProductTypeFromValue and any other text with ProductTypeFromName;
// ptUnknown from either lookup is refused.
uint8_t ProductTypeArgument(const QString& text) {
    bool ok = false;
    const int number = text.toInt(&ok);
    const uint8_t type = ok ? ProductTypeFromValue(number) : ProductTypeFromName(text);
    if (type == ptUnknown)
        throw ECliUsage(
            QStringLiteral("UnSupport Device! (\"%1\" is no product type 1..6)").arg(text));
    return type;
}

// The timeout is set after Open and only when --timeout was given; otherwise the manager keeps its
// own default. The caller owns the returned manager.
std::unique_ptr<TOidManager> OpenManager(const TCliOptions& options) {
    auto manager = std::make_unique<TOidManager>();
    manager->Open();
    if (options.TimeoutMs)
        manager->SetTimeout(*options.TimeoutMs);
    return manager;
}

QString DisplayText(const TMib& mib) {
    return Escaped(RawDisplay(mib));
}

// The JSON form carries the unescaped display text. The text form prints name, OID, type and value
// separated by tabs, and escapes the name and the value but not the OID.
void PrintVariables(TCliContext& context, const TMibArray& mibs) {
    if (context.Options.Json) {
        QJsonArray list;
        for (const TMib& mib : mibs)
            list.append(QJsonObject{{QStringLiteral("name"), mib.Name},
                                    {QStringLiteral("oid"), mib.Oid},
                                    {QStringLiteral("type"), mib.MibType},
                                    {QStringLiteral("value"), RawDisplay(mib)}});
        context.Out << QJsonDocument(QJsonObject{{QStringLiteral("variables"), list}})
                           .toJson(QJsonDocument::Indented);
        return;
    }
    for (const TMib& mib : mibs)
        context.Out << Escaped(mib.Name) << '\t' << mib.Oid << '\t' << mib.MibType << '\t'
                    << DisplayText(mib) << '\n';
}

// Column heads appear only in the JSON form. The text form prints just the rows, one line each
// with tab-separated cells.
void PrintRows(TCliContext& context, const TMibArray& columns, const TMibRows& rows) {
    if (context.Options.Json) {
        QJsonArray heads;
        for (const TMib& column : columns)
            heads.append(QJsonObject{{QStringLiteral("name"), column.Name},
                                     {QStringLiteral("oid"), column.Oid},
                                     {QStringLiteral("type"), column.MibType}});
        QJsonArray body;
        for (const TMibArray& row : rows) {
            QJsonArray cells;
            for (const TMib& cell : row)
                cells.append(RawDisplay(cell));
            body.append(cells);
        }
        context.Out << QJsonDocument(QJsonObject{{QStringLiteral("columns"), heads},
                                                 {QStringLiteral("rows"), body}})
                           .toJson(QJsonDocument::Indented);
        return;
    }
    for (const TMibArray& row : rows) {
        QStringList cells;
        for (const TMib& cell : row)
            cells << DisplayText(cell);
        context.Out << cells.join(u'\t') << '\n';
    }
}

} // namespace Cli
