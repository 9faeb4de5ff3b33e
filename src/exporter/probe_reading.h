#pragma once
// What one probe read from a device, by meaning, and how an answered variable gets there.

#include "core/monitor/monitor_texts.h"
#include "core/snmp/snmp_message.h"
#include "exporter/counter_extension.h"
#include "exporter/probe_module.h"

#include <QString>
#include <optional>

struct TProbeReading {
    uint8_t ProductType = 0;
    bool ProductTypeRead = false;  // sysObjectID was answered
    std::optional<quint32> UpTime; // hundredths of a second
    QString Name;
    QString Model;
    QString SoftwareVersion;
    QString HardwareVersion;
    QString MacAddress; // aa:bb:cc:dd:ee:ff
    std::optional<int> Channel;
    std::optional<int> PortState;
    std::optional<TCommQuality> Quality; // levels 0..15
    std::optional<int> Stations;
    TRawCounters Counters; // raw, as the device gave them
};

// Stores the answered value of `variable` into the reading. False when the value is not of
// a kind the variable can have (it is then left out, as a missing variable is).
bool StoreProbeValue(TProbeReading& reading, const TProbeVariable& variable,
                     const TSnmpVariable& value);
