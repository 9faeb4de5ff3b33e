// vantorel-devsim: a fleet of simulated access points, bridges and client bridges, each an
// SNMP v1 agent on its own loopback address, for trying, training and testing the station.

#include "core/snmp/snmp_codec.h"
#include "devsim/fleet.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TFleetOptions options;
    if (const QString error = ParseFleetOptions(arguments, options); !error.isEmpty()) {
        std::fprintf(stderr, "vantorel-devsim: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    if (options.Help) {
        std::fputs(FleetUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.Version) {
        std::fputs(FleetVersion().toLocal8Bit().constData(), stdout);
        return 0;
    }
    SnmpCodec::Initialize();
    TFleet fleet(options);
    if (const QString error = fleet.Open(); !error.isEmpty()) {
        std::fprintf(stderr, "vantorel-devsim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    for (const QString& line : fleet.DeviceLines())
        std::printf("%s\n", line.toUtf8().constData());
    if (fleet.TftpPort())
        std::printf("tftp\t%u\n", static_cast<unsigned>(fleet.TftpPort()));
    std::printf("ready\n");
    std::fflush(stdout);
    return fleet.Run();
}
