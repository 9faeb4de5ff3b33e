/*
 * Turns the raw values of a wireless-state answer into the texts the Wireless State tab shows, and
 * converts the refresh-interval entry into milliseconds. WirelessStateTexts reads the five rows by
 * position and parses the integer rows through MibIntegerValue. It then builds each text with the
 * helpers above it, so a row that is not a number throws before any result is returned.
 */
#include "core/monitor/monitor_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>

QString PortStateText(int state) {
    switch (state) {
    case 1:
        return QStringLiteral("Disabled");
    case 2:
        return QStringLiteral("Searching BSS...");
    case 3:
    case 4:
        return QStringLiteral("Associated");
    case 5:
        return QStringLiteral("Out of Range, searching\u2026");
    case 6:
        return QStringLiteral("Connected to WDS");
    case 8:
        return QStringLiteral("Started Host AP");
    default:
        return QStringLiteral("Unknown State (%1)").arg(state);
    }
}

QString BssidText(const TMib& bssid) {
    const QString text = MibDisplayValue(bssid).toString();
    return text == QLatin1String(kNoBssidText) ? QStringLiteral("Not Availabile") : text;
}

int ChannelFrequency(int channel) {
    if (channel == 14)
        return 2484;
    // Channels 1..13 are 5 MHz apart: channel 1 gives 2412 and channel 6 gives 2437. Channel 14 is
    // handled above, and anything else gives 0.
    return InRange(1, channel, 13) ? 2407 + 5 * channel : 0;
}

QString ChannelText(int channel) {
    if (!InRange(1, channel, 14))
        return {};
    return QStringLiteral("%1, Frequency %2 MHz").arg(channel).arg(ChannelFrequency(channel));
}

TCommQuality SplitCommQuality(uint32_t quality) {
    TCommQuality q;
    // For example, 0x000A0014 gives Link min(20, 15) = 15 and Signal 10.
    q.Link = static_cast<int>(std::min<uint32_t>(quality & 0xFFFF, 15));
    q.Signal = static_cast<int>(std::min<uint32_t>(quality >> 16, 15));
    return q;
}

int QualityPercent(int value) {
    // Rounds to the nearest integer: 7 gives 700 / 15 = 46.67, shown as 47.
    return static_cast<int>(std::lround(value * 100.0 / 15.0));
}

QString LinkQualityText(int link) {
    return QStringLiteral("Link Quality : %1%").arg(QualityPercent(link));
}

QString SignalStrengthText(int level) {
    return QStringLiteral("Signal Strength : %1%").arg(QualityPercent(level));
}

int32_t MibIntegerValue(const TMib& mib) {
    const QString text = mib.Value.toString().trimmed();
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // The accepted range covers both signed and unsigned 32-bit text, so "4294967295" passes and
    // comes back as -1 with all bits set.
    if (!ok || n < std::numeric_limits<int32_t>::min() ||
        n > static_cast<qlonglong>(std::numeric_limits<uint32_t>::max()))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

TWirelessStateTexts WirelessStateTexts(const TMibArray& mibs) {
    if (mibs.size() < wsRowCount)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(mibs.size()));
    TWirelessStateTexts t;
    t.PortState = PortStateText(MibIntegerValue(mibs[wsPortStatus]));
    t.Ssid = mibs[wsCurrentSsid].Value.toString();
    t.Bssid = BssidText(mibs[wsCurrentBssid]);
    t.Channel = ChannelText(MibIntegerValue(mibs[wsCurrentChannel]));
    t.Quality = SplitCommQuality(static_cast<uint32_t>(MibIntegerValue(mibs[wsCommQuality])));
    t.LinkQuality = LinkQualityText(t.Quality.Link);
    t.SignalStrength = SignalStrengthText(t.Quality.Signal);
    return t;
}

int RefreshIntervalFromEntry(const QString& entry, int currentMs) {
    // The current interval goes in as whole seconds, with 2500 ms becoming 2. The result is scaled
    // back, so the returned value is always a multiple of 1000.
    return ClampText(1, entry, 60, currentMs / 1000).toInt() * 1000;
}
