#pragma once
// Where the station keeps its settings and its data, for every program that reads them: the
// station itself, and the command-line tool that takes the station's rules. Normally the
// user's own locations; a private directory (`--settings-dir DIR` or VANTOREL_SETTINGS_DIR)
// keeps a demo or a test away from the operator's settings and data.

#include <QSettings>
#include <QString>
#include <memory>

inline constexpr const char* kStationOrganization = "Vantorel";
inline constexpr const char* kStationApplication = "Vantorel Manager System";

void SetSettingsDir(const QString& dir);
// The private directory, empty for the user's own locations.
QString SettingsDir();
// The station's settings (native format; under SettingsDir() when one is set).
std::unique_ptr<QSettings> OpenStationSettings();
// The station's data folder: "Vantorel/Vantorel Manager System" in the user's data location
// (~/.local/share on Linux), or in SettingsDir() when one is set. Not created here.
QString StationDataFolder();
