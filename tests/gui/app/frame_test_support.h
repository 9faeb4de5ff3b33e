#pragma once
// A frame window on private settings and a private trap log, without the trap port, whose
// boxes and dialogs go to a scripted stand-in.

#include "gui/app/form_main.h"
#include "support/scripted_dialog_services.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>

struct TFrameFixture {
    QTemporaryDir Dir;
    std::shared_ptr<TScriptedDialogServices> Services = std::make_shared<TScriptedDialogServices>();
    QString SettingsPath() const { return Dir.filePath(QStringLiteral("settings.conf")); }
    QString TrapLogPath() const { return Dir.filePath(QStringLiteral("traplog.txt")); }
    // Handed to the frame as they are (empty: the frame's own choice).
    QString ManualPath;
    std::function<bool(const QUrl&)> OpenUrl;
    std::unique_ptr<TFormMain> Make(bool openTrapPort = false) {
        TFormMain::TOptions options;
        options.ManualPath = ManualPath;
        options.OpenUrl = OpenUrl;
        options.Settings = std::make_shared<QSettings>(SettingsPath(), QSettings::IniFormat);
        options.TrapLogPath = TrapLogPath();
        options.OpenTrapPort = openTrapPort;
        options.Services = Services;
        return std::make_unique<TFormMain>(options);
    }
};
