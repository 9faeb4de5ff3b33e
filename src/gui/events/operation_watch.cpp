/*
 * Two watches that tie a window's lifetime to one station operation. The constructor begins the
 * operation for the hosts and keeps its token; the destructor ends it with that token.
 * TCfgDialogWatch wraps the dialog's store and page-error hooks to note the modified pages and the
 * first failing page, then puts the hooks back and reports stored or failed. TFirmwareWatch wraps
 * the upgrade's per-host hook to report each result. With a null station, neither watch touches
 * anything.
 */
#include "gui/events/operation_watch.h"

#include "core/config/cfg_page_model.h"
#include "core/events/event_station.h"
#include "core/firmware/firmware_upgrade.h"
#include "gui/config/form_cfg_dialog.h"
#include "gui/firmware/form_update_firmware.h"

TCfgDialogWatch::TCfgDialogWatch(TFormCfgDialog& dialog, TEventStation* station)
    : m_dialog(dialog), m_station(station) {
    if (!station)
        return;
    // The host reference is looked up once, when the dialog opens.
    m_host = station->HostRef(dialog.HostInfo.Address);
    m_token = station->Operations().Begin({m_host.Address});
    // The dialog's own hooks run first; ours only look.
    m_beforeStore = dialog.OnBeforeStore;
    m_pageError = dialog.OnPageError;
    // Cleared on each store, so a second attempt lists only the pages modified at that moment.
    dialog.OnBeforeStore = [this] {
        if (m_beforeStore)
            m_beforeStore();
        m_storing = true;
        m_pages.clear();
        const TCfgDialogModel& model = m_dialog.Model();
        for (int i = 0; i < model.PageCount(); ++i)
            if (model.PageActive(i) && model.Page(i)->Modified())
                m_pages << model.PageInfo(i).Caption;
    };
    dialog.OnPageError = [this](const TCfgMessage& message) {
        // Only the first error during a store is kept. Example: WParam 2 on a 5-page dialog gives
        // page 2's caption, while -1 gives "?".
        if (m_storing && m_failedPage.isEmpty())
            m_failedPage = message.WParam >= 0 && message.WParam < m_dialog.PageCount()
                               ? m_dialog.Model().PageInfo(message.WParam).Caption
                               : QStringLiteral("?");
        if (m_pageError)
            m_pageError(message);
    };
}

TCfgDialogWatch::~TCfgDialogWatch() {
    if (!m_station)
        return;
    // The hooks are given back before the report, so the dialog no longer calls into this object.
    m_dialog.OnBeforeStore = m_beforeStore;
    m_dialog.OnPageError = m_pageError;
    TOperationEvents& operations = m_station->Operations();
    // Stored means a store began and the dialog was accepted. A store without acceptance is
    // reported as failed, for example "page Wireless (to be written: IP, Wireless)". With no store
    // at all, nothing is reported.
    const bool stored = m_storing && m_dialog.result() == QDialog::Accepted;
    if (stored)
        operations.ConfigStored(m_host, m_pages);
    else if (m_storing)
        operations.ConfigFailed(m_host,
                                m_failedPage.isEmpty()
                                    ? QStringLiteral("not every page was written")
                                    : QStringLiteral("page %1 (to be written: %2)")
                                          .arg(m_failedPage, m_pages.join(QStringLiteral(", "))));
    // After a store the hosts view restarts the device.
    operations.End(m_token, stored ? TOperationEvents::kRestartGraceMs : 0);
}

TFirmwareWatch::TFirmwareWatch(TFormUpdateFirmware& form, const QStringList& hosts,
                               TEventStation* station)
    : QObject(&form), m_station(station) {
    if (!station)
        return;
    // The token ties the End in the destructor to this Begin.
    m_token = station->Operations().Begin(hosts);
    // Looked up now, on this thread: the run calls back from its workers. The window's own
    // hook (it hands the results to the window) runs first.
    QHash<QString, THostRef> refs;
    for (const QString& host : hosts)
        refs.insert(host, station->HostRef(host));
    TFirmwareUpgrade& upgrade = form.Upgrade();
    // The lambda captures the operations object, the references and the previous hook by value; it
    // does not depend on this watch object staying alive.
    upgrade.OnHostDone = [operations = &station->Operations(), refs,
                          before = upgrade.OnHostDone](const THostUpgradeResult& result) {
        if (before)
            before(result);
        // A host missing from the lookup gets a reference with only its address.
        operations->FirmwareDone(refs.value(result.Host, THostRef{result.Host, {}, 0}), result);
    };
}

TFirmwareWatch::~TFirmwareWatch() {
    // A firmware run always ends with the restart grace period.
    if (m_station)
        m_station->Operations().End(m_token, TOperationEvents::kRestartGraceMs);
}
