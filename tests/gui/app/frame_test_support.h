#pragma once
// A frame window on private settings and a private trap log, without the trap port.

#include "gui/app/form_main.h"

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

struct TFrameFixture {
    QTemporaryDir Dir;
    QString SettingsPath() const { return Dir.filePath(QStringLiteral("settings.conf")); }
    QString TrapLogPath() const { return Dir.filePath(QStringLiteral("traplog.txt")); }
    std::unique_ptr<TFormMain> Make(bool openTrapPort = false) {
        TFormMain::TOptions options;
        options.Settings = std::make_shared<QSettings>(SettingsPath(), QSettings::IniFormat);
        options.TrapLogPath = TrapLogPath();
        options.OpenTrapPort = openTrapPort;
        return std::make_unique<TFormMain>(options);
    }
};
