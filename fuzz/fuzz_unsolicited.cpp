// libFuzzer target: an arbitrary datagram arriving unasked at the trap port, through the
// same path the listener takes (decode, filter, delivery to the response and trap events,
// discovery answer, trap description, trap line).

#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_codec.h"
#include "core/traps/trap_line.h"
#include "core/traps/trap_text.h"

#include <QDateTime>
#include <cstdint>
#include <cstdlib>

namespace {

TOrvManager& Listener() {
    // Never opened: the fuzzer hands datagrams to it as its reader thread would.
    static TOrvManager* manager = [] {
        auto* m = new TOrvManager;
        m->OnDiscoveryResponse = [](const TORVResponse& r) {
            if (r.ProductType < 0 || r.ProductType > 6)
                std::abort();
        };
        m->OnTrapLine = [](const QString& line) {
            // One trap is one line of exactly three fields.
            if (line.count(QLatin1Char('\t')) != 2 || line.contains(QLatin1Char('\n')) ||
                line.contains(QLatin1Char('\r')))
                std::abort();
        };
        return m;
    }();
    return *manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TOrvManager& listener = Listener();
    TSnmpMessage message;
    if (!SnmpCodec::Decode(reinterpret_cast<const char*>(data), size, message))
        return 0;
    if (!TOrvManager::AcceptUnsolicited(message))
        return 0;
    listener.Deliver(message, QStringLiteral("127.0.0.1"), 162);
    // The rules on their own, also for PDU types the events do not take.
    (void)TOrvManager::ProductTypeOf(message);
    const QString text = TrapTextOf(message);
    const QString line = TrapLine(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)),
                                  QStringLiteral("127.0.0.1"), text, QLocale::c());
    if (line.count(QLatin1Char('\t')) != 2)
        std::abort();
    return 0;
}
