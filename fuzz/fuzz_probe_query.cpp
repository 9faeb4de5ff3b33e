// libFuzzer target: what a scrape hands /probe, as the HTTP server decodes it. The first line
// of the input is the X-Prometheus-Scrape-Timeout-Seconds header, the second the Accept
// header, the rest the query string (arguments split at '&', name and value at the first
// '=', each percent-decoded and read as UTF-8, as libmicrohttpd hands them over).
// Checked: an accepted query names a module and an address that reads back the same; a
// refusal is one line of bounded length; the time a probe may take stays within its bounds.

#include "core/common/ipv4.h"
#include "exporter/exposition.h"
#include "exporter/probe_query.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

QString Decoded(const QByteArray& text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> lines = input.split('\n');
    const QByteArray timeout = lines.value(0);
    const QByteArray accept = lines.value(1);
    const QByteArray query =
        lines.size() > 2 ? input.mid(timeout.size() + accept.size() + 2) : QByteArray();

    std::vector<TQueryArgument> arguments;
    for (const QByteArray& piece : query.split('&')) {
        if (arguments.size() > static_cast<size_t>(kMaxQueryArguments))
            break; // the server hands over one more than allowed, never all
        const qsizetype equals = piece.indexOf('=');
        arguments.push_back(equals < 0 ? TQueryArgument{Decoded(piece), QString()}
                                       : TQueryArgument{Decoded(piece.left(equals)),
                                                        Decoded(piece.mid(equals + 1))});
    }

    TProbeQuery parsed;
    const QString error = ParseProbeQuery(arguments, parsed);
    if (error.isEmpty()) {
        Require(parsed.Module != nullptr, "an accepted query names a module");
        Require(ParseIpv4(FormatIpv4(parsed.Address)) == parsed.Address,
                "the address reads back the same");
    } else {
        Require(!error.contains(u'\n') && !error.contains(u'\r'), "a refusal is one line");
        Require(error.size() < 400, "a refusal is short");
    }

    const std::optional<double> seconds = ParseScrapeTimeout(
        std::string_view(timeout.constData(), static_cast<size_t>(timeout.size())));
    if (seconds)
        Require(*seconds > 0, "a time-out is positive");
    const int budget = ProbeBudgetMs(seconds);
    Require(budget >= 0 && budget <= 300000, "a probe's time stays within five minutes");
    (void)TExposition::FormatFor(
        std::string_view(accept.constData(), static_cast<size_t>(accept.size())));
    return 0;
}
