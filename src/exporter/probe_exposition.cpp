/*
 * Turns a probe outcome into the text of one /probe answer in the chosen exposition format.
 * ProbeExposition always writes the five probe gauges and stops there for a failed probe. For a
 * successful probe it then adds the device info sample, up-time, the bytes and frames counter
 * families, and the wireless and station gauges that were read. Counter labels come from one list
 * built once, whose positions match the outcome's counter slots, so the k-th label describes the
 * k-th counter.
 */
#include "exporter/probe_exposition.h"

#include "core/monitor/monitor_polls.h"

#include <vector>

namespace {

// Labels of one statistics counter as exposed; Bytes decides which of the two counter families it
// belongs to.
struct TCounterLabels {
    std::string Group;
    std::string Name;
    bool Bytes = false;
};

// The statistics tree's counters: their branch, name and unit do not depend on the product
// type (only their OIDs do).
const std::vector<TCounterLabels>& CounterLabels() {
    // Built once, on first use, in the order StatisticsCounters gives; that order must stay,
    // because index k is matched with outcome.Counters[k].
    static const std::vector<TCounterLabels> labels = [] {
        std::vector<TCounterLabels> out;
        for (const TCounterInfo& info : StatisticsCounters(ptLX310))
            out.push_back({info.Group.toStdString(), info.Name.toStdString(),
                           info.Unit == TCounterUnit::Bytes});
        return out;
    }();
    return labels;
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// Writes a family header and one unlabelled sample; every single-value metric of the answer goes
// through it.
void Gauge(TExposition& out, std::string_view name, std::string_view help, double value) {
    out.Family(name, TMetricType::Gauge, help);
    out.Sample(value);
}

void Counters(TExposition& out, const TProbeOutcome& outcome, bool bytes) {
    const std::vector<TCounterLabels>& labels = CounterLabels();
    bool any = false;
    // A first pass looks for any counter of this unit that was read, so a family header is never
    // written without samples; both loops stop at the shorter of the label list and the outcome's
    // slots.
    for (size_t k = 0; k < labels.size() && k < outcome.Counters.size(); ++k)
        any = any || (labels[k].Bytes == bytes && outcome.Counters[k].has_value());
    if (!any)
        return;
    if (bytes)
        out.Family("vantorel_statistics_bytes", TMetricType::Counter,
                   "Bytes counted by the device's statistics (extended to 64 bits across wraps).");
    else
        out.Family("vantorel_statistics_frames", TMetricType::Counter,
                   "Frames counted by the device's statistics (extended to 64 bits across "
                   "wraps).");
    for (size_t k = 0; k < labels.size() && k < outcome.Counters.size(); ++k) {
        // Counters of the other unit and unread ones (empty) are skipped, so a device lacking a
        // counter has no series for it.
        if (labels[k].Bytes != bytes || !outcome.Counters[k])
            continue;
        out.Sample({{"group", labels[k].Group}, {"name", labels[k].Name}},
                   static_cast<uint64_t>(*outcome.Counters[k]));
    }
}

} // namespace

std::string ProbeExposition(const TProbeOutcome& outcome, TExpositionFormat format) {
    TExposition out(format);
    Gauge(out, "vantorel_probe_success", "Whether the device answered the probe (1) or not (0).",
          outcome.Success ? 1 : 0);
    Gauge(out, "vantorel_probe_duration_seconds", "How long the probe took.", outcome.Seconds());
    Gauge(out, "vantorel_probe_missing_variables",
          "Variables of the module the device lacks (noSuchName) or answered with a wrong type; "
          "they are left out.",
          outcome.Missing);
    Gauge(out, "vantorel_probe_snmp_requests", "SNMP requests the probe sent.", outcome.Requests);
    Gauge(out, "vantorel_probe_snmp_retries",
          "SNMP requests the probe sent again because no answer came in time.", outcome.Retries);
    // The reading is not used at all when the probe failed.
    if (!outcome.Success)
        return out.Finish();

    const TProbeReading& r = outcome.Reading;
    out.Family("vantorel_device", TMetricType::Info,
               "The device's product type, name, model, versions and MAC address.");
    // The info metric carries its data in labels; its sample value is always 1.
    out.Sample({{"product", Utf8(ProductTypeName(r.ProductType))},
                {"name", Utf8(r.Name)},
                {"model", Utf8(r.Model)},
                {"software_version", Utf8(r.SoftwareVersion)},
                {"hardware_version", Utf8(r.HardwareVersion)},
                {"mac_address", Utf8(r.MacAddress)}},
               uint64_t{1});
    // Up-time is held in hundredths of a second: 12345 becomes 123.45 seconds.
    if (r.UpTime)
        Gauge(out, "vantorel_device_uptime_seconds", "Time since the device started.",
              static_cast<double>(*r.UpTime) / 100.0);
    // Bytes before frames; each family appears only when at least one of its counters was read.
    Counters(out, outcome, true);
    Counters(out, outcome, false);
    // The wireless and station gauges appear only for what the plan asked for and the device
    // answered.
    if (r.Channel)
        Gauge(out, "vantorel_wireless_channel", "The radio channel.", *r.Channel);
    if (r.PortState)
        Gauge(out, "vantorel_wireless_port_state",
              "The client bridge's port state: 1 disabled, 2 searching, 3 and 4 associated, 5 "
              "out of range, 6 connected to WDS, 8 host AP.",
              *r.PortState);
    if (r.Quality) {
        Gauge(out, "vantorel_wireless_link_quality",
              "Link quality, level 0..15 (the monitor shows level * 100 / 15 %).", r.Quality->Link);
        Gauge(out, "vantorel_wireless_signal_strength",
              "Signal strength, level 0..15 (the monitor shows level * 100 / 15 %).",
              r.Quality->Signal);
    }
    if (r.Stations)
        Gauge(out, "vantorel_associated_stations",
              "Stations associated with the access point, or peers of the bridge.", *r.Stations);
    return out.Finish();
}
