#pragma once
// The hosts view's two operations as events. Each watch lives as long as its window (one line
// at the call site): its hosts are muted meanwhile, what it did is recorded, and a device that
// restarts afterwards stays muted for TOperationEvents::kRestartGraceMs.

#include "core/events/event_sources.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class TEventStation;
class TFormCfgDialog;
class TFormUpdateFirmware;
struct TCfgMessage;

// A configuration dialog: the pages it stores ("configuration stored: IP, Wireless") or the
// page where the store failed.
class TCfgDialogWatch {
public:
    // `station` may be null (no events).
    TCfgDialogWatch(TFormCfgDialog& dialog, TEventStation* station);
    ~TCfgDialogWatch();
    TCfgDialogWatch(const TCfgDialogWatch&) = delete;
    TCfgDialogWatch& operator=(const TCfgDialogWatch&) = delete;

private:
    TFormCfgDialog& m_dialog;
    QPointer<TEventStation> m_station;
    THostRef m_host;
    quint64 m_token = 0;
    bool m_storing = false;
    QStringList m_pages;  // modified when the store began
    QString m_failedPage; // where it failed
    // The dialog's own hooks, given back when the watch ends.
    std::function<void()> m_beforeStore;
    std::function<void(const TCfgMessage&)> m_pageError;
};

// The Upgrade Firmware window: one event per host it upgraded, could not verify, or failed.
// A child of the window: it ends with it (the window runs after the call that made it returns).
class TFirmwareWatch : public QObject {
    Q_OBJECT
public:
    TFirmwareWatch(TFormUpdateFirmware& form, const QStringList& hosts, TEventStation* station);
    ~TFirmwareWatch() override;

private:
    QPointer<TEventStation> m_station;
    quint64 m_token = 0;
};
