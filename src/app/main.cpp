// The station's entry: one copy per user, the engine check, then the three windows that
// live for the whole run.

#include "core/snmp/oid_manager.h"
#include "gui/app/application.h"
#include "gui/app/form_main.h"
#include "gui/app/main_settings.h"
#include "gui/app/qt_dialog_services.h"
#include "gui/app/signal_closer.h"
#include "gui/app/single_instance.h"
#include "gui/app/startup_checks.h"
#include "window_factories.h"

#include <QCommandLineParser>
#include <cstdio>
#include <string_view>

namespace {
int Run(TApplication& app);
}

int main(int argc, char** argv) {
    // Help and version need no display: answer them before the GUI starts.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "--help-all" || arg == "-?") {
            std::printf(
                "Usage: %s [--settings-dir DIR]\n%s %s\n\n"
                "Options:\n"
                "  --settings-dir DIR  Keep the settings under DIR instead of the user's own\n"
                "                      settings (also: environment variable "
                "VANTOREL_SETTINGS_DIR).\n"
                "  -h, --help          Displays this help.\n"
                "  -v, --version       Displays version information.\n",
                argv[0], kAppTitle, VANTOREL_VERSION);
            return 0;
        }
        if (arg == "--version" || arg == "-v") {
            std::printf("%s %s\n", kAppTitle, VANTOREL_VERSION);
            return 0;
        }
    }
    TApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kAppTitle));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption settingsDir(
        QStringLiteral("settings-dir"),
        QStringLiteral("Keep the settings under DIR instead of the user's own settings "
                       "(also: environment variable VANTOREL_SETTINGS_DIR)."),
        QStringLiteral("DIR"));
    parser.addOption(settingsDir);
    parser.process(app);
    if (parser.isSet(settingsDir))
        SetSettingsDir(parser.value(settingsDir));

    try {
        return Run(app);
    } catch (const std::exception& error) {
        // Nothing may leave main with an exception: shown as any unhandled error.
        HandleApplicationError(error, nullptr);
        return 1;
    }
}

namespace {

int Run(TApplication& app) {
    TSingleInstance instance(QString::fromLatin1(kAppTitle), SettingsDir());
    if (!instance.ActivatePreviousInstance())
        return 0;
    // The boxes, dialogs and wait window of every window; the frame window hands them on.
    const auto services = std::make_shared<TQtDialogServices>();
    if (!CheckSnmpComponent(*services))
        return 1;
    TOidManager::InitPseudoTypes();
    RegisterWindowFactories();

    TFormMain::TOptions options;
    options.Services = services;
    TFormMain formMain(options);
    // The error handler shows its box through them while the frame exists.
    app.SetDialogServices(services.get());
    struct TClearServices {
        TApplication& App;
        ~TClearServices() { App.SetDialogServices(nullptr); }
    } clearServices{app};
    instance.SetWindow(&formMain);
    TSignalCloser signalCloser(&formMain);

    formMain.show();
    return app.exec();
}

} // namespace
