#pragma once
// The process's own figures from /proc, as Prometheus's client libraries export them
// (process_cpu_seconds_total, process_resident_memory_bytes, ...).

#include "exporter/exposition.h"

#include <optional>

struct TProcessStats {
    double CpuSeconds = 0; // user and system
    double ResidentBytes = 0;
    double VirtualBytes = 0;
    double StartTimeSeconds = 0; // since the epoch
    double OpenFds = 0;
    double MaxFds = 0;
};

// Of this process; nullopt when /proc cannot be read.
std::optional<TProcessStats> ReadProcessStats();
// Parses the contents of /proc/PID/stat (the system's clock ticks per second, the page size
// and the boot time given); nullopt for anything that is not such a line.
std::optional<TProcessStats> ParseProcStat(const QByteArray& stat, long ticksPerSecond,
                                           long pageSize, double bootTimeSeconds);

void WriteProcessStats(TExposition& out, const TProcessStats& stats);
