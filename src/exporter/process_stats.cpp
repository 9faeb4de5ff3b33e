/*
 * Collects the process's own metrics on Linux from /proc and getrlimit, and writes them as the
 * process_* metric families. ReadProcessStats takes the boot time from /proc/stat, hands
 * /proc/self/stat to ParseProcStat with the clock tick rate and the page size, then adds the open
 * descriptor count and the soft limit. If the boot time or the stat line cannot be read, no stats
 * are returned. WriteProcessStats writes each value as one sample under its family.
 */
#include "exporter/process_stats.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const char* path) {
    QFile file(QString::fromLatin1(path));
    // An unreadable file gives an empty array, which the parsers then reject.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<double> BootTime() {
    for (const QByteArray& line : ReadAll("/proc/stat").split('\n'))
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toDouble();
    return std::nullopt;
}

} // namespace

std::optional<TProcessStats> ParseProcStat(const QByteArray& stat, long ticksPerSecond,
                                           long pageSize, double bootTimeSeconds) {
    // "PID (COMMAND) STATE PPID ...": the command may hold blanks and parentheses, so the
    // fields are counted from the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || ticksPerSecond <= 0)
        return std::nullopt;
    // simplified() collapses runs of whitespace, so after ") S 1 ..." fields[0] is the state.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3 (state); utime 14, stime 15, starttime 22, vsize 23, rss 24.
    if (fields.size() < 22)
        return std::nullopt;
    // Field numbers are 1-based, counted from the pid, and the first field here is the third,
    // hence number - 3.
    auto field = [&fields](int number, bool& ok) { return fields[number - 3].toDouble(&ok); };
    bool ok = true;
    // Each conversion reports into each, and ok gathers the results, so one field that fails to
    // parse rejects the whole line.
    bool each = false;
    TProcessStats stats;
    const double utime = field(14, each);
    ok = ok && each;
    const double stime = field(15, each);
    ok = ok && each;
    const double start = field(22, each);
    ok = ok && each;
    stats.VirtualBytes = field(23, each);
    ok = ok && each;
    // rss counts pages: 2500 pages of 4096 bytes give 10240000 bytes.
    stats.ResidentBytes = field(24, each) * static_cast<double>(pageSize);
    ok = ok && each;
    if (!ok)
        return std::nullopt;
    // 150 user ticks plus 50 system ticks at 100 ticks per second give 2.0 seconds.
    stats.CpuSeconds = (utime + stime) / static_cast<double>(ticksPerSecond);
    // starttime counts ticks since boot: a boot time of 1000000 s and 12345 ticks at 100 per
    // second give 1000123.45.
    stats.StartTimeSeconds = bootTimeSeconds + start / static_cast<double>(ticksPerSecond);
    return stats;
}

std::optional<TProcessStats> ReadProcessStats() {
    const std::optional<double> boot = BootTime();
    if (!boot)
        return std::nullopt;
    std::optional<TProcessStats> stats = ParseProcStat(
        ReadAll("/proc/self/stat"), sysconf(_SC_CLK_TCK), sysconf(_SC_PAGESIZE), *boot);
    if (!stats)
        return std::nullopt;
    // The listing's own descriptor counts too, as Prometheus's client libraries count it.
    stats->OpenFds =
        static_cast<double>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                                .size());
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        stats->MaxFds = limit.rlim_cur == RLIM_INFINITY ? 0 : static_cast<double>(limit.rlim_cur);
    return stats;
}

void WriteProcessStats(TExposition& out, const TProcessStats& stats) {
    // Each family gets exactly one sample, written right after it.
    out.Family("process_cpu_seconds", TMetricType::Counter,
               "Total user and system CPU time spent in seconds.");
    out.Sample(stats.CpuSeconds);
    out.Family("process_resident_memory_bytes", TMetricType::Gauge,
               "Resident memory size in bytes.");
    out.Sample(stats.ResidentBytes);
    out.Family("process_virtual_memory_bytes", TMetricType::Gauge, "Virtual memory size in bytes.");
    out.Sample(stats.VirtualBytes);
    out.Family("process_start_time_seconds", TMetricType::Gauge,
               "Start time of the process since unix epoch in seconds.");
    out.Sample(stats.StartTimeSeconds);
    out.Family("process_open_fds", TMetricType::Gauge, "Number of open file descriptors.");
    out.Sample(stats.OpenFds);
    out.Family("process_max_fds", TMetricType::Gauge, "Maximum number of open file descriptors.");
    out.Sample(stats.MaxFds);
}
