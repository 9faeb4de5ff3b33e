#pragma once
// The exporter's endpoints:
//   /probe?target=ADDRESS[:PORT][&module=NAME]   one device's metrics (TProbeEngine)
//   /sd                                          Prometheus HTTP service discovery
//   /metrics                                     the exporter's own metrics
//   /                                            a short text naming the above
// Each answers in Prometheus's text format, or in OpenMetrics when the scraper's Accept
// header asks for it. A bad query gets 400 with one line that says why.

#include "exporter/http_server.h"
#include "exporter/probe_engine.h"

class TExporterSite : public THttpHandler {
public:
    TExporterSite(TProbeEngine& engine, TDeviceRegistry& registry, TExporterMetrics& metrics,
                  const TTrapTally* traps);

    void Serve(const THttpRequest& request, THttpRespond respond) override;
    void Answered(std::string_view path, int status) override;

private:
    void ServeProbe(const THttpRequest& request, THttpRespond respond);

    TProbeEngine& m_engine;
    TDeviceRegistry& m_registry;
    TExporterMetrics& m_metrics;
    const TTrapTally* m_traps;
};
