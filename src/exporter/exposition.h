#pragma once
// Writes metrics in Prometheus's text exposition format (version 0.0.4) or in OpenMetrics
// 1.0.0, whichever the scraper asked for. Families are written one after another, each with
// its HELP and TYPE lines and then its samples; the writer adds the suffixes each format
// wants (a counter's samples end in "_total", an info metric's in "_info") and escapes help
// texts and label values, so that callers name a family once and never think of either
// format.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class TExpositionFormat { Text, OpenMetrics };

enum class TMetricType { Gauge, Counter, Info, Histogram };

// One label of a sample: a name that follows the naming rules, and any text as its value.
// Both are only looked at while the sample is written (a temporary of the same expression
// will do).
struct TMetricLabel {
    std::string_view Name;
    std::string_view Value; // any UTF-8 text: the writer escapes it
};
using TMetricLabels = std::initializer_list<TMetricLabel>;

class TExposition {
public:
    explicit TExposition(TExpositionFormat format);

    // "text/plain; version=0.0.4; charset=utf-8" or the OpenMetrics type.
    static const char* ContentType(TExpositionFormat format);
    // OpenMetrics when the Accept header asks for it, else the text format.
    static TExpositionFormat FormatFor(std::string_view acceptHeader);

    // Starts a family. `name` is the family's base name: without "_total" for a counter,
    // without "_info" for an info metric.
    void Family(std::string_view name, TMetricType type, std::string_view help);
    // A sample of the current family. For a histogram `suffix` is "_bucket", "_sum" or
    // "_count"; other types take no suffix.
    void Sample(TMetricLabels labels, double value, std::string_view suffix = {});
    void Sample(TMetricLabels labels, uint64_t value, std::string_view suffix = {});
    void Sample(double value) { Sample(TMetricLabels{}, value); }
    void Sample(uint64_t value) { Sample(TMetricLabels{}, value); }

    // The whole exposition (OpenMetrics ends with "# EOF").
    std::string Finish();

    // How a label value is written between the quotes: backslash, quote and line feed escaped,
    // other control characters replaced by a blank, and the text as UTF-8.
    static std::string LabelValue(std::string_view utf8);
    static std::string LabelValue(const QString& text);
    // A number as the formats want it: integers without a fraction, "+Inf", "-Inf", "NaN".
    static std::string Number(double value);

private:
    void WriteSample(TMetricLabels labels, std::string_view value, std::string_view suffix);

    TExpositionFormat m_format;
    std::string m_text;
    std::string m_family; // the base name of the current family
    TMetricType m_type = TMetricType::Gauge;
};
