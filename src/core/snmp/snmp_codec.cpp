/*
 * Translates between the engine's own message types and SNMP v1 BER datagrams through Net-SNMP's
 * libsnmp. Encode copies the header, community and trap fields into a library PDU. It adds each
 * variable through AddVariable, which checks every OID with ParseOid and every value against its
 * type, and then snmp_build serialises the PDU. Decode parses a copy of the datagram into a zeroed
 * PDU and maps its command, header, trap fields and each variable back through FromWire and
 * OidText. Both call Initialize first, and PduPtr frees the PDU on every throw and early return.
 */
#include "core/snmp/snmp_codec.h"

#include "core/common/ipv4.h"
#include "core/snmp/snmp_error.h"

#include <QList>
#include <QStringList>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Upper bound on arcs per OID. It sizes every stack oid array here and the OidText buffer, and
// ParseOid refuses a longer OID before it writes past the array.
constexpr int kMaxOidArcs = 128;
// Most requests fit; the library grows the buffer (realloc) for bigger ones.
constexpr size_t kBuildBufferSize = 2048;

// Read character by character, without pieces or number texts: the exporter reads dozens of
// variables per request, and this runs for each of them.
bool ParseOid(const QString& text, oid* arcs, size_t* count) {
    const QChar* c = text.constData();
    const QChar* end = c + text.size();
    // One leading dot is optional, so ".1.3.6" and "1.3.6" both give the arcs 1, 3, 6. A text that
    // is only "." is refused by the next check.
    if (c != end && *c == u'.')
        ++c;
    if (c == end)
        return false;
    size_t n = 0;
    for (;;) {
        // Each arc must begin with a digit. So "1..3" fails here on the second dot, and "1.3."
        // fails here because the trailing dot leaves c at the end.
        if (n >= kMaxOidArcs || c == end || *c < u'0' || *c > u'9')
            return false; // an empty arc, too many arcs, or not a digit
        quint64 value = 0;
        while (c != end && *c >= u'0' && *c <= u'9') {
            value = value * 10 + static_cast<quint64>(c->unicode() - u'0');
            // The limit is checked after every digit, so an arc above 4294967295 is refused long
            // before quint64 could wrap. That also keeps every arc within the quint32 that OidText
            // prints.
            if (value > 0xFFFFFFFFull)
                return false;
            ++c;
        }
        arcs[n++] = static_cast<oid>(value);
        if (c == end)
            break;
        if (*c != u'.')
            return false;
        ++c;
    }
    // BER packs the first two arcs into one value, 40*X+Y. So the first arc must be 0, 1 or 2, and
    // below 2 the second must be under 40: "1.40" fails, "2.999" passes, and a single arc such as
    // "1" fails.
    if (n < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40))
        return false;
    *count = n;
    return true;
}

// Digits of each arc are produced least significant first into a scratch array and copied back in
// reverse: 306 yields 6, 0, 3 and then "306". At most 128 arcs of 10 digits plus 127 dots fit the
// 1408-byte buffer; arcs past kMaxOidArcs are not written.
QString OidText(const oid* arcs, size_t count) {
    // At most 10 digits and a dot per arc, written into one buffer and made a text once.
    char buffer[kMaxOidArcs * 11];
    char* out = buffer;
    for (size_t i = 0; i < count && i < kMaxOidArcs; ++i) {
        if (i)
            *out++ = '.';
        char digits[10];
        int length = 0;
        quint32 value = static_cast<quint32>(arcs[i]);
        // do/while rather than while, so an arc of 0 still writes "0".
        do {
            digits[length++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (length)
            *out++ = digits[--length];
    }
    return QString::fromLatin1(buffer, static_cast<qsizetype>(out - buffer));
}

// Lets a unique_ptr release a PDU with the library's own snmp_free_pdu. Encode and Decode then
// need no explicit cleanup on their throw and early-return paths.
struct PduDeleter {
    void operator()(netsnmp_pdu* pdu) const { snmp_free_pdu(pdu); }
};
using PduPtr = std::unique_ptr<netsnmp_pdu, PduDeleter>;

// Maps the engine's PDU numbers to library command codes. Encode calls it as the argument of
// snmp_pdu_create, so an unknown type throws before any PDU is allocated.
int WireCommand(int pduType) {
    switch (pduType) {
    case pduGetRequest:
        return SNMP_MSG_GET;
    case pduGetNextRequest:
        return SNMP_MSG_GETNEXT;
    case pduGetResponse:
        return SNMP_MSG_RESPONSE;
    case pduSetRequest:
        return SNMP_MSG_SET;
    case pduTrap:
        return SNMP_MSG_TRAP;
    default:
        throw ESnmpError(QStringLiteral("Unsupported PDU type %1").arg(pduType));
    }
}

// Appends one variable to the PDU. It throws ESnmpError for a bad OID, an unparsable or
// out-of-range value, an unknown type, or a null result from the library. The caller's PduPtr then
// frees the partly built PDU.
void AddVariable(netsnmp_pdu* pdu, const TSnmpVariable& v) {
    oid name[kMaxOidArcs];
    size_t nameLength = 0;
    if (!ParseOid(v.Oid, name, &nameLength))
        throw ESnmpError(QStringLiteral("Invalid OID \"%1\"").arg(v.Oid));
    bool ok = true;
    netsnmp_variable_list* added = nullptr;
    switch (v.VarType) {
    case snmpNull:
        added = snmp_add_null_var(pdu, name, nameLength);
        break;
    case snmpInteger: {
        // Blanks around the number are trimmed, and the range is signed 32-bit. For example,
        // "2147483648" parses as a qint64 but is refused. The value is handed over as a long, the
        // size passed with it.
        const qint64 n = v.ValueText.trimmed().toLongLong(&ok);
        if (!ok || n < INT32_MIN || n > INT32_MAX)
            throw ESnmpError(QStringLiteral("Invalid INTEGER value \"%1\"").arg(v.ValueText));
        long value = static_cast<long>(n);
        added = snmp_pdu_add_variable(pdu, name, nameLength, ASN_INTEGER, &value, sizeof value);
        break;
    }
    case snmpCounter:
    case snmpGauge:
    case snmpTimeTicks: {
        // Counter, Gauge and TimeTicks share the unsigned 32-bit range 0..4294967295; only the ASN
        // tag chosen below differs.
        const quint64 n = v.ValueText.trimmed().toULongLong(&ok);
        if (!ok || n > 0xFFFFFFFFull)
            throw ESnmpError(QStringLiteral("Invalid unsigned value \"%1\"").arg(v.ValueText));
        u_long value = static_cast<u_long>(n);
        const u_char type = v.VarType == snmpCounter ? ASN_COUNTER
                            : v.VarType == snmpGauge ? ASN_GAUGE
                                                     : ASN_TIMETICKS;
        added = snmp_pdu_add_variable(pdu, name, nameLength, type, &value, sizeof value);
        break;
    }
    case snmpOctetString: {
        // The raw octets win when ValueBytes is not null; a null ValueBytes falls back to the
        // text's Latin-1 bytes. An empty but non-null ValueBytes therefore encodes zero octets
        // whatever the text says.
        const QByteArray bytes = v.ValueBytes.isNull() ? v.ValueText.toLatin1() : v.ValueBytes;
        added = snmp_pdu_add_variable(pdu, name, nameLength, ASN_OCTET_STR, bytes.constData(),
                                      static_cast<size_t>(bytes.size()));
        break;
    }
    case snmpObjectId: {
        oid value[kMaxOidArcs];
        size_t valueLength = 0;
        // The value OID goes through the same parser as the name. Its length is a count of arcs,
        // so the byte size passed is that count times sizeof(oid).
        if (!ParseOid(v.ValueText.trimmed(), value, &valueLength))
            throw ESnmpError(
                QStringLiteral("Invalid OBJECT IDENTIFIER value \"%1\"").arg(v.ValueText));
        added = snmp_pdu_add_variable(pdu, name, nameLength, ASN_OBJECT_ID, value,
                                      valueLength * sizeof(oid));
        break;
    }
    case snmpIpAddress: {
        unsigned char address[4];
        // Four raw bytes are used only when ValueText is empty. Any text is parsed as dotted IPv4
        // and takes precedence over ValueBytes.
        if (v.ValueBytes.size() == 4 && v.ValueText.isEmpty()) {
            std::memcpy(address, v.ValueBytes.constData(), 4);
        } else {
            const std::optional<uint32_t> parsed = ParseIpv4(v.ValueText);
            if (!parsed)
                throw ESnmpError(QStringLiteral("Invalid IpAddress value \"%1\"").arg(v.ValueText));
            const std::array<uint8_t, 4> fields = Ipv4Fields(*parsed);
            std::memcpy(address, fields.data(), 4);
        }
        added = snmp_pdu_add_variable(pdu, name, nameLength, ASN_IPADDRESS, address, 4);
        break;
    }
    default:
        throw ESnmpError(QStringLiteral("Unsupported variable type %1").arg(v.VarType));
    }
    // snmp_pdu_add_variable returns null when it could not append; reporting the OID tells which
    // variable failed.
    if (!added)
        throw ESnmpError(QStringLiteral("Cannot encode variable %1").arg(v.Oid));
}

// Inverse of AddVariable for one decoded variable. Value fields are read only when the library
// supplied a pointer, and for numbers only when it supplied at least a long's worth of bytes.
// Otherwise ValueText stays empty while VarType is still set.
TSnmpVariable FromWire(const netsnmp_variable_list* var) {
    TSnmpVariable v;
    v.Oid = OidText(var->name, var->name_length);
    switch (var->type) {
    case ASN_INTEGER:
        v.VarType = snmpInteger;
        if (var->val.integer && var->val_len >= sizeof(long))
            v.ValueText = QString::number(static_cast<qint32>(*var->val.integer));
        break;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
        v.VarType = var->type == ASN_COUNTER ? snmpCounter
                    : var->type == ASN_GAUGE ? snmpGauge
                                             : snmpTimeTicks;
        if (var->val.integer && var->val_len >= sizeof(long))
            v.ValueText = QString::number(static_cast<quint32>(*var->val.integer & 0xFFFFFFFFul));
        break;
    case ASN_OBJECT_ID:
        v.VarType = snmpObjectId;
        if (var->val.objid)
            v.ValueText = OidText(var->val.objid, var->val_len / sizeof(oid));
        break;
    case ASN_IPADDRESS:
        v.VarType = snmpIpAddress;
        // An IpAddress whose length is not 4 keeps its type but gets neither bytes nor text.
        if (var->val.string && var->val_len == 4) {
            const u_char* b = var->val.string;
            v.ValueBytes = QByteArray(reinterpret_cast<const char*>(b), 4);
            v.ValueText = FormatIpv4({b[0], b[1], b[2], b[3]});
        }
        break;
    case ASN_NULL:
        v.VarType = snmpNull;
        break;
    default: // OCTET STRING, Opaque and anything else: the raw octets.
        v.VarType = snmpOctetString;
        // A missing value becomes an empty but non-null QByteArray, so AddVariable re-encodes it
        // from ValueBytes instead of falling back to ValueText. ValueText mirrors the octets one
        // Latin-1 character each.
        if (var->val.string)
            v.ValueBytes = QByteArray(reinterpret_cast<const char*>(var->val.string),
                                      static_cast<qsizetype>(var->val_len));
        else
            v.ValueBytes = QByteArray("");
        v.ValueText = QString::fromLatin1(v.ValueBytes);
        break;
    }
    return v;
}

} // namespace

// For OCTET STRING the text is also stored as Latin-1 octets, so Encode sends those bytes.
// Characters outside Latin-1 are not kept as typed.
TSnmpVariable TSnmpVariable::Text(const QString& oid, int type, const QString& text) {
    TSnmpVariable v{oid, type, text, {}};
    if (type == snmpOctetString)
        v.ValueBytes = text.toLatin1();
    return v;
}

// ValueText mirrors the bytes one Latin-1 character per octet, so text and bytes have the same
// length.
TSnmpVariable TSnmpVariable::Bytes(const QString& oid, const QByteArray& bytes) {
    return TSnmpVariable{oid, snmpOctetString, QString::fromLatin1(bytes), bytes};
}

// Positions are 1-based. With three variables, Item(1) is the first, while Item(0) and Item(4)
// return nullptr.
const TSnmpVariable* TSnmpMessage::Item(int position) const {
    if (position < 1 || position > static_cast<int>(Variables.size()))
        return nullptr;
    return &Variables[static_cast<size_t>(position - 1)];
}

// The comparison is an exact text match. ".1.3" does not find "1.3", and decoded OIDs from OidText
// never carry a leading dot.
const TSnmpVariable* TSnmpMessage::ItemByOid(const QString& oid) const {
    for (const TSnmpVariable& v : Variables)
        if (v.Oid == oid)
            return &v;
    return nullptr;
}

namespace SnmpCodec {

void Initialize() {
    // call_once makes concurrent first callers wait until one has finished. No Encode or Decode
    // runs against half-set library options.
    static std::once_flag once;
    std::call_once(once, [] {
        // A codec only: no MIB files, no configuration files, no persistent state, no log output.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_set_mib_directory("");
        setenv("MIBS", "", 0);
        // A handler that discards: without any handler the library falls back to printing.
        snmp_disable_log();
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_EMERG);
        // Only the v1 message codec is used: PDUs, BER, community messages. init_snmp() would
        // also start transports, USM and OpenSSL, MIB tables and configuration readers
        // (8-15 ms, paid by every start of the command-line tool); the codec needs only the
        // library's internal defaults, which snmp_sess_init() sets up itself.
        netsnmp_session defaults;
        snmp_sess_init(&defaults);
    });
}

// Runs the same parser Encode uses and discards the arcs. It is true exactly when Encode would
// accept the text as a variable name or enterprise.
bool IsValidOid(const QString& text) {
    oid arcs[kMaxOidArcs];
    size_t count = 0;
    return ParseOid(text, arcs, &count);
}

// Fills the PDU in a fixed order: header, community, trap fields, then variables. Only then does
// it build the message. Any throw along the way, including WireCommand's, leaves no PDU behind.
QByteArray Encode(const TSnmpMessage& message) {
    Initialize();
    PduPtr pdu(snmp_pdu_create(WireCommand(message.PduType)));
    if (!pdu)
        throw ESnmpError(QStringLiteral("Out of memory"));
    pdu->version = SNMP_VERSION_1;
    pdu->reqid = message.RequestId;
    pdu->errstat = message.ErrorStatus;
    pdu->errindex = message.ErrorIndex;
    const QByteArray community = message.Community;
    // The community is copied into a heap buffer handed to the PDU, which frees it together with
    // itself. community_len, not a terminator, marks its end, so zero bytes inside a community are
    // kept.
    pdu->community = static_cast<u_char*>(malloc(static_cast<size_t>(community.size()) + 1));
    std::memcpy(pdu->community, community.constData(), static_cast<size_t>(community.size()));
    pdu->community_len = static_cast<size_t>(community.size());

    if (message.PduType == pduTrap) {
        oid enterprise[kMaxOidArcs];
        size_t enterpriseLength = 0;
        if (!ParseOid(message.Enterprise, enterprise, &enterpriseLength))
            throw ESnmpError(QStringLiteral("Invalid enterprise \"%1\"").arg(message.Enterprise));
        // The parsed enterprise lives on the stack, so the PDU gets its own heap copy.
        pdu->enterprise = snmp_duplicate_objid(enterprise, enterpriseLength);
        pdu->enterprise_length = enterpriseLength;
        pdu->trap_type = message.GenericTrap;
        pdu->specific_type = message.SpecificTrap;
        pdu->time = message.TimeStamp;
        // No agent address given is 0.0.0.0; a text that is not one is refused.
        const std::optional<uint32_t> agent = message.AgentAddress.isEmpty()
                                                  ? std::optional<uint32_t>(0)
                                                  : ParseIpv4(message.AgentAddress);
        if (!agent)
            throw ESnmpError(
                QStringLiteral("Invalid agent address \"%1\"").arg(message.AgentAddress));
        const std::array<uint8_t, 4> fields = Ipv4Fields(*agent);
        std::memcpy(pdu->agent_addr, fields.data(), 4);
    }
    for (const TSnmpVariable& v : message.Variables)
        AddVariable(pdu.get(), v);

    // A default-initialised session set to v1 selects the v1 encoder for snmp_build.
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_1;

    // snmp_build may grow the buffer, updating buffer and length, and offset counts bytes written.
    // The message is the last offset bytes: with length 2048 and offset 120 it occupies bytes 1928
    // to 2047.
    size_t length = kBuildBufferSize;
    u_char* buffer = static_cast<u_char*>(malloc(length));
    size_t offset = 0;
    const int rc = snmp_build(&buffer, &length, &offset, &session, pdu.get());
    if (rc != 0 || offset > length) {
        free(buffer);
        throw ESnmpError(QStringLiteral("Cannot encode the SNMP message (too big or invalid)"));
    }
    // The library encodes backwards: the message ends at the end of the buffer.
    QByteArray out(reinterpret_cast<const char*>(buffer + length - offset),
                   static_cast<qsizetype>(offset));
    free(buffer);
    return out;
}

// Rejects a null pointer, an empty datagram and anything over 65535 bytes before parsing. It then
// returns false on a parse error, a version other than v1, or a command it does not map.
bool Decode(const char* data, std::size_t length, TSnmpMessage& out) {
    Initialize();
    if (!data || length == 0 || length > 65535)
        return false;
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_1;
    // Zero-filled, so every pointer field starts null. Fields the parser does not set are read
    // below as absent.
    PduPtr pdu(static_cast<netsnmp_pdu*>(calloc(1, sizeof(netsnmp_pdu))));
    if (!pdu)
        return false;
    // The parser may write into its input; hand it a copy.
    std::unique_ptr<u_char[]> copy(new u_char[length]);
    std::memcpy(copy.get(), data, length);
    if (snmp_parse(nullptr, &session, pdu.get(), copy.get(), length) != 0)
        return false;
    if (pdu->version != SNMP_VERSION_1)
        return false;

    // out is reset only after the datagram has parsed as v1. An unknown command still returns
    // false, with out already cleared.
    out = TSnmpMessage{};
    switch (pdu->command) {
    case SNMP_MSG_GET:
        out.PduType = pduGetRequest;
        break;
    case SNMP_MSG_GETNEXT:
        out.PduType = pduGetNextRequest;
        break;
    case SNMP_MSG_RESPONSE:
        out.PduType = pduGetResponse;
        break;
    case SNMP_MSG_SET:
        out.PduType = pduSetRequest;
        break;
    case SNMP_MSG_TRAP:
        out.PduType = pduTrap;
        break;
    default:
        return false;
    }
    // Request ID, error status and index are copied for every PDU type, not only responses.
    out.RequestId = static_cast<int32_t>(pdu->reqid);
    out.ErrorStatus = static_cast<int>(pdu->errstat);
    out.ErrorIndex = static_cast<int>(pdu->errindex);
    if (pdu->community)
        out.Community = QByteArray(reinterpret_cast<const char*>(pdu->community),
                                   static_cast<qsizetype>(pdu->community_len));
    // Trap fields are filled only for traps. A missing enterprise gives an empty text, and the
    // agent address is always formatted from the four agent_addr bytes.
    if (out.PduType == pduTrap) {
        out.Enterprise =
            pdu->enterprise ? OidText(pdu->enterprise, pdu->enterprise_length) : QString();
        out.GenericTrap = static_cast<int>(pdu->trap_type);
        out.SpecificTrap = static_cast<int>(pdu->specific_type);
        out.TimeStamp = static_cast<uint32_t>(pdu->time);
        out.AgentAddress = FormatIpv4(
            {pdu->agent_addr[0], pdu->agent_addr[1], pdu->agent_addr[2], pdu->agent_addr[3]});
    }
    // Variables keep their wire order, so Item(n) is the nth variable as sent.
    for (netsnmp_variable_list* var = pdu->variables; var; var = var->next_variable)
        out.Variables.push_back(FromWire(var));
    return true;
}

} // namespace SnmpCodec
