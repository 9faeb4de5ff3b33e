/*
 * Builds the Wireless page shared by three dialog variants. Each subclass constructor only passes
 * its class name as the object name and calls InitPage. InitPage creates the same labelled
 * controls in a three-column grid and binds each one to a named field of TCfgWirelessPage. The
 * variant changes two things here: the SSID caption text, and whether a TCfgExitCheck is attached
 * to the SSID box. CheckSsid and edtSSIDExit both rely on the model's CheckSsid, the latter
 * through the exit check, which exists only when the variant is not AP.
 */
#include "gui/config/pages/form_cfg_wireless.h"

#include "core/config/cfg_wireless_page.h"
#include "gui/config/cfg_exit_check.h"
#include "gui/config/cfg_page_binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

TFormCfgWireless::TFormCfgWireless(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                                   QWidget* sheet, TCfgWirelessPage& model, const char* formClass)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model), m_page(model) {
    // The object name comes from the subclass, so the three variants are told apart by name even
    // though they share one class body.
    setObjectName(QString::fromLatin1(formClass));
}

TFormCfgAPWireless::TFormCfgAPWireless(QWidget* dialog, bool sharesManager,
                                       const TDeviceInfo& hostInfo, QWidget* sheet,
                                       TCfgWirelessPage& model)
    : TFormCfgWireless(dialog, sharesManager, hostInfo, sheet, model, "TFormCfgAPWireless") {
    // InitPage is called here, not in the base constructor. All three subclasses do this, so a new
    // subclass must call it too or its page stays empty.
    InitPage();
}

TFormCfgBridgeWireless::TFormCfgBridgeWireless(QWidget* dialog, bool sharesManager,
                                               const TDeviceInfo& hostInfo, QWidget* sheet,
                                               TCfgWirelessPage& model)
    : TFormCfgWireless(dialog, sharesManager, hostInfo, sheet, model, "TFormCfgBridgeWireless") {
    InitPage();
}

TFormCfgWebWireless::TFormCfgWebWireless(QWidget* dialog, bool sharesManager,
                                         const TDeviceInfo& hostInfo, QWidget* sheet,
                                         TCfgWirelessPage& model)
    : TFormCfgWireless(dialog, sharesManager, hostInfo, sheet, model, "TFormCfgWebWireless") {
    InitPage();
}

void TFormCfgWireless::InitPage() {
    // The variant is read once, at build time. It decides the SSID caption and whether the SSID
    // exit check is created.
    const bool ap = m_page.Variant() == TCfgWirelessPage::wlAP;
    // Each helper creates a widget owned by this page and sets its object name from a Latin-1 C
    // string.
    auto label = [this](const char* name, const QString& text) {
        auto* widget = new QLabel(text, this);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    auto edit = [this](const char* name) {
        auto* widget = new QLineEdit(this);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    auto combo = [this](const char* name) {
        auto* widget = new QComboBox(this);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    lbAliasName = label("lbAliasName", QStringLiteral("Name : "));
    edtAliasName = edit("edtAliasName");
    lbNetworkMode = label("lbNetworkMode", QStringLiteral("Network Mode"));
    cbxNetworkMode = combo("cbxNetworkMode");
    // The two captions differ only in a trailing space.
    lbSSID = label("lbSSID", ap ? QStringLiteral("SSID : ") : QStringLiteral("SSID :"));
    edtSSID = edit("edtSSID");
    chkDontCare = new QCheckBox(QStringLiteral("Don't Care"), this);
    chkDontCare->setObjectName(QStringLiteral("chkDontCare"));
    lbSecureSSID = label("lbSecureSSID", QStringLiteral("SSID Broadcasts :"));
    cbxSecureSSID = combo("cbxSecureSSID");
    lbAuthentication = label("lbAuthentication", QStringLiteral("Authentication Mode:"));
    cbxAuthentication = combo("cbxAuthentication");
    lblTxRate = label("lblTxRate", QStringLiteral("Transmission Rate : "));
    cbxTxRate = combo("cbxTxRate");
    lblBasicRates = label("lblBasicRates", QStringLiteral("Basic Rates : "));
    cbxBasicRates = combo("cbxBasicRates");
    lblChannel = label("lblChannel", QStringLiteral("Channel Number : "));
    cbxChannel = combo("cbxChannel");
    lbAging = label("lbAging", QStringLiteral("Aging Timer (s) :"));
    // The pattern below allows zero to five digits, so an empty box passes and 99999 is the
    // largest number that can be typed. No range check is made here.
    medtAging = edit("medtAging");
    // Up to five digits.
    medtAging->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this));
    lblSptDomain = label("lblSptDomain", QStringLiteral("Regulatory Domain : "));
    edtSptDomain = edit("edtSptDomain");
    // NoFocus keeps the regulatory domain box out of Tab and click focus. The box is not made
    // read-only here.
    edtSptDomain->setFocusPolicy(Qt::NoFocus);

    auto* grid = new QGridLayout(this);
    int row = 0;
    // addRow puts the caption in column 0, the control in column 1 and an optional extra widget in
    // column 2, then makes the caption the control's buddy so its mnemonic focuses the control.
    // For example, the SSID row is row 2, with chkDontCare in column 2.
    auto addRow = [&](QLabel* caption, QWidget* control, QWidget* extra = nullptr) {
        caption->setBuddy(control);
        grid->addWidget(caption, row, 0);
        grid->addWidget(control, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2);
        ++row;
    };
    addRow(lbAliasName, edtAliasName);
    addRow(lbNetworkMode, cbxNetworkMode);
    addRow(lbSSID, edtSSID, chkDontCare);
    addRow(lbSecureSSID, cbxSecureSSID);
    addRow(lbAuthentication, cbxAuthentication);
    addRow(lblTxRate, cbxTxRate);
    addRow(lblBasicRates, cbxBasicRates);
    addRow(lblChannel, cbxChannel);
    // Without the aging timer the domain row takes its place (hidden rows take no room).
    addRow(lbAging, medtAging);
    addRow(lblSptDomain, edtSptDomain);
    grid->setColumnStretch(1, 1);
    // After the ten rows, row is 10. Stretching that empty row pushes all the rows to the top of
    // the page.
    grid->setRowStretch(row, 1);

    // The field names must match the model's. chkDontCare is bound without a caption.
    TCfgPageBinder& binder = Binder();
    binder.Bind(QStringLiteral("Name"), edtAliasName, lbAliasName);
    binder.Bind(QStringLiteral("Network Mode"), cbxNetworkMode, lbNetworkMode);
    binder.Bind(QStringLiteral("SSID"), edtSSID, lbSSID);
    binder.Bind(QStringLiteral("Don't Care"), chkDontCare);
    binder.Bind(QStringLiteral("SecureSSID"), cbxSecureSSID, lbSecureSSID);
    binder.Bind(QStringLiteral("Authentication"), cbxAuthentication, lbAuthentication);
    binder.Bind(QStringLiteral("Tx Rate"), cbxTxRate, lblTxRate);
    binder.Bind(QStringLiteral("Basic Rate"), cbxBasicRates, lblBasicRates);
    binder.Bind(QStringLiteral("Channel"), cbxChannel, lblChannel);
    binder.Bind(QStringLiteral("Aging Timer"), medtAging, lbAging);
    binder.Bind(QStringLiteral("Regulatory Domain"), edtSptDomain, lblSptDomain);

    // Only Bridge and WEB get the check. On the AP m_ssidCheck stays null, so edtSSIDExit does
    // nothing there.
    if (!ap) {
        // The lambda returns an empty string when the model accepts the SSID and the refusal text
        // otherwise. It ignores the widget it is given.
        m_ssidCheck = new TCfgExitCheck(*this, [this](QWidget*) {
            return m_page.CheckSsid() ? QString() : TCfgWirelessPage::SsidRefusedText();
        });
        m_ssidCheck->Watch(edtSSID);
    }
}

bool TFormCfgWireless::CheckSsid() const {
    // This is the same model test the exit check uses, but without showing a message.
    return m_page.CheckSsid();
}

void TFormCfgWireless::edtSSIDExit() {
    // The null test makes this a no-op on the AP, where no check was created.
    if (m_ssidCheck)
        m_ssidCheck->BoxExit(edtSSID);
}
