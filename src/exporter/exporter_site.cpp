/*
 * Answers the exporter's HTTP endpoints by the exact request path. /probe goes to the probe
 * engine, /sd to the registry's service-discovery JSON, /metrics to TExporterMetrics, and / to a
 * short index; any other path gets 404. Every answer goes through the respond callback. For /probe
 * that callback is moved into the engine's completion handler, so the answer is sent when the
 * probe finishes. Answered passes each finished request's path and status to TExporterMetrics,
 * which folds unknown paths into "other".
 */
#include "exporter/exporter_site.h"

#include "exporter/probe_exposition.h"

TExporterSite::TExporterSite(TProbeEngine& engine, TDeviceRegistry& registry,
                             TExporterMetrics& metrics, const TTrapTally* traps)
    : m_engine(engine), m_registry(registry), m_metrics(metrics), m_traps(traps) {}

void TExporterSite::Answered(std::string_view path, int status) {
    m_metrics.HttpAnswered(path, status);
}

void TExporterSite::Serve(const THttpRequest& request, THttpRespond respond) {
    // The Accept header picks the text format or OpenMetrics. Here the choice is used only by
    // /metrics; /probe works it out again itself.
    const TExpositionFormat format = TExposition::FormatFor(request.Accept);
    if (request.Path == "/probe") {
        ServeProbe(request, std::move(respond));
        return;
    }
    if (request.Path == "/sd") {
        THttpResponse response;
        response.ContentType = "application/json";
        // The registry's service-discovery JSON is copied into the body.
        response.Body = *m_registry.ServiceDiscovery();
        respond(std::move(response));
        return;
    }
    if (request.Path == "/metrics") {
        THttpResponse response;
        response.ContentType = TExposition::ContentType(format);
        response.Body = m_metrics.Exposition(format, m_registry, m_traps);
        respond(std::move(response));
        return;
    }
    if (request.Path == "/") {
        THttpResponse response;
        // No ContentType is set, so this answer keeps THttpResponse's default.
        response.Body = "vantorel-exporter " VANTOREL_VERSION "\n"
                        "/probe?target=ADDRESS[:PORT][&module=NAME]  one device's metrics\n"
                        "/sd                                         the devices, for Prometheus's "
                        "HTTP service discovery\n"
                        "/metrics                                    the exporter's own metrics\n";
        respond(std::move(response));
        return;
    }
    // Matching is exact, so for example "/metrics/" ends up here.
    respond(THttpResponse::Line(404, QStringLiteral("not found: the exporter serves /probe, /sd "
                                                    "and /metrics")));
}

void TExporterSite::ServeProbe(const THttpRequest& request, THttpRespond respond) {
    TProbeQuery query;
    if (const QString error = ParseProbeQuery(request.Query, query); !error.isEmpty()) {
        // The parse error's text becomes the one-line body of the 400.
        respond(THttpResponse::Line(400, error));
        return;
    }
    std::optional<double> scrapeTimeout;
    // Without the header, ProbeBudgetMs gets no timeout. With a header that is not a number of
    // seconds, the request is refused rather than probed with a default.
    if (request.ScrapeTimeout) {
        scrapeTimeout = ParseScrapeTimeout(*request.ScrapeTimeout);
        if (!scrapeTimeout) {
            respond(THttpResponse::Line(
                400, QStringLiteral("X-Prometheus-Scrape-Timeout-Seconds %1 is not a number of "
                                    "seconds")
                         .arg(QuotedForError(QString::fromStdString(*request.ScrapeTimeout)))));
            return;
        }
    }
    const TExpositionFormat format = TExposition::FormatFor(request.Accept);
    // ParseProbeQuery has succeeded, which this code relies on for query.Module to be set. The
    // callback captures only the respond callback and the format, so it needs nothing from
    // `request` when the engine calls it.
    m_engine.Probe(query.Address, query.Port, *query.Module, ProbeBudgetMs(scrapeTimeout),
                   [respond = std::move(respond), format](const TProbeOutcome& outcome) {
                       THttpResponse response;
                       response.ContentType = TExposition::ContentType(format);
                       response.Body = ProbeExposition(outcome, format);
                       respond(std::move(response));
                   });
}
