/*
 * Collects the exporter's own figures from the engine and HTTP threads and writes them as the
 * /metrics document through TExposition. ProbeEnded, HttpAnswered and DiscoveryEnded update maps,
 * counters and the probe duration histogram, all under one mutex. SetRunningProbes stores into an
 * atomic that is read without that lock. Exposition holds the lock only while it writes the
 * mutex-guarded figures. It then adds the running probes, the registry's device counts, the
 * optional trap tally and the process figures outside the lock.
 */
#include "exporter/exporter_metrics.h"

#include "exporter/process_stats.h"

#include <algorithm>

const std::vector<double>& TExporterMetrics::DurationBuckets() {
    // Must stay sorted ascending, because ProbeEnded finds a bucket with lower_bound. The
    // function-local static is built once, on the first call from any thread.
    static const std::vector<double> buckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                0.1,    0.25,  0.5,    1,     2.5,  5,     10};
    return buckets;
}

void TExporterMetrics::ProbeEnded(const QString& module, bool success, double seconds) {
    const std::vector<double>& bounds = DurationBuckets();
    std::lock_guard lock(m_mutex);
    ++m_probes[{module.toStdString(), success}];
    // The per-bucket counts are allocated on the first probe; until then Exposition treats every
    // bucket as 0.
    if (m_durations.Buckets.empty())
        m_durations.Buckets.assign(bounds.size(), 0);
    // lower_bound finds the first bound that is not below the duration, so a bound is inclusive,
    // as "le" requires. For example, 0.003 s lands in the 0.005 bucket (index 3), and exactly
    // 0.005 s also lands there. A duration above 10 s finds no bucket and is counted only in
    // Count, which the +Inf bucket reports.
    const auto bucket = std::lower_bound(bounds.begin(), bounds.end(), seconds);
    if (bucket != bounds.end())
        ++m_durations.Buckets[static_cast<size_t>(bucket - bounds.begin())];
    ++m_durations.Count;
    m_durations.Sum += seconds;
}

void TExporterMetrics::HttpAnswered(std::string_view path, int status) {
    // A bounded set of label values, whatever paths clients ask for.
    std::string shown = path == "/probe" || path == "/sd" || path == "/metrics" || path == "/"
                            ? std::string(path)
                            : std::string("other");
    std::lock_guard lock(m_mutex);
    // The status code is kept as given, so each distinct code becomes its own series.
    ++m_http[{std::move(shown), status}];
}

void TExporterMetrics::DiscoveryEnded(int found) {
    std::lock_guard lock(m_mutex);
    ++m_discoveries;
    // Holds the latest round's result; it is overwritten, not added up.
    m_lastFound = found;
}

std::string TExporterMetrics::Exposition(TExpositionFormat format, const TDeviceRegistry& registry,
                                         const TTrapTally* traps) const {
    TExposition out(format);
    out.Family("vantorel_exporter_build", TMetricType::Info, "The exporter's version.");
    out.Sample({{"version", VANTOREL_VERSION}}, uint64_t{1});
    {
        std::lock_guard lock(m_mutex);
        out.Family("vantorel_exporter_probes", TMetricType::Counter,
                   "Probes answered, by module and result.");
        for (const auto& [key, count] : m_probes)
            out.Sample({{"module", key.first}, {"result", key.second ? "success" : "failure"}},
                       count);
        out.Family("vantorel_exporter_probe_duration_seconds", TMetricType::Histogram,
                   "How long probes took.");
        const std::vector<double>& bounds = DurationBuckets();
        // The stored counts are per bucket, and the running sum turns them into Prometheus's
        // cumulative buckets; stored 2, 0, 3 are written as 2, 2, 5.
        uint64_t cumulative = 0;
        for (size_t i = 0; i < bounds.size(); ++i) {
            cumulative += m_durations.Buckets.empty() ? 0 : m_durations.Buckets[i];
            out.Sample({{"le", TExposition::Number(bounds[i])}}, cumulative, "_bucket");
        }
        // +Inf equals the probe count, so it includes the probes slower than the last bound.
        out.Sample({{"le", "+Inf"}}, m_durations.Count, "_bucket");
        out.Sample({}, m_durations.Sum, "_sum");
        out.Sample({}, m_durations.Count, "_count");
        out.Family("vantorel_exporter_discovery_rounds", TMetricType::Counter,
                   "Discovery rounds ended.");
        out.Sample(m_discoveries);
        out.Family("vantorel_exporter_discovery_last_found", TMetricType::Gauge,
                   "Devices that answered the last discovery round.");
        out.Sample(static_cast<double>(m_lastFound));
        out.Family("vantorel_exporter_http_requests", TMetricType::Counter,
                   "HTTP requests answered, by path and status code.");
        for (const auto& [key, count] : m_http)
            out.Sample({{"path", key.first}, {"code", std::to_string(key.second)}}, count);
    }
    out.Family("vantorel_exporter_probes_running", TMetricType::Gauge,
               "Probes waiting for their devices right now.");
    // The value is an atomic load outside the lock, so it may be a moment newer or older than the
    // counters above.
    out.Sample(static_cast<double>(m_running.load()));
    out.Family("vantorel_exporter_devices", TMetricType::Gauge,
               "Devices the exporter knows, by where it knows them from (a device in the host "
               "table that discovery also found counts once, as hosts_file).");
    out.Sample({{"source", "hosts_file"}}, static_cast<double>(registry.HostDeviceCount()));
    out.Sample({{"source", "discovery"}}, static_cast<double>(registry.DiscoveredOnlyCount()));
    if (traps)
        traps->Write(out);
    // When ReadProcessStats gives nothing, the process_* families are simply left out.
    if (const std::optional<TProcessStats> stats = ReadProcessStats())
        WriteProcessStats(out, *stats);
    return out.Finish();
}
