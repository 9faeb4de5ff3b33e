#pragma once
// The exporter's own metrics, as /metrics answers them:
//   vantorel_exporter_build_info{version}
//   vantorel_exporter_probes_total{module,result}        result: success, failure
//   vantorel_exporter_probe_duration_seconds             histogram of every probe
//   vantorel_exporter_probes_running
//   vantorel_exporter_devices{source}                    source: hosts_file, discovery
//   vantorel_exporter_discovery_rounds_total, vantorel_exporter_discovery_last_found
//   vantorel_exporter_http_requests_total{path,code}
//   the trap counts (TTrapTally) and the process's figures (process_*).
// Written from the engine's and the HTTP threads, read by the HTTP threads.

#include "exporter/device_registry.h"
#include "exporter/exposition.h"
#include "exporter/trap_tally.h"

#include <QString>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TExporterMetrics {
public:
    // Upper bounds of the probe duration histogram, in seconds.
    static const std::vector<double>& DurationBuckets();

    void ProbeEnded(const QString& module, bool success, double seconds);
    // `path`: "/probe", "/sd", "/metrics" or anything else (counted as "other").
    void HttpAnswered(std::string_view path, int status);
    void DiscoveryEnded(int found);
    void SetRunningProbes(int running) { m_running.store(running); }

    // The whole /metrics document.
    std::string Exposition(TExpositionFormat format, const TDeviceRegistry& registry,
                           const TTrapTally* traps) const;

private:
    struct TDurations {
        std::vector<uint64_t> Buckets; // cumulative counts are made when written
        uint64_t Count = 0;
        double Sum = 0;
    };

    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, bool>, uint64_t> m_probes; // (module, success)
    TDurations m_durations;
    std::map<std::pair<std::string, int>, uint64_t> m_http; // (path, status)
    uint64_t m_discoveries = 0;
    int m_lastFound = 0;
    std::atomic<int> m_running{0};
};
