// The station's entry: one copy per user, the engine check, then the three windows that
// live for the whole run.

#include "core/snmp/oid_manager.h"
#include "gui/app/about_box.h"
#include "gui/app/application.h"
#include "gui/app/form_main.h"
#include "gui/app/form_wait.h"
#include "gui/app/main_settings.h"
#include "gui/app/signal_closer.h"
#include "gui/app/single_instance.h"
#include "gui/app/startup_checks.h"
#include "window_factories.h"

#include <QCommandLineParser>

namespace {
int Run(TApplication& app);
}

int main(int argc, char** argv) {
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
        HandleApplicationError(error);
        return 1;
    }
}

namespace {

int Run(TApplication& app) {
    TSingleInstance instance(QString::fromLatin1(kAppTitle), SettingsDir());
    if (!instance.ActivatePreviousInstance())
        return 0;
    if (!CheckSnmpComponent())
        return 1;
    TOidManager::InitPseudoTypes();
    RegisterWindowFactories();

    TFormMain formMain;
    TFormWait formWait;
    SetFormWait(&formWait);
    TAboutBox aboutBox(&formMain);
    SetAboutBox(&aboutBox);
    // The global references go before the windows do, also when an error unwinds.
    struct TClearGlobals {
        ~TClearGlobals() {
            SetAboutBox(nullptr);
            SetFormWait(nullptr);
        }
    } clearGlobals;
    instance.SetWindow(&formMain);
    TSignalCloser signalCloser(&formMain);

    formMain.show();
    return app.exec();
}

} // namespace
