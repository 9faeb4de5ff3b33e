/*
 * Carries out synchronous SNMP reads and writes for TOidManager. Each public request starts with
 * BeginRequest, fills the shared CurrentMessage through MakeVariable, sends it with SendRequest
 * and reads the answer back out of that same message. Answers reach TMib entries through
 * StoreReply, where pseudo-type entries keep their declared type and receive raw bytes. A table
 * walk repeats GetNextRequests through TableStep until an answer leaves a column's subtree or its
 * row index stops growing. A table write sends one SetRequest per group of five rows. IsPseudoType
 * reports false for every code until InitPseudoTypes has run.
 */
#include "core/snmp/oid_manager.h"

#include "core/snmp/snmp_codec.h"

#include <atomic>

namespace {

// Bit (code - 160) set for each pseudo-type code; filled once at start-up.
std::atomic<unsigned> g_pseudoTypes{0};

// Pseudo-type codes form this range, with one bit per code in g_pseudoTypes, so the range must fit
// in the bit width of unsigned.
constexpr int kFirstPseudoType = 160;
constexpr int kLastPseudoType = 164;

constexpr int kMinRequestTimeout = 1000;
constexpr int kMaxRequestTimeout = 30000;
// SetTable sends this many rows per SetRequest.
constexpr int kRowsPerSetRequest = 5;

QString NormalizedOid(const QString& oid) {
    return oid.startsWith(u'.') ? oid.mid(1) : oid;
}

// A row index as the walk needs it: one decimal integer (a multi-arc index is no integer).
int RowIndexOf(const QString& text) {
    // Only plain digits pass, so "-3", " 3", "3.4" and the empty string all throw.
    bool ok = !text.isEmpty();
    for (QChar c : text)
        ok = ok && c.isDigit();
    // toInt also fails on a number beyond int, so an overflowing index throws as well.
    const int value = ok ? text.toInt(&ok) : 0;
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// A pseudo-type entry keeps its type and takes the raw bytes, or the Latin-1 text when the answer
// carries no bytes. Any other entry takes the agent's type and text, so its MibType can change
// with each read.
void StoreReply(TMib& mib, const TSnmpVariable& variable) {
    if (TOidManager::IsPseudoType(mib.MibType)) {
        mib.Value =
            variable.ValueBytes.isNull() ? variable.ValueText.toLatin1() : variable.ValueBytes;
    } else {
        mib.MibType = variable.VarType;
        mib.Value = variable.ValueText;
    }
}

// Must come first in every request: it names the agent, arms Timeout with RequestTimeout and
// empties the shared message, so no variable of an earlier request reaches the next one.
void BeginRequest(TOidManager& m, const QString& host) {
    m.AgentName = host;
    m.Timeout = m.RequestTimeout;
    m.CurrentMessage().Clear();
}

// Throws ESnmpError for an invalid OID before doing anything else. Type code 0 gives the
// Null-valued variable that a Get or GetNext asks with, and the value is then ignored.
TSnmpVariable MakeVariable(const QString& oid, int typeCode, const QVariant& value) {
    if (!SnmpCodec::IsValidOid(oid))
        throw ESnmpError(QStringLiteral("Invalid OID \"%1\"").arg(oid));
    TSnmpVariable variable = TSnmpVariable::Null(NormalizedOid(oid));
    if (typeCode == 0)
        return variable;
    if (TOidManager::IsPseudoType(typeCode)) {
        // Pseudo-types travel as the value's bytes and skip the encoding probe.
        variable = TSnmpVariable::Bytes(variable.Oid, value.toByteArray());
    } else {
        variable = TSnmpVariable::Text(variable.Oid, typeCode, value.toString());
        // Refuse a value that cannot travel as its type now, with the engine's description,
        // rather than as a failed send.
        TSnmpMessage probe;
        probe.Variables.push_back(variable);
        SnmpCodec::Encode(probe);
    }
    return variable;
}

void AddVariable(TOidManager& m, const QString& oid, int typeCode, const QVariant& value) {
    m.CurrentMessage().Variables.push_back(MakeVariable(oid, typeCode, value));
}

// Any failure of the send is the operator's time-out.
void SendRequest(TOidManager& m, int pduType) {
    m.CurrentMessage().PduType = pduType;
    try {
        m.Send();
    } catch (const std::exception&) {
        // The caught error is replaced, so a failed send always shows kTimeoutText with
        // errTimeout, whatever the cause.
        throw ESnmpError(QString::fromLatin1(TOidManager::kTimeoutText), ESnmpError::errTimeout);
    }
}

// One GetNextRequest of a walk; false at the end of the table.
bool TableStep(TOidManager& m, const QString& host, TMibArray& columns, int& row) {
    BeginRequest(m, host);
    for (const TMib& column : columns) {
        const QString oid = NormalizedOid(column.Oid);
        AddVariable(m, row == 0 ? oid : QStringLiteral("%1.%2").arg(oid).arg(row), 0, {});
    }
    SendRequest(m, pduGetNextRequest);
    const TSnmpMessage& reply = m.CurrentMessage();
    // An agent that answers past the end of its MIB with an error status (v1 noSuchName)
    // has no further row.
    if (reply.ErrorStatus != 0)
        return false;
    // Each column's answer is checked against the index this step started from, not against an
    // index set by an earlier column in the same step.
    const int previous = row;
    for (int j = 0; j < columns.size(); ++j) {
        const QString column = NormalizedOid(columns[j].Oid);
        // Item is 1-based and follows request order; a short reply throws instead of ending the
        // walk.
        const TSnmpVariable* answer = reply.Item(j + 1);
        if (!answer)
            throw ESnmpError(QStringLiteral("The response lacks the variable %1").arg(j + 1));
        const QString& next = answer->Oid;
        const qsizetype length = column.size();
        // The walk leaves the column when the answer is outside its subtree (a sibling
        // column such as ...1.10 after ...1.1 is outside too).
        if (next.size() < length + 2 || !next.startsWith(column) || next[length] != u'.')
            return false;
        const int index = RowIndexOf(next.mid(length + 1));
        // A row index that does not grow would repeat rows forever.
        if (index <= previous)
            return false;
        // row ends as the last column's index; the next step asks from it, and GetTable reports it
        // as progress.
        row = index;
        StoreReply(columns[j], *answer);
    }
    return true;
}

} // namespace

// Sets one bit for each code from 160 to 164, so bits becomes 31; a single store publishes the
// whole set.
void TOidManager::InitPseudoTypes() {
    unsigned bits = 0;
    for (int code = kFirstPseudoType; code <= kLastPseudoType; ++code)
        bits |= 1u << (code - kFirstPseudoType);
    g_pseudoTypes.store(bits);
}

bool TOidManager::IsPseudoType(int typeCode) {
    if (typeCode < kFirstPseudoType || typeCode > kLastPseudoType)
        return false;
    // For example, code 162 tests bit 2.
    return (g_pseudoTypes.load() >> (typeCode - kFirstPseudoType)) & 1u;
}

QString TOidManager::ErrorStatusText(int status) {
    static const char* const texts[] = {
        "The response generated is too big for the local limitations of the agent.",
        "The OID can not be found in the agents MIB.",
        "The value is not appropriate for the variable being set.",
        "The variable can only been read.",
        "An error occurred.",
        "No such variable or no access to the variable.",
        "The type of the value being set does not match the type of the variable on the agent.",
        "The length of the value exceeds the maximum length of the possible values of the "
        "variable.",
        "Error in the encoding of a variable.",
        "The value could not be assigned to the agents variable.",
        "The variable can not be created on the agent.",
        "The value can not be set to the variable under the current circumstances. Possibly "
        "could be set under other circumstances.",
        "Could not allocate a resource needed for the variable.",
        "An assignment failed and all other assignments are being undone.",
        "The value could not be assigned to the agents variable.",
        "The community name does not match the one on the agent.",
        "The variable can not be set.",
        "The variable does not exist and currently can not be created under the current "
        "circumstances. May be possible under other circumstances.",
    };
    // Status 1 to 18 selects texts[status - 1]; 0, negative values and anything above 18 give
    // "Unable to determine".
    if (status < 1 || status > static_cast<int>(std::size(texts)))
        return QStringLiteral("Unable to determine");
    return QString::fromLatin1(texts[status - 1]);
}

void TOidManager::Open() {
    // A nonzero State means the manager is already open, so a second Open changes nothing, not
    // even RequestTimeout.
    if (State() != 0)
        return;
    Timeout = kMinRequestTimeout;
    TManager::Open(0, 0);
    // RequestTimeout is set only after TManager::Open returns, so a throwing Open leaves it
    // unchanged.
    RequestTimeout = kMinRequestTimeout;
}

void TOidManager::SetTimeout(int milliseconds) {
    RequestTimeout = RequestTimeoutFor(milliseconds);
}

int TOidManager::RequestTimeoutFor(int milliseconds) {
    // For example, 500 gives 1000, 45000 gives 30000, and 5000 stays 5000.
    return Clamp(kMinRequestTimeout, milliseconds, kMaxRequestTimeout);
}

TSnmpMessage TOidManager::GetRequestOf(const TMibArray& mibs, int high) {
    // high is capped at the last index. A negative high yields an empty request, which is why the
    // reserve uses max(0, ...).
    high = std::min(high, High(mibs));
    TSnmpMessage request;
    request.PduType = pduGetRequest;
    request.Variables.reserve(static_cast<size_t>(std::max(0, high + 1)));
    for (int i = 0; i <= high; ++i)
        request.Variables.push_back(MakeVariable(mibs[i].Oid, 0, {}));
    return request;
}

void TOidManager::GetMibs(const QString& host, TMibArray& mibs, int high) {
    high = std::min(high, High(mibs));
    BeginRequest(*this, host);
    // The built request replaces the message that BeginRequest cleared; BeginRequest still sets
    // AgentName and Timeout.
    CurrentMessage() = GetRequestOf(mibs, high);
    SendRequest(*this, pduGetRequest);
    StoreGetResponse(CurrentMessage(), mibs, high);
}

void TOidManager::StoreGetResponse(const TSnmpMessage& reply, TMibArray& mibs, int high) {
    high = std::min(high, High(mibs));
    if (reply.ErrorStatus != 0)
        throw ESnmpError(ErrorStatusText(reply.ErrorStatus), ESnmpError::errNone,
                         reply.ErrorStatus);
    // Find every answer before storing any, so a short reply changes nothing.
    std::vector<const TSnmpVariable*> answers;
    answers.reserve(static_cast<size_t>(high + 1));
    for (int i = 0; i <= high; ++i) {
        const QString oid = NormalizedOid(mibs[i].Oid);
        // Agents answer in request order; look there first.
        const TSnmpVariable* answer = reply.Item(i + 1);
        if (!answer || answer->Oid != oid)
            answer = reply.ItemByOid(oid);
        if (!answer)
            throw ESnmpError(QStringLiteral("The response lacks the variable %1").arg(oid));
        answers.push_back(answer);
    }
    for (int i = 0; i <= high; ++i)
        StoreReply(mibs[i], *answers[static_cast<size_t>(i)]);
}

void TOidManager::SetMib(const QString& host, const TMib& mib) {
    BeginRequest(*this, host);
    SetVariable(NormalizedOid(mib.Oid), MakeVariable(mib.Oid, mib.MibType, mib.Value));
}

void TOidManager::SetMibs(const QString& host, const TMibArray& mibs, int high) {
    high = std::min(high, High(mibs));
    BeginRequest(*this, host);
    // All entries up to high go into one SetRequest, so an invalid OID or a value that cannot be
    // encoded throws before anything is sent.
    for (int i = 0; i <= high; ++i)
        AddVariable(*this, mibs[i].Oid, mibs[i].MibType, mibs[i].Value);
    SendRequest(*this, pduSetRequest);
    const TSnmpMessage& reply = CurrentMessage();
    if (reply.ErrorStatus != 0)
        throw ESnmpError(ErrorStatusText(reply.ErrorStatus), ESnmpError::errNone,
                         reply.ErrorStatus);
}

void TOidManager::GetTable(const QString& host, TMibRows& rows, const TProgressCallback& onProgress,
                           const TMibArray& columns) {
    // rows is emptied even when columns is empty. A throw partway through the walk leaves the rows
    // read so far.
    rows.clear();
    int row = 0;
    if (onProgress)
        onProgress(0);
    if (columns.isEmpty())
        return;
    for (;;) {
        // Each step works on a fresh copy, so every stored row owns its entries and columns is
        // never written.
        TMibArray copy = CopyMibs(columns, High(columns));
        if (!TableStep(*this, host, copy, row))
            break;
        rows.append(std::move(copy));
        if (onProgress)
            onProgress(row);
    }
}

void TOidManager::SetTable(const QString& host, const TMibRows& rows,
                           const TProgressCallback& onProgress) {
    if (rows.isEmpty())
        return;
    // The first row sets the width. Longer rows have their extra entries ignored, and shorter ones
    // are refused below.
    const int width = static_cast<int>(rows.first().size());
    // A ragged row would write a partial table; refuse it before anything is sent.
    for (int k = 0; k < rows.size(); ++k) {
        if (rows[k].size() < width)
            throw ESnmpError(QStringLiteral("Table row %1 has %2 columns, %3 expected")
                                 .arg(k + 1)
                                 .arg(rows[k].size())
                                 .arg(width));
    }
    // For example, 12 rows give lastGroup 2: rows 0-4, 5-9 and 10-11, with the last group cut
    // short by the min below.
    const int lastGroup = (static_cast<int>(rows.size()) - 1) / kRowsPerSetRequest;
    if (onProgress)
        onProgress(0);
    for (int g = 0; g <= lastGroup; ++g) {
        const int first = g * kRowsPerSetRequest;
        const int last = std::min(first + kRowsPerSetRequest, static_cast<int>(rows.size())) - 1;
        TMibArray group;
        group.reserve((last - first + 1) * width);
        for (int k = first; k <= last; ++k) {
            for (int j = 0; j < width; ++j) {
                TMib mib;
                CopyMib(mib, rows[k][j]);
                mib.Oid = QStringLiteral("%1.%2").arg(NormalizedOid(mib.Oid)).arg(k + 1);
                group.append(std::move(mib));
            }
        }
        SetMibs(host, group);
        // Progress is the number of the group just written, so the first group reports 0 a second
        // time. A failing group throws and skips the rest.
        if (onProgress)
            onProgress(g);
    }
}
