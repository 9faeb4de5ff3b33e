#pragma once
// What a scrape asks of /probe, checked where it enters: the query's target and module, the
// scrape's time-out header, and the time a probe may take from it. Anything that does not fit
// is refused with one line that says why (the HTTP answer is 400 with it).

#include "exporter/probe_module.h"

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

// One argument of the query string as the HTTP server decoded it.
struct TQueryArgument {
    QString Name;
    QString Value;
};

struct TProbeQuery {
    quint32 Address = 0; // host byte order
    quint16 Port = 0;    // 0: the exporter's agent port
    const TProbeModule* Module = nullptr;
};

inline constexpr int kMaxQueryArguments = 32;
inline constexpr int kMaxTargetLength = 21; // "255.255.255.255:65535"

// target=ADDRESS[:PORT] (a dotted IPv4 address, once) and module=NAME (once, default
// "default"); other arguments are left alone. Returns an empty text and fills `query`, or
// the reason for refusing it.
QString ParseProbeQuery(const std::vector<TQueryArgument>& arguments, TProbeQuery& query);

// X-Prometheus-Scrape-Timeout-Seconds: a positive decimal number of seconds ("10", "9.5").
// nullopt for anything else.
std::optional<double> ParseScrapeTimeout(std::string_view header);

// The scraper's time-out when it sends none (Prometheus's default).
inline constexpr double kDefaultScrapeTimeoutSeconds = 10.0;
// The time a probe may take within a scrape's time-out, in ms: half a second less (the
// answer still has to travel), but at least half of it; never more than five minutes.
int ProbeBudgetMs(std::optional<double> scrapeTimeoutSeconds);

// A piece of a request that goes into an error line: printable ASCII, at most `limit`
// characters, an ellipsis when cut.
QString QuotedForError(const QString& text, int limit = 40);
