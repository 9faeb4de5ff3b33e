// The station's entry: one copy per user, the engine check, then the three windows that
// live for the whole run.

#include "core/events/event_log.h"
#include "core/snmp/oid_manager.h"
#include "gui/app/app_icon.h"
#include "gui/app/application.h"
#include "gui/app/form_main.h"
#include "gui/app/main_settings.h"
#include "gui/app/qt_dialog_services.h"
#include "gui/app/signal_closer.h"
#include "gui/app/single_instance.h"
#include "gui/app/startup_checks.h"
#include "window_factories.h"

#include <QCommandLineParser>
#include <QDir>
#include <cstdio>
#include <string_view>

namespace {

int Run(TApplication& app);

// The --help text, laid out for help2man, which makes the manual page from it: "Usage:",
// headed paragraphs, items with their text from column 24, lines of at most 79 columns.
constexpr const char* kHelpText =
    "Usage: vantorel-manager [--settings-dir DIR] [QT-OPTION]...\n"
    "  or:  vantorel-manager --help | --version\n"
    "The desktop management station for Vantorel wireless LAN devices (access\n"
    "points, wireless bridges, wireless Ethernet client bridges). It discovers the\n"
    "devices on the LAN, keeps a table of them, watches their state and traffic,\n"
    "changes their configuration, restarts or factory-resets them, pushes firmware\n"
    "by TFTP and collects the SNMP traps they send; everything talks SNMP v1 over\n"
    "UDP.\n"
    "\n"
    "One copy runs per user and settings folder: starting it again brings the\n"
    "running window to the front. The agent port (161), the trap port (162) and the\n"
    "discovery target (255.255.255.255) are set in Preferences. Binding the trap\n"
    "port 162 needs the capability to bind low ports, which the package grants to\n"
    "the installed program.\n"
    "\n"
    "Exit status:\n"
    "  0   the station was closed, or another copy was brought to the front\n"
    "  1   the SNMP component failed its check, an error ended the station, or an\n"
    "      option was not known\n"
    "\n"
    "Options:\n"
    "  --settings-dir DIR    keep the settings under DIR instead of the user's own\n"
    "                        settings; that copy is a separate single instance\n"
    "  -h, --help            print this text and exit\n"
    "  -v, --version         print the version and exit\n"
    "  -platform NAME        any option of Qt's, e.g. the windowing system to use\n"
    "\n"
    "Environment:\n"
    "  VANTOREL_SETTINGS_DIR\n"
    "                        as --settings-dir\n"
    "  QT_QPA_PLATFORM       the windowing system (e.g. offscreen)\n"
    "\n"
    "Files:\n"
    "  ~/.config/Vantorel/Vantorel Manager System.conf\n"
    "                        the settings (DIR/Vantorel/... with --settings-dir)\n"
    "  traplog.txt           the received traps, one line each, appended in the\n"
    "                        working directory\n"
    "  /usr/share/vantorel-manager/manual.html\n"
    "                        the manual that Help opens (found beside the program:\n"
    "                        ../share/vantorel-manager/ from its folder)\n"
    "  ~/.local/share/Vantorel/Vantorel Manager System/events.jsonl\n"
    "                        the event log, one JSON object per line, rotated by\n"
    "                        size (DIR/Vantorel/... with --settings-dir)\n"
    "\n"
    "Examples:\n"
    "  $ vantorel-manager\n"
    "  $ vantorel-manager --settings-dir /tmp/vantorel-demo\n";

} // namespace

int main(int argc, char** argv) {
    // Help and version need no display: answer them before the GUI starts.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "--help-all" || arg == "-?") {
            std::fputs(kHelpText, stdout);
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
    // The icon of every window; the desktop entry's name lets Wayland shells match the
    // windows to the entry (and its icon).
    QApplication::setWindowIcon(ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vantorel.manager"));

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
    options.EventLogPath =
        QDir(StationDataFolder()).filePath(QString::fromLatin1(TEventLog::kFileName));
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
