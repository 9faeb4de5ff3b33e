#pragma once
// A probe's metrics, as /probe answers them:
//   vantorel_probe_success, vantorel_probe_duration_seconds, vantorel_probe_missing_variables,
//   vantorel_probe_snmp_requests, vantorel_probe_snmp_retries            (every probe)
//   vantorel_device_info{product,name,model,software_version,hardware_version,mac_address}
//   vantorel_device_uptime_seconds
//   vantorel_statistics_bytes_total{group,name}, vantorel_statistics_frames_total{group,name}
//     (the statistics tree's counters, extended to 64 bits)
//   vantorel_wireless_channel, vantorel_wireless_port_state,
//   vantorel_wireless_link_quality, vantorel_wireless_signal_strength (levels 0..15),
//   vantorel_associated_stations                                          (what was read)
// A failed probe answers only the first group. The service discovery's own labels
// (product_type, device_name) never appear here, so that Prometheus keeps both.

#include "exporter/exposition.h"
#include "exporter/probe_scheduler.h"

#include <string>

std::string ProbeExposition(const TProbeOutcome& outcome, TExpositionFormat format);
