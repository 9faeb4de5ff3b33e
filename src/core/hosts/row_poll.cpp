#include "core/hosts/row_poll.h"

#include "core/snmp/mib_tables.h"

namespace {

QString DisplayText(const TMibArray& mibs, int index) {
    if (index < 0 || index >= mibs.size())
        return {};
    return MibDisplayValue(mibs[index]).toString();
}

int IntegerValue(const TMibArray& mibs, int index) {
    if (index < 0 || index >= mibs.size())
        return 0;
    // Integers arrive as decimal text; a value above 2^31 still keeps its 32 bits.
    return static_cast<int>(static_cast<uint32_t>(mibs[index].Value.toString().toLongLong()));
}

// Where the list holds the up-time: first in the up-time list, third in the row list that
// Router and KMV rows keep polling.
int UpTimeIndex(const TMibArray& mibs) {
    for (int i = 0; i < mibs.size(); ++i)
        if (mibs[i].Oid == QLatin1String("1.3.6.1.2.1.1.3.0"))
            return i;
    return 0;
}

} // namespace

TMibArray IdentificationMibs() {
    return CopyMibs(ObjectIdMibs, High(ObjectIdMibs));
}

TMibArray RowListMibs(uint8_t productType) {
    return DeviceMibs(HostStatusMibs, productType);
}

TMibArray UpTimeListMibs() {
    return CopyMibs(UpTimeMibs, High(UpTimeMibs));
}

TMibArray NextMibsList(TNextMibs next, uint8_t productType) {
    switch (next) {
    case TNextMibs::RowList:
        return RowListMibs(productType);
    case TNextMibs::UpTime:
        return UpTimeListMibs();
    case TNextMibs::Keep:
        break;
    }
    return {};
}

bool IsManagedProduct(uint8_t productType) {
    return productType == ptLX310 || productType == ptWEB || productType == ptBridge ||
           productType == ptLX4810;
}

TNextMibs ApplyRowPollDone(THostRow& row, const TMibArray& mibs, bool& settled) {
    TDeviceInfo& device = row.Device;
    device.Status = hsOnline;
    row.ImageIndex = imgOnline;

    if (device.ProductType == ptUnknown) {
        // The cycle read the identification list.
        device.ProductType = ProductTypeFromEnterprise(DisplayText(mibs, 0));
        return device.ProductType != ptUnknown ? TNextMibs::RowList : TNextMibs::UpTime;
    }

    const bool managed = IsManagedProduct(device.ProductType);
    if (!settled) {
        // The first cycle with the row list.
        settled = true;
        row.SubItems[siType] = ProductTypeName(device.ProductType);
        device.MacAddress = DisplayText(mibs, 0);
        row.SubItems[siMac] = device.MacAddress;
        if (managed) {
            device.DeviceName = DisplayText(mibs, 1);
            if (device.ProductType == ptLX310 || device.ProductType == ptLX4810)
                device.Features =
                    static_cast<int32_t>(static_cast<uint32_t>(IntegerValue(mibs, 3)) >> 16);
            else
                device.Features |= ftAgingTimer | ftNewWep | ftDhcpClient;
            row.SubItems[siName] = DisplayText(mibs, 1);
            row.SubItems[siUptime] = DisplayText(mibs, 2);
            row.SubItems[siStatus].clear();
            row.SubItems[siLoading].clear();
            return TNextMibs::UpTime;
        }
        // Router and KMV keep the row list; "Uptime" shows its up-time variable.
        row.SubItems[siUptime] = DisplayText(mibs, UpTimeIndex(mibs));
        row.SubItems[siStatus].clear();
        return TNextMibs::Keep;
    }

    row.SubItems[siUptime] = DisplayText(mibs, UpTimeIndex(mibs));
    row.SubItems[siStatus].clear();
    if (managed)
        row.SubItems[siLoading].clear();
    return TNextMibs::Keep;
}

void ApplyRowPollFailed(THostRow& row) {
    if (row.Device.Status == hsOnReset)
        return;
    row.Device.Status = hsOffline;
    row.ImageIndex = imgSilent;
    row.SubItems[siStatus] = QStringLiteral("Disconnected");
}
