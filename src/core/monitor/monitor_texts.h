#pragma once
// The texts the device monitor shows for what a device reports: port state, BSSID, channel,
// link quality and signal strength, and the refresh-interval entry. Plain functions, so the
// window only puts their results into its controls.

#include "core/snmp/mib.h"

#include <QString>
#include <cstdint>

// The rows of WirelessStateMibs, by position.
enum TWirelessStateRow : int {
    wsPortStatus = 0,
    wsCurrentSsid = 1,
    wsCurrentBssid = 2,
    wsCurrentChannel = 3,
    wsCommQuality = 4,
    wsRowCount = 5,
};

// The BSSID a device reports while it is associated with no access point.
inline constexpr const char* kNoBssidText = "44:44:44:44:44:44";

// 1 "Disabled", 2 "Searching BSS...", 3 and 4 "Associated", 5 "Out of Range, searching…",
// 6 "Connected to WDS", 8 "Started Host AP", any other "Unknown State (%d)".
QString PortStateText(int state);
// The BSSID as shown: the MAC text, or "Not Availabile" for 44:44:44:44:44:44.
QString BssidText(const TMib& bssid);
// "%d, Frequency %d MHz" for channels 1..14 (2407 + 5 c MHz, 2484 MHz for 14), else empty.
QString ChannelText(int channel);
// The centre frequency of a channel in MHz; 0 outside 1..14.
int ChannelFrequency(int channel);

// CurrentCommQuality: the low 16 bits are the link quality, the high 16 bits the signal
// strength, each unsigned and clamped to 0..15.
struct TCommQuality {
    int Link = 0;
    int Signal = 0;
};
TCommQuality SplitCommQuality(uint32_t quality);
// value * 100 / 15 rounded to the nearest integer (0, 7, 13, 20, ... 100).
int QualityPercent(int value);
QString LinkQualityText(int link);     // "Link Quality : %d%"
QString SignalStrengthText(int level); // "Signal Strength : %d%"

// Everything the Wireless State tab shows, from one answer in the order of WirelessStateMibs.
struct TWirelessStateTexts {
    QString PortState;
    QString Ssid;
    QString Bssid;
    QString Channel;
    TCommQuality Quality;
    QString LinkQuality;
    QString SignalStrength;
};
// Throws EConvertError when a number is not a number, EListError when rows are missing.
TWirelessStateTexts WirelessStateTexts(const TMibArray& mibs);

// The value of an integer variable (decimal text) as the 32 bits it carries; a value above
// 2^31 keeps its bits. Throws EConvertError for text that is no number within 32 bits.
int32_t MibIntegerValue(const TMib& mib);

// The poll interval in ms after the operator entered `entry` in the "Display Option" box:
// the trimmed whole number of seconds clamped to 1..60. An entry that is not a whole number
// keeps `currentMs`.
int RefreshIntervalFromEntry(const QString& entry, int currentMs);
