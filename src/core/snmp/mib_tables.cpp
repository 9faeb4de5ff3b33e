/*
 * Defines the constant variable tables and choice tables that the header declares, and a by-name
 * list of the variable tables. Each variable table is a TMibArray built with M from a label, an
 * OID string and a type id, with every value left empty. Each choice table pairs a wire value with
 * its label through N. Read and write variants of one page can differ in length: the read table
 * holds Basic Rates as one mibRateMask entry, while the write table splits it into Basic Rates1
 * and Basic Rates2 on two OIDs. In the AP pages this moves Channel Number from index 5 on read to
 * index 6 on write. AllMibTables lists every variable table once, with its name and whether it
 * holds table columns, and FindMibTable searches that list.
 */
#include "core/snmp/mib_tables.h"

// Entries are addressed by position in the windows: keep every table in this order.

namespace {

// Builds one variable entry with an empty QVariant as its value, so every table starts without
// data. The label and OID literals are plain ASCII, so fromLatin1 converts them unchanged.
TMib M(const char* name, const char* oid, int type) {
    return TMib{QString::fromLatin1(name), QString::fromLatin1(oid), type, QVariant()};
}

// Builds one choice: the integer sent to or read from the device, and the text shown for it.
TIndexName N(int index, const char* name) {
    return TIndexName{index, QString::fromLatin1(name)};
}

} // namespace

// Identifies a host not yet typed.
const TMibArray ObjectIdMibs = {
    M("Object ID", "1.3.6.1.2.1.1.2.0", mibObjectId),
};

// Polled for hosts whose product type is 0.
const TMibArray UpTimeMibs = {
    M("UpTime", "1.3.6.1.2.1.1.3.0", mibTimeTicks),
};

// Status poll of a typed host.
const TMibArray HostStatusMibs = {
    M("Mac Address", "1.3.6.1.2.1.17.1.1.0", mibMacAddress),
    M("Name", "ORVDevice.1.6.0", mibOctetString),
    M("UpTime", "1.3.6.1.2.1.1.3.0", mibTimeTicks),
    M("Feature", "ORVDevice.1.17.0", mibInteger),
};

// Summary of product types 1 and 6.
const TMibArray ApSummaryMibs = {
    M("Name", "ORVDevice.1.6.0", mibOctetString),
    M("S/W Version", "ORVDevice.2.2.0", mibOctetString),
    M("H/W Version", "ORVDevice.2.3.0", mibOctetString),
    M("Channel", "ORVDevice.4.1.1.20.0", mibInteger),
    M("SSID", "ORVDevice.4.1.1.17.0", mibOctetString),
    M("BSSID", "ORVDevice.4.1.10.6.0", mibMacAddress),
};

// Summary of product types 3 and 5.
const TMibArray BridgeSummaryMibs = {
    M("Device Name", "1.3.6.1.4.1.6923.100.1.0", mibOctetString),
    M("Name", "ORVDevice.1.6.0", mibOctetString),
    M("S/W Version", "ORVDevice.2.2.0", mibOctetString),
    M("H/W Version", "ORVDevice.2.3.0", mibOctetString),
    M("Channel", "ORVDevice.4.1.1.20.0", mibInteger),
    M("Current BSSID", "ORVDevice.4.1.10.6.0", mibMacAddress),
};

// Wireless state of product type 3.
const TMibArray WirelessStateMibs = {
    M("Port Status", "ORVDevice.4.1.10.9.0", mibInteger),
    M("Current SSID", "ORVDevice.4.1.10.7.0", mibOctetString),
    M("Current BSSID", "ORVDevice.4.1.10.6.0", mibMacAddress),
    M("Current Channel", "ORVDevice.4.1.10.5.0", mibInteger),
    M("CurrentCommQuality", "ORVDevice.4.1.10.4.0", mibInteger),
};

// Statistics tree.
const TMibArray StatisticsMibs = {
    M("Total bytes of Tx Frames", "1.3.6.1.2.1.2.2.1.16.2", mibCounter),
    M("Number of Tx Unicast Frames", "1.3.6.1.2.1.2.2.1.17.2", mibCounter),
    M("Number of Tx Multicast Frames", "1.3.6.1.2.1.2.2.1.18.2", mibCounter),
    M("Number of Tx Discarded Frames", "1.3.6.1.2.1.2.2.1.19.2", mibCounter),
    M("Number of Tx Error Frames", "1.3.6.1.2.1.2.2.1.20.2", mibCounter),
    M("Total bytes of Rx Frames", "1.3.6.1.2.1.2.2.1.10.2", mibCounter),
    M("Number of Rx Unicast Frames", "1.3.6.1.2.1.2.2.1.11.2", mibCounter),
    M("Number of Rx Multicast Frames", "1.3.6.1.2.1.2.2.1.12.2", mibCounter),
    M("Number of Rx Discarded Frames", "1.3.6.1.2.1.2.2.1.13.2", mibCounter),
    M("Number of Rx Error Frames", "1.3.6.1.2.1.2.2.1.14.2", mibCounter),
    M("Number of Tx Unicast Frames", "ORVDevice.4.1.6.1.0", mibCounter),
    M("Number of Tx Multicast Frames", "ORVDevice.4.1.6.2.0", mibCounter),
    M("Number of Tx MPDU", "ORVDevice.4.1.6.3.0", mibCounter),
    M("Total bytes of Tx Unicast Frames", "ORVDevice.4.1.6.4.0", mibCounter),
    M("Total bytes of Tx Multicast Frames", "ORVDevice.4.1.6.5.0", mibCounter),
    M("Number of Tx Retry Exceeded", "ORVDevice.4.1.6.6.0", mibCounter),
    M("Number of Tx Discarded Frames", "ORVDevice.4.1.6.7.0", mibCounter),
    M("Number of Rx Unicast Frames", "ORVDevice.4.1.6.8.0", mibCounter),
    M("Number of Rx MultiCast Frames", "ORVDevice.4.1.6.9.0", mibCounter),
    M("Number of Rx MPDU", "ORVDevice.4.1.6.10.0", mibCounter),
    M("Total bytes of Rx Unicast Frames", "ORVDevice.4.1.6.11.0", mibCounter),
    M("Total bytes of Rx Multicast Frames", "ORVDevice.4.1.6.12.0", mibCounter),
    M("Number of Rx CRC errors", "ORVDevice.4.1.6.13.0", mibCounter),
    M("Number of Undecrypable WEP Frames", "ORVDevice.4.1.6.14.0", mibCounter),
};

// Station table, address column only.
const TMibArray StationMacMibs = {
    M("Stations Mac", "ORVDevice.2.4.1.2", mibMacAddress),
};

// Station table with role and time-to-live.
const TMibArray StationMibs = {
    M("Stations Mac", "ORVDevice.2.4.1.2", mibMacAddress),
    M("Stations Type", "ORVDevice.2.4.1.3", mibInteger),
    M("Stations TTL", "ORVDevice.2.4.1.4", mibInteger),
};

// Write 1 to load factory settings.
const TMibArray LoadDefaultMibs = {
    M("Load Default", "ORVDevice.1.7.0", mibInteger),
};

// Write 1 to restart the device.
const TMibArray ResetMibs = {
    M("AP Reset", "ORVDevice.1.1.0", mibInteger),
};

// Model code for firmware checks.
const TMibArray CapabilityMibs = {
    M("Capability", "ORVDevice.1.17.0", mibInteger),
};

// Firmware file name before the transfer.
const TMibArray UpgradeFileMibs = {
    M("Upgrade File", "ORVDevice.1.5.0", mibOctetString),
};

// Address settings without the DHCP flag. IpDhcpMibs repeats these three entries at the same
// positions 0 to 2 and adds the flag at 3, so code that reads positions 0 to 2 works on either
// table.
const TMibArray IpMibs = {
    M("IP Address", "ORVDevice.1.2.0", mibIpAddress),
    M("Subnet Mask", "ORVDevice.1.3.0", mibIpAddress),
    M("Default Gateway", "ORVDevice.1.4.0", mibIpAddress),
};

// Same OIDs as IpMibs, in the same order, plus DHCP Client at index 3. Only a copy of this
// four-entry table has a position 3 to read or write.
const TMibArray IpDhcpMibs = {
    M("IP Address", "ORVDevice.1.2.0", mibIpAddress),
    M("Subnet Mask", "ORVDevice.1.3.0", mibIpAddress),
    M("Default Gateway", "ORVDevice.1.4.0", mibIpAddress),
    M("DHCP Client", "ORVDevice.1.11.0", mibInteger),
};

// Allowed channels.
const TMibArray ChannelListMibs = {
    M("Channel List", "ORVDevice.4.1.1.16.0", mibInteger),
};

// AP wireless page, read.
const TMibArray ApWirelessReadMibs = {
    M("AP Name", "ORVDevice.1.6.0", mibOctetString),
    M("Domain Name(SSID)", "ORVDevice.4.1.1.17.0", mibOctetString),
    M("Secure SSID", "ORVDevice.4.1.3.7.0", mibInteger),
    M("Transmission Rate", "ORVDevice.4.1.1.21.0", mibInteger),
    M("Basic Rates", "ORVDevice.4.1.5.20.0", mibRateMask),
    M("Channel Number", "ORVDevice.4.1.1.20.0", mibInteger),
    M("Support Domain", "ORVDevice.4.1.11.20.0", mibDomainList),
};

// AP wireless page, write.
const TMibArray ApWirelessWriteMibs = {
    M("AP Name", "ORVDevice.1.6.0", mibOctetString),
    M("Domain Name(SSID)", "ORVDevice.4.1.1.17.0", mibOctetString),
    M("Secure SSID", "ORVDevice.4.1.3.7.0", mibInteger),
    M("Transmission Rate", "ORVDevice.4.1.1.21.0", mibInteger),
    M("Basic Rates1", "ORVDevice.4.1.5.20.0", mibInteger),
    M("Basic Rates2", "ORVDevice.4.1.5.18.0", mibInteger),
    M("Channel Number", "ORVDevice.4.1.1.20.0", mibInteger),
};

// AP wireless page with aging timer, read.
const TMibArray ApWirelessAgingReadMibs = {
    M("AP Name", "ORVDevice.1.6.0", mibOctetString),
    M("Domain Name(SSID)", "ORVDevice.4.1.1.17.0", mibOctetString),
    M("Secure SSID", "ORVDevice.4.1.3.7.0", mibInteger),
    M("Transmission Rate", "ORVDevice.4.1.1.21.0", mibInteger),
    M("Basic Rates", "ORVDevice.4.1.5.20.0", mibRateMask),
    M("Channel Number", "ORVDevice.4.1.1.20.0", mibInteger),
    M("Support Domain", "ORVDevice.4.1.11.20.0", mibDomainList),
    M("Aging Timer", "ORVDevice.4.2.18.0", mibInteger),
};

// AP wireless page with aging timer, write.
const TMibArray ApWirelessAgingWriteMibs = {
    M("AP Name", "ORVDevice.1.6.0", mibOctetString),
    M("Domain Name(SSID)", "ORVDevice.4.1.1.17.0", mibOctetString),
    M("Secure SSID", "ORVDevice.4.1.3.7.0", mibInteger),
    M("Transmission Rate", "ORVDevice.4.1.1.21.0", mibInteger),
    M("Basic Rates1", "ORVDevice.4.1.5.20.0", mibInteger),
    M("Basic Rates2", "ORVDevice.4.1.5.18.0", mibInteger),
    M("Channel Number", "ORVDevice.4.1.1.20.0", mibInteger),
    M("Aging Timer", "ORVDevice.4.2.18.0", mibInteger),
};

// WEB wireless page, read; full OIDs.
const TMibArray WebWirelessReadMibs = {
    M("AP Alias Name", "1.3.6.1.4.1.6923.3.1.6.0", mibOctetString),
    M("Network Mode", "1.3.6.1.4.1.6923.3.4.1.1.18.0", mibInteger),
    M("Domain Name(SSID)", "1.3.6.1.4.1.6923.3.4.1.1.17.0", mibOctetString),
    M("Authentication", "1.3.6.1.4.1.6923.3.4.1.2.2.0", mibInteger),
    M("Transmission Rate", "1.3.6.1.4.1.6923.3.4.1.1.21.0", mibInteger),
    M("Basic Rates", "1.3.6.1.4.1.6923.3.4.1.5.20.0", mibRateMask),
    M("Support Domain", "1.3.6.1.4.1.6923.3.4.1.11.20.0", mibDomainList),
};

// WEB wireless page, write; full OIDs.
const TMibArray WebWirelessWriteMibs = {
    M("AP Alias Name", "1.3.6.1.4.1.6923.3.1.6.0", mibOctetString),
    M("Network Mode", "1.3.6.1.4.1.6923.3.4.1.1.18.0", mibInteger),
    M("Domain Name(SSID)", "1.3.6.1.4.1.6923.3.4.1.1.17.0", mibOctetString),
    M("Authentication", "1.3.6.1.4.1.6923.3.4.1.2.2.0", mibInteger),
    M("Transmission Rate", "1.3.6.1.4.1.6923.3.4.1.1.21.0", mibInteger),
    M("Basic Rates1", "1.3.6.1.4.1.6923.3.4.1.5.20.0", mibInteger),
    M("Basic Rates2", "1.3.6.1.4.1.6923.3.4.1.5.18.0", mibInteger),
};

// Bridge wireless page, read; full OIDs.
const TMibArray BridgeWirelessReadMibs = {
    M("Bridge Name", "1.3.6.1.4.1.6923.5.1.6.0", mibOctetString),
    M("Domain Name(SSID)", "1.3.6.1.4.1.6923.5.4.1.1.17.0", mibOctetString),
    M("Authentication", "1.3.6.1.4.1.6923.5.4.1.2.2.0", mibInteger),
    M("Transmission Rate", "1.3.6.1.4.1.6923.5.4.1.1.21.0", mibInteger),
    M("Basic Rates", "1.3.6.1.4.1.6923.5.4.1.5.20.0", mibRateMask),
    M("Support Domain", "1.3.6.1.4.1.6923.5.4.1.11.20.0", mibDomainList),
    M("Channel Number", "1.3.6.1.4.1.6923.5.4.1.1.20.0", mibInteger),
};

// Bridge wireless page, write; full OIDs.
const TMibArray BridgeWirelessWriteMibs = {
    M("Bridge Name", "1.3.6.1.4.1.6923.5.1.6.0", mibOctetString),
    M("Domain Name(SSID)", "1.3.6.1.4.1.6923.5.4.1.1.17.0", mibOctetString),
    M("Authentication", "1.3.6.1.4.1.6923.5.4.1.2.2.0", mibInteger),
    M("Transmission Rate", "1.3.6.1.4.1.6923.5.4.1.1.21.0", mibInteger),
    M("Basic Rates1", "1.3.6.1.4.1.6923.5.4.1.5.20.0", mibInteger),
    M("Basic Rates2", "1.3.6.1.4.1.6923.5.4.1.5.18.0", mibInteger),
    M("Channel Number", "1.3.6.1.4.1.6923.5.4.1.1.20.0", mibInteger),
};

// Read side of the old WEP settings: method and key index only. The write table repeats these two
// at positions 0 and 1 and appends the four key values, so key values are not read back through
// this table.
const TMibArray WepOldReadMibs = {
    M("Wep Old Method", "ORVDevice.4.1.2.2.0", mibInteger),
    M("Wep Key Id", "ORVDevice.4.1.3.2.0", mibInteger),
};

// Key value n sits at position n+1 and on OID suffix n. For example, Wep Key Value3 is entry 4 on
// ORVDevice.4.1.12.1.2.3. The two leading entries match WepOldReadMibs.
const TMibArray WepOldWriteMibs = {
    M("Wep Old Method", "ORVDevice.4.1.2.2.0", mibInteger),
    M("Wep Key Id", "ORVDevice.4.1.3.2.0", mibInteger),
    M("Wep Key Value1", "ORVDevice.4.1.12.1.2.1", mibWepKey),
    M("Wep Key Value2", "ORVDevice.4.1.12.1.2.2", mibWepKey),
    M("Wep Key Value3", "ORVDevice.4.1.12.1.2.3", mibWepKey),
    M("Wep Key Value4", "ORVDevice.4.1.12.1.2.4", mibWepKey),
};

// Differs from WepOldReadMibs only in the method OID, ORVDevice.4.1.3.1.0 instead of
// ORVDevice.4.1.2.2.0; the key index entry is the same variable in both.
const TMibArray WepNewReadMibs = {
    M("Wep New Method", "ORVDevice.4.1.3.1.0", mibInteger),
    M("Wep Key Id", "ORVDevice.4.1.3.2.0", mibInteger),
};

// Same layout as WepOldWriteMibs, positions 0 to 5, with the new method OID. WepNewApWriteMibs
// keeps these six positions and adds Authentication at 6, on the OID that the old method entries
// use.
const TMibArray WepNewWriteMibs = {
    M("Wep New Method", "ORVDevice.4.1.3.1.0", mibInteger),
    M("Wep Key Id", "ORVDevice.4.1.3.2.0", mibInteger),
    M("Wep Key Value1", "ORVDevice.4.1.12.1.2.1", mibWepKey),
    M("Wep Key Value2", "ORVDevice.4.1.12.1.2.2", mibWepKey),
    M("Wep Key Value3", "ORVDevice.4.1.12.1.2.3", mibWepKey),
    M("Wep Key Value4", "ORVDevice.4.1.12.1.2.4", mibWepKey),
};

// Product types 1 and 6.
const TMibArray WepNewApWriteMibs = {
    M("Wep New Method", "ORVDevice.4.1.3.1.0", mibInteger),
    M("Wep Key Id", "ORVDevice.4.1.3.2.0", mibInteger),
    M("Wep Key Value1", "ORVDevice.4.1.12.1.2.1", mibWepKey),
    M("Wep Key Value2", "ORVDevice.4.1.12.1.2.2", mibWepKey),
    M("Wep Key Value3", "ORVDevice.4.1.12.1.2.3", mibWepKey),
    M("Wep Key Value4", "ORVDevice.4.1.12.1.2.4", mibWepKey),
    M("Authentication", "ORVDevice.4.1.2.2.0", mibInteger),
};

// Table columns.
const TMibArray MacAccessColumnMibs = {
    M("MAC Address", "ORVDevice.1.15.1.2", mibMacAddress),
    M("Disable", "ORVDevice.1.15.1.3", mibInteger),
    M("Comment", "ORVDevice.1.15.1.4", mibOctetString),
};

// Two scalar settings, not table columns: Count at index 0 and Option at 1. AllMibTables marks
// this table false, while MacAccessColumnMibs is marked true.
const TMibArray MacAccessOptionMibs = {
    M("Count", "ORVDevice.1.14.0", mibInteger),
    M("Option", "ORVDevice.1.12.0", mibInteger),
};

// Table columns.
const TMibArray SnmpAccessColumnMibs = {
    M("IP Address", "ORVDevice.1.10.1.2", mibIpAddress),
    M("Community", "ORVDevice.1.10.1.3", mibOctetString),
    M("Access Rights", "ORVDevice.1.10.1.4", mibInteger),
};

// Table columns.
const TMibArray TrapServerColumnMibs = {
    M("Trap Server", "ORVDevice.1.9.1.2", mibIpAddress),
    M("Port Type", "ORVDevice.1.9.1.3", mibInteger),
};

// Six integer settings, one per protocol or frame kind. Position and OID suffix part ways after
// index 4: Internet Multicast Frame is entry 5 but ends in 3.12.0.
const TMibArray FilterMibs = {
    M("IP", "ORVDevice.3.1.0", mibInteger),
    M("IPX", "ORVDevice.3.2.0", mibInteger),
    M("NetBEUI", "ORVDevice.3.3.0", mibInteger),
    M("Apple Talk", "ORVDevice.3.4.0", mibInteger),
    M("Other Protocols", "ORVDevice.3.5.0", mibInteger),
    M("Internet Multicast Frame", "ORVDevice.3.12.0", mibInteger),
};

// Two integer settings: Private Transfer at index 0 and Time Out at 1.
const TMibArray TftpMibs = {
    M("Private Transfer", "ORVDevice.1.18.0", mibInteger),
    M("Time Out", "ORVDevice.1.19.0", mibInteger),
};

// Full OIDs.
const TMibArray BridgeModeMibs = {
    M("Bridge Mode", "1.3.6.1.4.1.6923.5.8.1", mibInteger),
    M("Peer Mac", "1.3.6.1.4.1.6923.5.8.2", mibMacAddress),
    M("Private", "1.3.6.1.4.1.6923.5.8.3", mibInteger),
    M("SixMACs", "1.3.6.1.4.1.6923.5.8.5", mibSixMacs),
};

// The RTS and fragment thresholds come from the ORVDevice.4.1.5 subtree and Never Expired from the
// ORVDevice.8 branch; all three are integers.
const TMibArray BridgeAdvancedMibs = {
    M("RTS Threshold", "ORVDevice.4.1.5.3.0", mibInteger),
    M("Fragment Threshold", "ORVDevice.4.1.5.12.0", mibInteger),
    M("Never Expired", "ORVDevice.8.4", mibInteger),
};

// Three integer settings at positions 0 to 2. Their OID suffixes 5.1, 5.2 and 5.5 leave gaps, so a
// position cannot be derived from the OID.
const TMibArray WebEthernetMibs = {
    M("Address Mode", "ORVDevice.5.1.0", mibInteger),
    M("Idle Time", "ORVDevice.5.2.0", mibInteger),
    M("Connect with AP on Startup", "ORVDevice.5.5.0", mibInteger),
};

// Table column.
const TMibArray WebClientAddressMibs = {
    M("Client Address", "ORVDevice.5.4.1.2", mibMacAddress),
};

// Choice tables in combo-box order: wire value, text shown.

const TIndexNameAry TxRateNames = {
    N(1, "Fixed 1 Mb/s"),   N(2, "Fixed 2 Mb/s"),  N(3, "Auto Select 1 or 2"),
    N(4, "Fixed 5.5 Mb/s"), N(8, "Fixed 11 Mb/s"), N(15, "Fully Auto Mb/s"),
};

// Wire values are not positions: combo index 0 stands for 3 and index 1 for 15. A value read back
// is found by matching the Index field, not used as a combo index.
const TIndexNameAry BasicRateNames = {
    N(3, "1, 2 Mb/s"),
    N(15, "All (1, 2, 5.5, 11) Mb/s"),
};

// Combo index 0 stands for wire value 0 (Enable) and index 1 for 3 (Disable); no other wire value
// has a label here.
const TIndexNameAry SecureSsidNames = {
    N(0, "Enable"),
    N(3, "Disable"),
};

// Here the wire value and the combo position coincide: 0 and 1.
const TIndexNameAry NetworkModeNames = {
    N(0, "Ad-hoc"),
    N(1, "Infrastructure"),
};

// The wire value is the position plus one: Shared Key at position 1 is sent as 2.
const TIndexNameAry AuthenticationNames = {
    N(1, "Open System"),
    N(2, "Shared Key"),
    N(3, "Both"),
};

// Differs from WepNewMethodNames only in the third wire value, 129 against 3, so the labels alone
// do not tell which method table a value belongs to.
const TIndexNameAry WepOldMethodNames = {
    N(1, "Disabled"),
    N(2, "40-bit WEP"),
    N(129, "128-bit WEP "),
};

// Wire values 1 to 3 at positions 0 to 2.
const TIndexNameAry WepNewMethodNames = {
    N(1, "Disabled"),
    N(2, "40-bit WEP"),
    N(3, "128-bit WEP "),
};

// Shows keys numbered from 1 while the wire value counts from 0: choosing "3" stands for 2.
const TIndexNameAry WepKeyIndexNames = {
    N(0, "1"),
    N(1, "2"),
    N(2, "3"),
    N(3, "4"),
};

// The wire value equals the combo position, 0 to 2.
const TIndexNameAry MacAccessOptionNames = {
    N(0, "Disabled"),
    N(1, "Accepted List"),
    N(2, "Denied List"),
};

// The wire value is the position plus one, as in AuthenticationNames: Read/Write stands for 2.
const TIndexNameAry AccessRightNames = {
    N(1, "Read"),
    N(2, "Read/Write"),
    N(3, "Disabled"),
};

// The list is a function-local static, built once on the first call (C++ makes that initialisation
// thread-safe) and kept until exit. So the returned reference, and the pointers FindMibTable hands
// out, stay valid. Each entry holds the address of a table, not a copy, and a name literal with
// static storage.
const QList<TMibTableInfo>& AllMibTables() {
    // One entry for each of the 39 variable tables declared in the header, in declaration order.
    // The name string is the variable's own name, which FindMibTable compares exactly. The third
    // field is true for the six column tables: StationMacMibs, StationMibs, MacAccessColumnMibs,
    // SnmpAccessColumnMibs, TrapServerColumnMibs and WebClientAddressMibs.
    static const QList<TMibTableInfo> tables = {
        {"ObjectIdMibs", &ObjectIdMibs, false},
        {"UpTimeMibs", &UpTimeMibs, false},
        {"HostStatusMibs", &HostStatusMibs, false},
        {"ApSummaryMibs", &ApSummaryMibs, false},
        {"BridgeSummaryMibs", &BridgeSummaryMibs, false},
        {"WirelessStateMibs", &WirelessStateMibs, false},
        {"StatisticsMibs", &StatisticsMibs, false},
        {"StationMacMibs", &StationMacMibs, true},
        {"StationMibs", &StationMibs, true},
        {"LoadDefaultMibs", &LoadDefaultMibs, false},
        {"ResetMibs", &ResetMibs, false},
        {"CapabilityMibs", &CapabilityMibs, false},
        {"UpgradeFileMibs", &UpgradeFileMibs, false},
        {"IpMibs", &IpMibs, false},
        {"IpDhcpMibs", &IpDhcpMibs, false},
        {"ChannelListMibs", &ChannelListMibs, false},
        {"ApWirelessReadMibs", &ApWirelessReadMibs, false},
        {"ApWirelessWriteMibs", &ApWirelessWriteMibs, false},
        {"ApWirelessAgingReadMibs", &ApWirelessAgingReadMibs, false},
        {"ApWirelessAgingWriteMibs", &ApWirelessAgingWriteMibs, false},
        {"WebWirelessReadMibs", &WebWirelessReadMibs, false},
        {"WebWirelessWriteMibs", &WebWirelessWriteMibs, false},
        {"BridgeWirelessReadMibs", &BridgeWirelessReadMibs, false},
        {"BridgeWirelessWriteMibs", &BridgeWirelessWriteMibs, false},
        {"WepOldReadMibs", &WepOldReadMibs, false},
        {"WepOldWriteMibs", &WepOldWriteMibs, false},
        {"WepNewReadMibs", &WepNewReadMibs, false},
        {"WepNewWriteMibs", &WepNewWriteMibs, false},
        {"WepNewApWriteMibs", &WepNewApWriteMibs, false},
        {"MacAccessColumnMibs", &MacAccessColumnMibs, true},
        {"MacAccessOptionMibs", &MacAccessOptionMibs, false},
        {"SnmpAccessColumnMibs", &SnmpAccessColumnMibs, true},
        {"TrapServerColumnMibs", &TrapServerColumnMibs, true},
        {"FilterMibs", &FilterMibs, false},
        {"TftpMibs", &TftpMibs, false},
        {"BridgeModeMibs", &BridgeModeMibs, false},
        {"BridgeAdvancedMibs", &BridgeAdvancedMibs, false},
        {"WebEthernetMibs", &WebEthernetMibs, false},
        {"WebClientAddressMibs", &WebClientAddressMibs, true},
    };
    return tables;
}

// Linear search through AllMibTables in list order. The first match is returned, and each name
// appears only once.
const TMibTableInfo* FindMibTable(const QString& name) {
    for (const TMibTableInfo& info : AllMibTables()) {
        // The QString is compared with the Latin-1 literal case-sensitively, so "ipmibs" does not
        // find IpMibs.
        if (name == QLatin1String(info.Name))
            return &info;
    }
    // A name with no table, including an empty name, gives null rather than an exception.
    return nullptr;
}
