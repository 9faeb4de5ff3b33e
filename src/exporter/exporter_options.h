#pragma once
// vantorel-exporter's command line. --port, --community and --timeout mean what they mean to
// vantorel-cli; --hosts, --target and --trap-port name what they name there.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct TExporterOptions {
    quint32 ListenAddress = 0x7F000001; // 127.0.0.1, host byte order
    quint16 ListenPort = 9797;          // 0: any free port (printed at start)
    quint16 AgentPort = 161;
    QByteArray Community = "public";
    int TimeoutMs = 1000; // per request, kept within 1000..30000
    QString HostsFile;
    QStringList Targets;
    std::vector<quint32> DiscoveryAddresses; // every address the targets name
    int DiscoveryIntervalSeconds = 300;
    std::optional<quint16> TrapPort;
    QString WebConfig;
    bool Help = false;
    bool Version = false;
};

// Parses the arguments (without the program name). Returns an empty text, or the error.
QString ParseExporterOptions(const QStringList& arguments, TExporterOptions& options);
// The --help text, in the layout help2man makes the manual page from.
QString ExporterUsage();
// "vantorel-exporter (Vantorel Manager System) VERSION".
QString ExporterVersion();
// "ADDRESS:PORT" of a listening address.
QString ListenText(quint32 address, quint16 port);
