// libFuzzer target: SNMP answers as the request manager takes them (variable reads, table
// walks, writes) and as the hosts view's row polls and the windows then show them. A scripted
// agent on loopback answers every request of a TOidManager with a reply drawn from the input:
// an error status, or for each variable an OID near the asked one (the same, a row further, a
// neighbour column, a multi-arc index, anything), a type and a value, with a variable missing
// or added at times. The manager sends, waits and matches as it does with a device.
//
// Checks, besides memory errors and undefined behaviour: only the project's own errors
// (EError) come out; a read that fails leaves every variable as it was; a walk reports only
// growing row indexes and full rows; MAC values read back as the bytes that were shown.

#include "core/common/error.h"
#include "core/hosts/host_row.h"
#include "core/hosts/row_poll.h"
#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_codec.h"
#include "support/fake_agent.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <mutex>

using TestSupport::FakeAgent;
using TestSupport::FakeReply;

namespace {

const QString kHost = QStringLiteral("127.0.0.1");

// The input being played. The agent's thread draws the replies from it while the manager
// waits for them; the mutex only guards against a late repeat of a request.
std::mutex g_inputMutex;
FuzzedDataProvider* g_input = nullptr;

void Fail(const char* what) {
    std::fprintf(stderr, "SNMP answers: %s\n", what);
    std::abort();
}

QString Arcs(FuzzedDataProvider& in, int count) {
    QStringList arcs;
    arcs << QString::number(in.ConsumeIntegralInRange<uint32_t>(0, 2))
         << QString::number(in.ConsumeIntegralInRange<uint32_t>(0, 39));
    for (int i = 2; i < count; ++i)
        arcs << QString::number(in.ConsumeIntegral<uint32_t>());
    return arcs.join(u'.');
}

QString AnswerOid(FuzzedDataProvider& in, const QString& asked) {
    const QString parent = asked.left(asked.lastIndexOf(u'.'));
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
        return asked; // a GetRequest's answer
    case 1:
        return asked + u'.' + QString::number(in.ConsumeIntegralInRange<uint32_t>(0, 16));
    case 2:
        return asked + u'.' + QString::number(in.ConsumeIntegral<uint32_t>());
    case 3: // a neighbour column, or past the end of the table
        return parent + u'.' + QString::number(in.ConsumeIntegral<uint32_t>()) + u'.' +
               QString::number(in.ConsumeIntegralInRange<uint32_t>(0, 16));
    case 4: // an index of several arcs
        return asked + u'.' + QString::number(in.ConsumeIntegral<uint32_t>()) + u'.' +
               QString::number(in.ConsumeIntegral<uint32_t>());
    case 5:
        return parent;
    case 6: // a sibling column sharing the leading digits
        return asked + QString::number(in.ConsumeIntegralInRange(0, 9)) + QStringLiteral(".1");
    default:
        return Arcs(in, in.ConsumeIntegralInRange(2, 16));
    }
}

TSnmpVariable AnswerValue(FuzzedDataProvider& in, const QString& oid) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
        return TSnmpVariable::Null(oid);
    case 1:
        return TSnmpVariable::Text(oid, snmpInteger,
                                   QString::number(in.ConsumeIntegral<int32_t>()));
    case 2: {
        const std::string bytes = in.ConsumeRandomLengthString(80);
        return TSnmpVariable::Bytes(oid, QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    case 3:
        return TSnmpVariable::Text(oid, snmpObjectId, Arcs(in, in.ConsumeIntegralInRange(2, 16)));
    case 4: {
        const uint32_t a = in.ConsumeIntegral<uint32_t>();
        return TSnmpVariable::Text(oid, snmpIpAddress,
                                   QStringLiteral("%1.%2.%3.%4")
                                       .arg(a >> 24)
                                       .arg((a >> 16) & 255)
                                       .arg((a >> 8) & 255)
                                       .arg(a & 255));
    }
    default: {
        static const int unsignedTypes[] = {snmpCounter, snmpGauge, snmpTimeTicks};
        const int type = unsignedTypes[in.ConsumeIntegralInRange(0, 2)];
        return TSnmpVariable::Text(oid, type, QString::number(in.ConsumeIntegral<uint32_t>()));
    }
    }
}

// The agent: one reply per request, always with the request's id, so that no input costs the
// manager's whole wait. Without input left it answers noSuchName, which ends every walk.
std::vector<FakeReply> Answer(const TSnmpMessage& request) {
    std::lock_guard<std::mutex> lock(g_inputMutex);
    FakeReply reply{FakeAgent::ResponseTo(request), {}, 0, false, {}};
    TSnmpMessage& message = reply.Message;
    FuzzedDataProvider* in = g_input;
    if (!in || in->remaining_bytes() == 0 || in->ConsumeIntegralInRange(0, 15) == 0) {
        const int variables = static_cast<int>(message.Variables.size());
        message.ErrorStatus = in ? in->ConsumeIntegralInRange(1, 20) : errNoSuchName;
        message.ErrorIndex = in ? in->ConsumeIntegralInRange(0, variables + 1) : 1;
        return {reply};
    }
    std::vector<TSnmpVariable> answers;
    for (const TSnmpVariable& asked : request.Variables)
        answers.push_back(AnswerValue(*in, AnswerOid(*in, asked.Oid)));
    switch (in->ConsumeIntegralInRange(0, 7)) {
    case 0:
        if (!answers.empty())
            answers.pop_back();
        break;
    case 1:
        answers.push_back(
            AnswerValue(*in, AnswerOid(*in, request.Variables.empty() ? QStringLiteral("1.3.6.1")
                                                                      : request.Variables[0].Oid)));
        break;
    case 2:
        std::reverse(answers.begin(), answers.end());
        break;
    default:
        break;
    }
    message.Variables = std::move(answers);
    try {
        SnmpCodec::Encode(message);
    } catch (const EError&) {
        // Unencodable (an OID outside the encoder's range): a general error instead.
        message = FakeAgent::ResponseTo(request);
        message.ErrorStatus = errGenErr;
        message.ErrorIndex = 1;
    }
    return {reply};
}

struct Fixture {
    FakeAgent agent{Answer};
    TOidManager manager;
    QList<const TMibArray*> columnTables;
    QList<const TMibArray*> variableTables;

    Fixture() {
        TOidManager::InitPseudoTypes();
        manager.AgentPort = agent.Port();
        manager.Open();
        for (const TMibTableInfo& info : AllMibTables())
            (info.Columns ? columnTables : variableTables) << info.Table;
    }
};

QByteArray Padded(QByteArray bytes, int size) {
    bytes = bytes.left(size);
    if (bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// What a window shows for a variable; MAC values must read back as the bytes shown.
void Show(const TMib& mib) {
    const QVariant shown = MibDisplayValue(mib);
    if (mib.MibType != mibMacAddress && mib.MibType != mibSixMacs)
        return;
    if (!mib.Value.isValid() || mib.Value.isNull())
        return;
    TMib back = mib;
    try {
        MibParseValue(back, shown.toString());
    } catch (const EError&) {
        Fail("a shown MAC value does not read back");
    }
    const int size = mib.MibType == mibMacAddress ? 6 : 36;
    if (back.Value.toByteArray() != Padded(mib.Value.toByteArray(), size))
        Fail("a shown MAC value reads back as other bytes");
}

// The hosts view's row poll: identification, then the row list, then the up-time.
void RowPoll(TOidManager& manager) {
    THostRow row;
    row.Device.Address = kHost;
    row.Caption = kHost;
    bool settled = false;
    TMibArray mibs = IdentificationMibs();
    for (int cycle = 0; cycle < 4; ++cycle) {
        try {
            manager.GetMibs(kHost, mibs);
        } catch (const EError&) {
            ApplyRowPollFailed(row);
            continue;
        }
        const TNextMibs next = ApplyRowPollDone(row, mibs, settled);
        if (row.Device.ProductType > ptLX4810)
            Fail("product type out of range");
        if (next != TNextMibs::Keep)
            mibs = NextMibsList(next, row.Device.ProductType);
    }
}

void Walk(TOidManager& manager, const TMibArray& columns) {
    TMibRows rows;
    QList<int> progress;
    try {
        manager.GetTable(
            kHost, rows, [&progress](int p) { progress << p; }, columns);
    } catch (const EError&) {
    }
    if (progress.isEmpty() || progress[0] != 0 || rows.size() != progress.size() - 1)
        Fail("walk progress does not match its rows");
    for (qsizetype i = 1; i + 1 < progress.size(); ++i)
        if (progress[i + 1] <= progress[i])
            Fail("walk row index did not grow");
    for (const TMibArray& row : rows) {
        if (row.size() != columns.size())
            Fail("walk row is not full");
        for (const TMib& mib : row)
            Show(mib);
    }
}

void Read(TOidManager& manager, TMibArray mibs) {
    const TMibArray before = mibs;
    try {
        manager.GetMibs(kHost, mibs);
    } catch (const EError&) {
        for (qsizetype i = 0; i < mibs.size(); ++i)
            if (mibs[i].MibType != before[i].MibType || mibs[i].Value != before[i].Value)
                Fail("a failed read changed a variable");
        return;
    }
    for (const TMib& mib : mibs)
        Show(mib);
}

void Write(TOidManager& manager, TMibArray mibs, const QStringList& texts) {
    for (qsizetype i = 0; i < mibs.size(); ++i) {
        try {
            MibParseValue(mibs[i], texts.value(i));
        } catch (const EError&) {
            return; // the windows refuse the text before anything is sent
        }
    }
    try {
        manager.SetMibs(kHost, mibs);
    } catch (const EError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture; // lives for the whole run
    FuzzedDataProvider in(data, size);
    // Everything the manager's side chooses is drawn before the first request.
    const int mode = in.ConsumeIntegralInRange(0, 3);
    const uint8_t productType = in.ConsumeIntegralInRange<uint8_t>(ptLX310, ptLX4810);
    const QList<const TMibArray*>& tables =
        mode == 1 ? fixture->columnTables : fixture->variableTables;
    const TMibArray* table = tables[in.ConsumeIntegralInRange<qsizetype>(0, tables.size() - 1)];
    QStringList texts;
    if (mode == 3)
        for (qsizetype i = 0; i < table->size(); ++i)
            texts << QString::fromStdString(in.ConsumeRandomLengthString(40));
    {
        std::lock_guard<std::mutex> lock(g_inputMutex);
        g_input = &in;
    }
    TOidManager& manager = fixture->manager;
    try {
        switch (mode) {
        case 0:
            RowPoll(manager);
            break;
        case 1:
            Walk(manager, DeviceMibs(*table, productType));
            break;
        case 2:
            Read(manager, DeviceMibs(*table, productType));
            break;
        default:
            Write(manager, DeviceMibs(*table, productType), texts);
            break;
        }
    } catch (const EError&) {
        // The project's errors are what callers expect; anything else ends the run.
    }
    {
        std::lock_guard<std::mutex> lock(g_inputMutex);
        g_input = nullptr;
    }
    fixture->agent.ClearReceived();
    return 0;
}
