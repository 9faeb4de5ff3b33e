#pragma once
// Process-wide SNMP endpoint settings: communities and ports (the devices' TFTP port too, for
// firmware upgrades). The station fills them from
// its settings at start-up (and when Preferences change); the command-line tool from its
// options. Each engine takes a copy when it is created, so a change reaches new engines.

#include <QByteArray>
#include <QString>

struct TSnmpOptions {
    QByteArray ReadCommunity = "public";
    QByteArray WriteCommunity = "public";
    quint16 AgentPort = 161;
    quint16 TrapPort = 162;
    QString DiscoveryTarget = QStringLiteral("255.255.255.255");
    quint16 TftpPort = 69; // "TFTP Port": where devices take firmware images
};

TSnmpOptions SnmpOptions();
void SetSnmpOptions(const TSnmpOptions& options);
