#include "core/hosts/row_poll.h"

#include "core/snmp/mib_tables.h"

#include <algorithm>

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

// The up-time in hundredths of a second, -1 when the answer holds no number there.
qint64 UpTimeTicks(const TMibArray& mibs, int index) {
    if (index < 0 || index >= mibs.size())
        return -1;
    bool ok = false;
    const qint64 ticks = mibs[index].Value.toString().toLongLong(&ok);
    return ok && ticks >= 0 && ticks <= 0xFFFFFFFFLL ? ticks : -1;
}

void RememberUpTime(THostRow& row, qint64 ticks, qint64 nowMs) {
    row.UpTimeTicks = ticks;
    row.UpTimeAtMs = nowMs;
}

// A restart since the last answer: the row is identified again from the next cycle on.
bool Restarted(const THostRow& row, qint64 ticks, qint64 nowMs) {
    return row.UpTimeTicks >= 0 && ticks >= 0 &&
           DeviceRestarted(row.UpTimeTicks, row.UpTimeAtMs, ticks, nowMs, row.Device.SnmpTimeout);
}

} // namespace

bool DeviceRestarted(qint64 lastTicks, qint64 lastAtMs, qint64 ticks, qint64 nowMs, int timeoutMs) {
    if (ticks < lastTicks)
        return true; // the up-time went back (or wrapped after 497 days: identified once more)
    // The device's start as each answer puts it, in ms of our clock. An answer may be as old
    // as the time-out when it is taken, and device clocks drift: only a start that moved by
    // more than that, plus ten seconds and a tenth of the time between the answers, counts.
    const qint64 elapsed = std::max<qint64>(0, nowMs - lastAtMs);
    const qint64 slack = std::clamp(timeoutMs, 1000, 30000) + 10000 + elapsed / 10;
    const qint64 startBefore = lastAtMs - lastTicks * 10;
    const qint64 startNow = nowMs - ticks * 10;
    return startNow - startBefore > slack;
}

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
    case TNextMibs::Identify:
        return IdentificationMibs();
    case TNextMibs::Keep:
        break;
    }
    return {};
}

bool IsManagedProduct(uint8_t productType) {
    return productType == ptLX310 || productType == ptWEB || productType == ptBridge ||
           productType == ptLX4810;
}

TNextMibs ApplyRowPollDone(THostRow& row, const TMibArray& mibs, bool& settled, qint64 nowMs) {
    TDeviceInfo& device = row.Device;
    device.Status = hsOnline;
    row.ImageIndex = imgOnline;

    if (device.ProductType == ptUnknown) {
        // The cycle read the identification list.
        device.ProductType = ProductTypeFromEnterprise(DisplayText(mibs, 0));
        row.UpTimeTicks = -1;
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
            RememberUpTime(row, UpTimeTicks(mibs, UpTimeIndex(mibs)), nowMs);
            return TNextMibs::UpTime;
        }
        // Router and KMV keep the row list; "Uptime" shows its up-time variable.
        row.SubItems[siUptime] = DisplayText(mibs, UpTimeIndex(mibs));
        row.SubItems[siStatus].clear();
        RememberUpTime(row, UpTimeTicks(mibs, UpTimeIndex(mibs)), nowMs);
        return TNextMibs::Keep;
    }

    const int upTimeIndex = UpTimeIndex(mibs);
    row.SubItems[siUptime] = DisplayText(mibs, upTimeIndex);
    row.SubItems[siStatus].clear();
    if (managed)
        row.SubItems[siLoading].clear();
    const qint64 ticks = UpTimeTicks(mibs, upTimeIndex);
    if (Restarted(row, ticks, nowMs)) {
        // Its name, type, MAC address or features may have changed with the restart (a new
        // configuration or firmware): read them again. The row keeps its texts meanwhile.
        device.ProductType = ptUnknown;
        settled = false;
        row.UpTimeTicks = -1;
        return TNextMibs::Identify;
    }
    if (ticks >= 0)
        RememberUpTime(row, ticks, nowMs);
    return TNextMibs::Keep;
}

void ApplyRowPollFailed(THostRow& row) {
    if (row.Device.Status == hsOnReset)
        return;
    row.Device.Status = hsOffline;
    row.ImageIndex = imgSilent;
    row.SubItems[siStatus] = QStringLiteral("Disconnected");
}
