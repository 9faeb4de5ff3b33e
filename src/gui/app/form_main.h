#pragma once
// The frame window: an MDI frame around the hosts view, the trap view and the device
// monitors. It owns the three times (FTimeout, FDiscoveryTimeout, FRefreshInterval, in ms),
// the network settings, the one discovery and trap manager and the trap log.

#include "core/snmp/orv_manager.h"
#include "gui/app/main_settings.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSettings;
class QUrl;
class TAboutBox;
class TDialogServices;
class TFrameBackups;
class TFrameEvents;
class TTrapLog;
class TTrapLogModel;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    struct TOptions {
        // Where the settings are read and written; the station's own settings when empty.
        std::shared_ptr<QSettings> Settings;
        // The trap log file; "traplog.txt" in the working directory as usual.
        QString TrapLogPath = QStringLiteral("traplog.txt");
        // Binds the trap port at creation (tests that need no traps leave it off).
        bool OpenTrapPort = true;
        // The boxes, dialogs and wait window of the frame and of every window it opens;
        // the real dialogs when empty.
        std::shared_ptr<TDialogServices> Services;
        // The event log ("events.jsonl" in the station's data folder, set by the station's
        // main); events are kept in memory only when empty.
        QString EventLogPath;
        // Desktop notifications and the tray icon of events.
        bool EventNotifications = true;
        // The manual that Help opens; the one beside the program (StationManualPath) when
        // empty.
        QString ManualPath;
        // Shows a URL in the desktop's viewer and says whether one was started;
        // QDesktopServices::openUrl when empty.
        std::function<bool(const QUrl&)> OpenUrl;
    };

    TFormMain();
    explicit TFormMain(TOptions options, QWidget* parent = nullptr);
    ~TFormMain() override;

    int Timeout() const { return FTimeout; }
    int DiscoveryTimeout() const { return FDiscoveryTimeout; }
    int RefreshInterval() const { return FRefreshInterval; }
    // Plain setters, no clamping.
    void StoreTimeout(int ms) { FTimeout = ms; }
    void StoreDiscoveryTimeout(int ms) { FDiscoveryTimeout = ms; }
    void StoreRefreshInterval(int ms) { FRefreshInterval = ms; }
    // What the settings could not give is said once in a box, after the frame is shown.
    void LoadSettings();
    void SaveSettings();
    // The settings as Preferences shows them (times and network group).
    TMainSettings CurrentSettings() const;
    // Takes settings confirmed in Preferences: stores them, writes them at once and hands the
    // times to every child, in child order.
    void ApplyPreferences(const TMainSettings& settings);

    // The firmware image header's constants (settings group "Firmware").
    const TFirmwareHeaderKey& FirmwareHeaderKey() const { return m_firmware.HeaderKey; }

    TOrvManager& OrvManager() { return *FOrvManager; }
    // Handed to every window the frame creates.
    TDialogServices& Services() const { return *m_options.Services; }
    QMdiArea* MdiArea() const { return m_mdiArea; }

    // Puts `child` into the frame as an MDI child (deleted when closed) and shows it.
    QMdiSubWindow* AddChild(QWidget* child);
    // The children's widgets in creation order.
    QList<QWidget*> Children() const;

    // acDeviceList calls the factory to create the hosts view; the frame then adds it with
    // AddChild. Registered once at start-up (src/app/window_factories.cpp).
    static void SetHostsViewFactory(std::function<QWidget*(TFormMain&)> factory);
    QWidget* HostsView() const { return m_hostsView; }
    QWidget* TrapView() const { return m_trapView; }

    // Trap log: appended (and the open trap view refreshed) for every accepted trap.
    void AddTrapLine(const QString& line);
    void GetTrapLines(QStringList& lines) const;
    TTrapLog& TrapLog() { return *m_trapLog; }
    // Events: the station's engine, the Events view, notifications, the tray and the counter.
    TFrameEvents& Events() { return *m_events; }
    TFrameBackups& Backups() { return *m_backups; }

    // Actions (captions, hints and enabling as the frame's menus show them).
    QAction* acDeviceList;
    QAction* acTrapView;
    QAction* acPreferences;
    QAction* acAppClose;
    QAction* acWindowCascade;
    QAction* acWindowTileHorizontal;
    QAction* acWindowTileVertical;
    QAction* acWindowMinimizeAll;
    QAction* acWindowMaximizeAll;
    QAction* acWindowRestoreAll;
    QAction* acWindowClose;
    QAction* acWindowCloseAll;
    QAction* acAbout;
    QAction* acHelpContents;
    QAction* acHelpIndex;

    QMenu* mmStart;
    QMenu* mmWindow;
    QMenu* mmHelp;
    QMenu* ppMain;

    // Enables acDeviceList / acTrapView from the existence of their windows.
    void UpdateActions();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void OpenTrapLog();
    void WireOrvManager();
    void acDeviceListExecute();
    void acTrapViewExecute();
    void acPreferencesExecute();
    void acAboutExecute();
    // Opens the manual at its contents or its index, or says why it cannot.
    void ShowManual(bool index);
    void MinimizeAll();
    void MaximizeAll();
    void RestoreAll();
    void CloseAll();
    void UpdateMergedMenus();
    void RebuildWindowList();
    void ShowBackgroundMenu(const QPoint& pos);
    QList<QMdiSubWindow*> SubWindows() const;

    int FTimeout = TMainSettings::kDefaultTimeout;
    int FDiscoveryTimeout = TMainSettings::kDefaultDiscoveryTimeout;
    int FRefreshInterval = TMainSettings::kDefaultRefreshInterval;
    TSnmpOptions m_network;
    TFirmwareSettings m_firmware;
    TOptions m_options;
    QMdiArea* m_mdiArea;
    std::unique_ptr<TOrvManager> FOrvManager;
    std::unique_ptr<TTrapLog> m_trapLog;
    TFrameEvents* m_events = nullptr; // a child object of the frame
    // Scheduled backups and the fleet configuration commands; a child object of the frame.
    TFrameBackups* m_backups = nullptr;
    QPointer<QWidget> m_hostsView;
    QPointer<QWidget> m_trapView;
    QList<QPointer<QMenu>> m_mergedMenus;
    QList<QAction*> m_windowListActions;
    bool m_preferencesOpen = false;
    TAboutBox* m_aboutBox = nullptr;
};
