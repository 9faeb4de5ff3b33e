#pragma once
// The station's persistent settings: the three times of the frame window and the network
// endpoint group. Kept free of widgets so that tests read and write them without a window.
//
// Layout (QSettings, native format, organization "Vantorel", application
// "Vantorel Manager System"); every value is decimal text:
//   General/Time Out               ms, default 3000, 1000..30000 (key kTimeOutKey, see there)
//   HostView/Discovery Time Out    ms, default 3000, 1000..10000
//   HostView/Refresh Interval      ms, default 5000, 1000..999000
//   Network/Read Community, Write Community, Agent Port, Trap Port, Discovery Target,
//           TFTP Port (default 69, 1..65535)
//   Firmware/Header Mask, Header Swaps   the image header's constants, as
//           ParseFirmwareHeaderKey reads them ("0x5A", "0-13,1-6,..."); the built-in ones
//           when empty or missing

#include "core/common/station_paths.h"
#include "core/firmware/firmware_image.h"
#include "core/snmp/snmp_options.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

inline constexpr const char* kAppTitle = kStationApplication;
inline constexpr const char* kOrganization = kStationOrganization;

// QSettings keeps the INI section [General] as its root group (a group named "General"
// would be written as [%General]), so "Time Out" of section "General" is a root key.
inline constexpr const char* kTimeOutKey = "Time Out";

// The firmware group.
struct TFirmwareSettings {
    TFirmwareHeaderKey HeaderKey = TFirmwareHeaderKey::Default();
    // The stored texts when they could not be read (mask, swaps): written back unchanged, so
    // an operator's typo is reported at every start instead of being replaced by the
    // built-in values.
    std::optional<std::pair<QString, QString>> UnreadTexts;
};

struct TMainSettings {
    static constexpr int kDefaultTimeout = 3000;
    static constexpr int kDefaultDiscoveryTimeout = 3000;
    static constexpr int kDefaultRefreshInterval = 5000;

    int Timeout = kDefaultTimeout;
    int DiscoveryTimeout = kDefaultDiscoveryTimeout;
    int RefreshInterval = kDefaultRefreshInterval;
    TSnmpOptions Network;
    TFirmwareSettings Firmware;
    // What Load could not use, one line each, saying what is used instead (for the operator).
    QStringList Notes;

    // Missing or non-numeric values give the default; numbers are then clamped to the range.
    // A discovery target that discovery would refuse gives the default target. Header
    // constants that cannot be read give the built-in ones and a note.
    void Load(QSettings& settings);
    void Save(QSettings& settings) const;

    // A whole number read from `key`, `defaultValue` when missing or not a number, then
    // clamped to lo..hi.
    static int ReadClamped(QSettings& settings, const QString& key, int defaultValue, int lo,
                           int hi);
};

// Where the settings live (core/common/station_paths.h: SetSettingsDir, SettingsDir).
std::unique_ptr<QSettings> OpenMainSettings();
