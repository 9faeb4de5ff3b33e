#include "core/config/cfg_filter_page.h"

#include "core/snmp/mib_tables.h"

TCfgFilterPage::TCfgFilterPage(const TDeviceInfo& host, QObject* parent)
    : TCfgPageModel(host, QStringLiteral("Filter"), parent) {
    const TMibArray mibs = DeviceMibs(FilterMibs, host.ProductType);
    AddReadArray(mibs);
    SetWriteArray(mibs);
    // One box per variable, in the table's order, captioned with the variable's name.
    for (const TMib& mib : mibs) {
        TCfgField box = CfgField(mib.Name, TCfgFieldKind::Check);
        box.ReadMib = box.WriteMib = mib.Name;
        box.OnValue = 1;
        box.OffValue = 2;
        box.OnOnlyWhenEqual = true;
        box.ImportDefault = QStringLiteral("0");
        AddField(box);
    }
}
