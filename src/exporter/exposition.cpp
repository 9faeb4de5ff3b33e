/*
 * Builds one exposition document in a single string. Family writes a family's HELP and TYPE lines
 * and remembers its base name and type. The Sample overloads format the value and hand it to
 * WriteSample, which appends the sample name with its suffix, the escaped labels and the value.
 * Calls go in order: a Family, then its samples, and so on, and finally Finish once, which adds
 * OpenMetrics's "# EOF" and moves the text out. The static helpers choose the format from an
 * Accept header, give the matching content type, and format label values and numbers.
 */
#include "exporter/exposition.h"

#include <charconv>
#include <cmath>

namespace {

// Help texts: backslash and line feed (and in OpenMetrics also the quote) escaped, other
// control characters replaced by a blank.
std::string HelpText(std::string_view text, bool escapeQuote) {
    std::string out;
    out.reserve(text.size());
    // The quote is escaped only when `escapeQuote` is true; Family passes true for OpenMetrics
    // alone.
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && escapeQuote)
            out += "\\\"";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            out += ' ';
        else
            out += c;
    }
    return out;
}

} // namespace

TExposition::TExposition(TExpositionFormat format) : m_format(format) {
    // An initial 4096 bytes of room avoids repeated growth while a typical document is appended
    // to.
    m_text.reserve(4096);
}

const char* TExposition::ContentType(TExpositionFormat format) {
    return format == TExpositionFormat::OpenMetrics
               ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
               : "text/plain; version=0.0.4; charset=utf-8";
}

TExpositionFormat TExposition::FormatFor(std::string_view acceptHeader) {
    // Prometheus lists OpenMetrics first when it prefers it; any mention of it is enough,
    // a scraper that names it accepts it.
    return acceptHeader.find("application/openmetrics-text") != std::string_view::npos
               ? TExpositionFormat::OpenMetrics
               : TExpositionFormat::Text;
}

namespace {

void AppendLabelValue(std::string& out, std::string_view utf8) {
    for (const char c : utf8) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            out += ' ';
        else
            out += c;
    }
}

} // namespace

std::string TExposition::LabelValue(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    AppendLabelValue(out, utf8);
    return out;
}

std::string TExposition::LabelValue(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return LabelValue(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

std::string TExposition::Number(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // 400 characters hold any value written in fixed notation below 1e15, and any general one.
    char buffer[400];
    // Fixed notation where it reads well ("0.0005", not "5e-04"), the shortest that reads
    // back as the same number either way.
    const double magnitude = std::fabs(value);
    // Zero and magnitudes from 1e-6 up to below 1e15 use fixed notation: 0.0005 gives "0.0005",
    // 2.5 gives "2.5", 10 gives "10". Other values use general notation, so 1e20 gives "1e+20".
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // double.
    const std::chars_format format = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e15)
                                         ? std::chars_format::fixed
                                         : std::chars_format::general;
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    // A failed conversion is written as NaN rather than as an empty value.
    if (error != std::errc())
        return "NaN";
    return std::string(buffer, end);
}

void TExposition::Family(std::string_view name, TMetricType type, std::string_view help) {
    m_family.assign(name);
    m_type = type;
    const bool open = m_format == TExpositionFormat::OpenMetrics;
    // The text format names a family by its samples' name; OpenMetrics by its base name.
    std::string shown(name);
    const char* typeText = "gauge";
    switch (type) {
    case TMetricType::Gauge:
        break;
    case TMetricType::Counter:
        typeText = "counter";
        // In the text format the HELP and TYPE lines use the sample name.
        // "vantorel_exporter_probes" therefore gives "# TYPE vantorel_exporter_probes_total
        // counter" there, but "# TYPE vantorel_exporter_probes counter" in OpenMetrics.
        if (!open)
            shown += "_total";
        break;
    case TMetricType::Info:
        // The text format has no info type, so an info family is declared as a gauge there.
        typeText = open ? "info" : "gauge";
        if (!open)
            shown += "_info";
        break;
    case TMetricType::Histogram:
        typeText = "histogram";
        break;
    }
    m_text += "# HELP ";
    m_text += shown;
    m_text += ' ';
    m_text += HelpText(help, open);
    m_text += "\n# TYPE ";
    m_text += shown;
    m_text += ' ';
    m_text += typeText;
    m_text += '\n';
}

void TExposition::WriteSample(TMetricLabels labels, std::string_view value,
                              std::string_view suffix) {
    m_text += m_family;
    // Counter and info samples always take their own suffix and ignore `suffix`; only gauges and
    // histograms use the one passed in.
    if (m_type == TMetricType::Counter)
        m_text += "_total";
    else if (m_type == TMetricType::Info)
        m_text += "_info";
    else
        m_text += suffix;
    // A sample with no labels is written without braces, as "name 1".
    if (labels.size() > 0) {
        m_text += '{';
        bool first = true;
        for (const TMetricLabel& label : labels) {
            if (!first)
                m_text += ',';
            first = false;
            m_text += label.Name;
            m_text += "=\"";
            AppendLabelValue(m_text, label.Value);
            m_text += '"';
        }
        m_text += '}';
    }
    m_text += ' ';
    m_text += value;
    m_text += '\n';
}

void TExposition::Sample(TMetricLabels labels, double value, std::string_view suffix) {
    WriteSample(labels, Number(value), suffix);
}

void TExposition::Sample(TMetricLabels labels, uint64_t value, std::string_view suffix) {
    char buffer[24];
    // Any uint64_t is at most 20 digits, so the 24-character buffer is enough and the error is not
    // looked at.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    WriteSample(labels, std::string_view(buffer, static_cast<size_t>(end - buffer)), suffix);
}

std::string TExposition::Finish() {
    if (m_format == TExpositionFormat::OpenMetrics)
        m_text += "# EOF\n";
    // The text is moved out, so Finish is meant to be called once, after the last sample.
    return std::move(m_text);
}
