#include "core/config/cfg_ip_page.h"

#include "core/snmp/mib_tables.h"

TCfgIPPage::TCfgIPPage(const TDeviceInfo& host, QObject* parent)
    : TCfgPageModel(host, QStringLiteral("IP"), parent) {
    const TMibArray mibs = DeviceMibs(HasDhcp() ? IpDhcpMibs : IpMibs, host.ProductType);
    AddReadArray(mibs);
    SetWriteArray(mibs);

    // Without the DHCP client the box is hidden and neither read, written nor imported; its
    // state is still exported, as the page always did.
    TCfgField dhcp = CfgField(QStringLiteral("DHCP"), TCfgFieldKind::Check);
    if (HasDhcp())
        dhcp.ReadMib = dhcp.WriteMib = QStringLiteral("DHCP Client");
    dhcp.ImportDefault = QStringLiteral("1");
    dhcp.Imported = HasDhcp();
    AddField(dhcp, CfgState({}, HasDhcp()));

    for (const char* name : {"IP Address", "Subnet Mask", "Default Gateway"}) {
        TCfgField address = CfgField(QString::fromLatin1(name), TCfgFieldKind::Address);
        address.ReadMib = address.WriteMib = address.Key;
        address.ImportDefault = QStringLiteral("0.0.0.0");
        AddField(address, CfgState(QStringLiteral("0.0.0.0")));
    }
}

void TCfgIPPage::UpdateRules() {
    const bool hidden = HasDhcp() && Checked(fDhcp);
    for (int f : {fIpAddress, fSubnetMask, fDefaultGateway})
        MutableState(f).Visible = !hidden;
}

bool IsContiguousMask(quint32 mask) {
    // The complement of a contiguous mask is one less than a power of two.
    const quint32 hostBits = ~mask;
    return (hostBits & (hostBits + 1)) == 0;
}

void TCfgIPPage::CheckPage() const {
    if (HasDhcp() && Checked(fDhcp))
        return;
    // Without DHCP the device takes these at its restart; it could not be reached with them.
    quint32 address = 0;
    ParseIpAddressText(Text(fIpAddress), address);
    if (address == 0)
        throw EInvalidParameter(
            QStringLiteral("IP Address: 0.0.0.0 is not an address the device can use"),
            Field(fIpAddress).Key);
    quint32 mask = 0;
    ParseIpAddressText(Text(fSubnetMask), mask);
    if (mask == 0 || !IsContiguousMask(mask))
        throw EInvalidParameter(
            QStringLiteral("Subnet Mask: %1 is not a valid subnet mask").arg(IpAddressText(mask)),
            Field(fSubnetMask).Key);
}
