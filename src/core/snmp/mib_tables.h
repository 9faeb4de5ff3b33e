#pragma once
// The device MIB as the station uses it: constant variable tables (one per group of
// variables a window reads or writes together) and the choice tables of the combo boxes.
// Never sent as they are: users take a copy with DeviceMibs or CopyMibs.

#include "core/snmp/mib.h"

extern const TMibArray ObjectIdMibs;
extern const TMibArray UpTimeMibs;
extern const TMibArray HostStatusMibs;
extern const TMibArray ApSummaryMibs;
extern const TMibArray BridgeSummaryMibs;
extern const TMibArray WirelessStateMibs;
extern const TMibArray StatisticsMibs;
extern const TMibArray StationMacMibs;
extern const TMibArray StationMibs;
extern const TMibArray LoadDefaultMibs;
extern const TMibArray ResetMibs;
extern const TMibArray CapabilityMibs;
extern const TMibArray UpgradeFileMibs;
extern const TMibArray IpMibs;
extern const TMibArray IpDhcpMibs;
extern const TMibArray ChannelListMibs;
extern const TMibArray ApWirelessReadMibs;
extern const TMibArray ApWirelessWriteMibs;
extern const TMibArray ApWirelessAgingReadMibs;
extern const TMibArray ApWirelessAgingWriteMibs;
extern const TMibArray WebWirelessReadMibs;
extern const TMibArray WebWirelessWriteMibs;
extern const TMibArray BridgeWirelessReadMibs;
extern const TMibArray BridgeWirelessWriteMibs;
extern const TMibArray WepOldReadMibs;
extern const TMibArray WepOldWriteMibs;
extern const TMibArray WepNewReadMibs;
extern const TMibArray WepNewWriteMibs;
extern const TMibArray WepNewApWriteMibs;
extern const TMibArray MacAccessColumnMibs;
extern const TMibArray MacAccessOptionMibs;
extern const TMibArray SnmpAccessColumnMibs;
extern const TMibArray TrapServerColumnMibs;
extern const TMibArray FilterMibs;
extern const TMibArray TftpMibs;
extern const TMibArray BridgeModeMibs;
extern const TMibArray BridgeAdvancedMibs;
extern const TMibArray WebEthernetMibs;
extern const TMibArray WebClientAddressMibs;

extern const TIndexNameAry TxRateNames;
extern const TIndexNameAry BasicRateNames;
extern const TIndexNameAry SecureSsidNames;
extern const TIndexNameAry NetworkModeNames;
extern const TIndexNameAry AuthenticationNames;
extern const TIndexNameAry WepOldMethodNames;
extern const TIndexNameAry WepNewMethodNames;
extern const TIndexNameAry WepKeyIndexNames;
extern const TIndexNameAry MacAccessOptionNames;
extern const TIndexNameAry AccessRightNames;

// Every variable table by its name, for tools that name tables (the command-line tool).
struct TMibTableInfo {
    const char* Name;
    const TMibArray* Table;
    bool Columns; // the entries are the columns of a device table, without row index
};
const QList<TMibTableInfo>& AllMibTables();
const TMibTableInfo* FindMibTable(const QString& name);
