// config_bench: the configuration pages' side of bench/config_bench.sh.
//
//   config_bench mac ADDRESS PORT ENTRIES
//       Stores an access point's MAC access list of ENTRIES entries with the page model (five
//       entries per SetRequest, then the count and the option), then loads it again; prints
//       "store entries N requests R ms T" and "load entries N ms T".
//   config_bench plan PORT ADDRESS...
//       The requests a configuration backup sends to each device, one line each, for the
//       peer to repeat with Net-SNMP's tools: "get ADDRESS OID..." (one GetRequest of these
//       variables) or "walk ADDRESS OID" (a walk of the table entry).
//
// Community "public" both ways; request time-out 5 s.

#include "core/config/cfg_dialog_model.h"
#include "core/config/cfg_mac_page.h"
#include "core/config/config_host.h"
#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

namespace {

int Usage() {
    std::fputs("usage: config_bench mac ADDRESS PORT ENTRIES | plan PORT ADDRESS...\n", stderr);
    return 2;
}

void OpenManager(TOidManager& manager, quint16 port) {
    TOidManager::InitPseudoTypes();
    manager.AgentPort = port;
    manager.ReadCommunity = "public";
    manager.WriteCommunity = "public";
    manager.Open();
    manager.SetTimeout(5000);
}

int MacList(const QString& address, quint16 port, int entries) {
    TOidManager manager;
    OpenManager(manager, port);
    const TDeviceInfo host = IdentifyHost(manager, address);
    TCfgMacPage page(host);
    page.SetManager(&manager);
    page.LoadFromDevice();
    while (page.RowCount() > 0)
        page.DeleteEntry(0);
    for (int k = 1; k <= entries; ++k)
        page.AddEntry({k % 7 == 0,
                       QStringLiteral("0A:11:00:00:%1:%2")
                           .arg(k >> 8, 2, 16, QLatin1Char('0'))
                           .arg(k & 0xFF, 2, 16, QLatin1Char('0')),
                       QStringLiteral("desk %1").arg(k)});
    int requests = 0;
    page.Progress = [&requests](int) { ++requests; };
    QElapsedTimer clock;
    clock.start();
    page.StoreToDevice();
    const double storeMs = clock.nsecsElapsed() / 1e6;
    // The callback runs once before the first group; the count and the option follow.
    std::printf("store entries %d requests %d ms %.1f\n", page.RowCount(), requests - 1 + 2,
                storeMs);

    TCfgMacPage again(host);
    again.SetManager(&manager);
    clock.restart();
    again.LoadFromDevice();
    const double loadMs = clock.nsecsElapsed() / 1e6;
    std::printf("load entries %d ms %.1f\n", again.RowCount(), loadMs);
    return again.RowCount() == entries ? 0 : 1;
}

QString EntryOid(const TMibArray& columns) {
    const QString column = columns.first().Oid;
    return column.left(column.lastIndexOf(u'.'));
}

int Plan(quint16 port, const QStringList& addresses) {
    TOidManager manager;
    OpenManager(manager, port);
    for (const QString& address : addresses) {
        const TDeviceInfo host = IdentifyHost(manager, address);
        const QByteArray a = address.toLatin1();
        std::printf("get %s 1.3.6.1.2.1.1.2.0\n", a.constData());
        QStringList status;
        for (const TMib& mib : DeviceMibs(HostStatusMibs, host.ProductType))
            status << mib.Oid;
        std::printf("get %s %s\n", a.constData(), status.join(u' ').toLatin1().constData());
        const TCfgDialogInfo* dialog = CfgDialogFor(host.ProductType);
        if (!dialog)
            continue;
        TCfgDialogModel pages(*dialog, host, &manager);
        for (int i = 0; i < pages.PageCount(); ++i) {
            if (!pages.PageActive(i))
                continue;
            for (const TMibArray& mibs : pages.Page(i)->ReadArrays()) {
                QStringList oids;
                for (const TMib& mib : mibs)
                    oids << mib.Oid;
                std::printf("get %s %s\n", a.constData(), oids.join(u' ').toLatin1().constData());
            }
            if (auto* table = dynamic_cast<TCfgTablePageModel*>(pages.Page(i)))
                std::printf("walk %s %s\n", a.constData(),
                            EntryOid(table->Columns()).toLatin1().constData());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    try {
        if (args.size() == 4 && args[0] == u"mac")
            return MacList(args[1], static_cast<quint16>(args[2].toUInt()), args[3].toInt());
        if (args.size() >= 3 && args[0] == u"plan")
            return Plan(static_cast<quint16>(args[1].toUInt()), args.mid(2));
    } catch (const EError& error) {
        std::fprintf(stderr, "config_bench: %s\n", error.Message().toLocal8Bit().constData());
        return 1;
    }
    return Usage();
}
