#pragma once
// The synchronous request manager: reads and writes arrays of MIB variables, walks and
// writes tables. Every failure is an ESnmpError whose message is the operator's text.
// One manager per thread; managers share nothing.

#include "core/snmp/manager.h"
#include "core/snmp/mib.h"
#include "core/snmp/mib_rows.h"

#include <functional>

using TProgressCallback = std::function<void(int)>;

class TOidManager : public TManager {
public:
    static constexpr const char* kTimeoutText = "Time Out! No Response from Agent...";

    // Wait for each request in ms; 1000 after Open, kept within 1000..30000 by SetTimeout.
    int RequestTimeout = 1000;

    // Fills the set of pseudo-type codes (160..164) that travel as octet strings. Called once
    // at start-up, before any request.
    static void InitPseudoTypes();
    static bool IsPseudoType(int typeCode);
    static QString ErrorStatusText(int status);

    void Open();
    void SetTimeout(int milliseconds);
    // The time-out a request waits when given `milliseconds`: kept within 1000..30000.
    static int RequestTimeoutFor(int milliseconds);

    // GetMibs in the two parts that do not wait, for an engine that waits elsewhere
    // (TPollEngine): the GetRequest for mibs[0..high] (throws ESnmpError for an invalid OID;
    // the community is the sender's) ...
    static TSnmpMessage GetRequestOf(const TMibArray& mibs, int high);
    // ... and what its answer does to them: an error status or a missing variable throws
    // ESnmpError with the operator's text and changes nothing; otherwise every value is stored.
    static void StoreGetResponse(const TSnmpMessage& reply, TMibArray& mibs, int high);

    void GetMibs(const QString& host, TMibArray& mibs, int high);
    void GetMibs(const QString& host, TMibArray& mibs) { GetMibs(host, mibs, High(mibs)); }
    void SetMib(const QString& host, const TMib& mib);
    void SetMibs(const QString& host, const TMibArray& mibs, int high);
    void SetMibs(const QString& host, const TMibArray& mibs) { SetMibs(host, mibs, High(mibs)); }
    void GetTable(const QString& host, TMibRows& rows, const TProgressCallback& onProgress,
                  const TMibArray& columns);
    void SetTable(const QString& host, const TMibRows& rows, const TProgressCallback& onProgress);
};
