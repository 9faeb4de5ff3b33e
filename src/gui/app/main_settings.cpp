/*
 * Reads and writes TMainSettings to a QSettings store as decimal text, checking each value on the
 * way in. Load clamps the three times and uses the defaults for bad ports and for a target
 * discovery would refuse. When the firmware header texts cannot be parsed, Load keeps them
 * verbatim and adds a line to Notes. Save writes everything back under the same keys, removes the
 * older timeout key and writes unread firmware texts back unchanged.
 */
#include "gui/app/main_settings.h"

#include "core/common/error.h"
#include "core/snmp/discovery_target.h"

#include <QStringList>
#include <algorithm>

namespace {

// An invalid QVariant means the key is absent, which gives defaultValue; a value that is present
// but empty comes back as empty text, not as the default.
QString ReadText(QSettings& settings, const QString& key, const QString& defaultValue) {
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return defaultValue;
    // An INI value with a comma comes back as a list; take the text as it was written.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Text that is out of range or not a number gives the default instead of being clamped: "70000" or
// "0" both yield defaultValue, unlike the times.
int ReadPort(QSettings& settings, const QString& key, int defaultValue) {
    bool ok = false;
    const int port = ReadText(settings, key, QString()).trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : defaultValue;
}

} // namespace

int TMainSettings::ReadClamped(QSettings& settings, const QString& key, int defaultValue, int lo,
                               int hi) {
    bool ok = false;
    // Here the default is clamped too, unlike ReadPreferenceField. For the timeout, "45000" gives
    // 30000 and "abc" gives 3000.
    int value = ReadText(settings, key, QString()).trimmed().toInt(&ok);
    if (!ok)
        value = defaultValue;
    return std::clamp(value, lo, hi);
}

void TMainSettings::Load(QSettings& settings) {
    // kTimeOutKey wins when present; otherwise the group-style key is read, and if neither exists
    // the default is used.
    Timeout = ReadClamped(settings,
                          settings.contains(QString::fromLatin1(kTimeOutKey))
                              ? QString::fromLatin1(kTimeOutKey)
                              : QStringLiteral("General/Time Out"), // as an earlier build wrote it
                          kDefaultTimeout, 1000, 30000);
    DiscoveryTimeout = ReadClamped(settings, QStringLiteral("HostView/Discovery Time Out"),
                                   kDefaultDiscoveryTimeout, 1000, 10000);
    RefreshInterval = ReadClamped(settings, QStringLiteral("HostView/Refresh Interval"),
                                  kDefaultRefreshInterval, 1000, 999000);

    // A default-built TSnmpOptions supplies every network fallback.
    const TSnmpOptions defaults;
    Network.ReadCommunity = ReadText(settings, QStringLiteral("Network/Read Community"),
                                     QString::fromLatin1(defaults.ReadCommunity))
                                .toLatin1();
    Network.WriteCommunity = ReadText(settings, QStringLiteral("Network/Write Community"),
                                      QString::fromLatin1(defaults.WriteCommunity))
                                 .toLatin1();
    Network.AgentPort = static_cast<quint16>(
        ReadPort(settings, QStringLiteral("Network/Agent Port"), defaults.AgentPort));
    Network.TrapPort = static_cast<quint16>(
        ReadPort(settings, QStringLiteral("Network/Trap Port"), defaults.TrapPort));
    // The trimmed target must pass DiscoveryTargetError, the same test the Preferences OK button
    // applies, or the default target replaces it.
    const QString target =
        ReadText(settings, QStringLiteral("Network/Discovery Target"), defaults.DiscoveryTarget)
            .trimmed();
    Network.DiscoveryTarget =
        DiscoveryTargetError(target).isEmpty() ? target : defaults.DiscoveryTarget;
    Network.TftpPort = static_cast<quint16>(
        ReadPort(settings, QStringLiteral("Network/TFTP Port"), defaults.TftpPort));

    const QString mask = ReadText(settings, QStringLiteral("Firmware/Header Mask"), QString());
    const QString swaps = ReadText(settings, QStringLiteral("Firmware/Header Swaps"), QString());
    // Reset first, so a failed parse leaves the built-in HeaderKey, which the note then quotes.
    Firmware = TFirmwareSettings();
    try {
        Firmware.HeaderKey = ParseFirmwareHeaderKey(mask, swaps);
    } catch (const EError& error) {
        // Keeping the texts makes Save write them back as they were read.
        Firmware.UnreadTexts = std::pair(mask, swaps);
        Notes << QStringLiteral("Firmware settings: %1. The built-in header constants are used "
                                "(Header Mask %2, Header Swaps %3).")
                     .arg(error.Message(), FirmwareHeaderMaskText(Firmware.HeaderKey),
                          FirmwareHeaderSwapsText(Firmware.HeaderKey));
    }
}

void TMainSettings::Save(QSettings& settings) const {
    // Timeout goes under kTimeOutKey and the group-style key is removed, so only one timeout key
    // remains after a save.
    settings.setValue(QString::fromLatin1(kTimeOutKey), QString::number(Timeout));
    settings.remove(QStringLiteral("General/Time Out"));
    settings.setValue(QStringLiteral("HostView/Discovery Time Out"),
                      QString::number(DiscoveryTimeout));
    settings.setValue(QStringLiteral("HostView/Refresh Interval"),
                      QString::number(RefreshInterval));
    settings.setValue(QStringLiteral("Network/Read Community"),
                      QString::fromLatin1(Network.ReadCommunity));
    settings.setValue(QStringLiteral("Network/Write Community"),
                      QString::fromLatin1(Network.WriteCommunity));
    settings.setValue(QStringLiteral("Network/Agent Port"), QString::number(Network.AgentPort));
    settings.setValue(QStringLiteral("Network/Trap Port"), QString::number(Network.TrapPort));
    settings.setValue(QStringLiteral("Network/Discovery Target"), Network.DiscoveryTarget);
    settings.setValue(QStringLiteral("Network/TFTP Port"), QString::number(Network.TftpPort));
    // Unread texts from Load are written back verbatim; otherwise the current key is written out
    // as text.
    const auto [mask, swaps] = Firmware.UnreadTexts.value_or(std::pair(
        FirmwareHeaderMaskText(Firmware.HeaderKey), FirmwareHeaderSwapsText(Firmware.HeaderKey)));
    settings.setValue(QStringLiteral("Firmware/Header Mask"), mask);
    settings.setValue(QStringLiteral("Firmware/Header Swaps"), swaps);
    settings.sync();
}

// Delegates to OpenStationSettings; the caller owns the returned object.
std::unique_ptr<QSettings> OpenMainSettings() {
    return OpenStationSettings();
}
