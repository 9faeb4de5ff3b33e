#pragma once
// The fixture of the configuration dialog tests against the device simulator: a fleet of an
// access point, a Bridge, a WEB, an access point without features and an LX4810, a request
// manager of the test's own, scripted dialog services, and helpers to read what the devices
// hold.

#include "cfg_test_pages.h"

#include "core/config/cfg_table_page.h"
#include "core/config/config_host.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/config/form_cfg_dialog.h"
#include "support/devsim_process.h"
#include "support/scripted_dialog_services.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace CfgTest {

using TestSupport::DevsimProcess;

inline const QString kAp = QStringLiteral("1.3.6.1.4.1.6923.1.");
inline const QString kBridge = QStringLiteral("1.3.6.1.4.1.6923.5.");
inline const QString kWeb = QStringLiteral("1.3.6.1.4.1.6923.3.");
inline const QString kLx4810 = QStringLiteral("1.3.6.1.4.1.6923.6.");

// Devices of the fleet.
enum : int { devAp, devBridge, devWeb, devBareAp, devLx4810 };

inline void Drain() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

inline void TypeAddress(TphIPAddress* ip, const QStringList& parts) {
    for (int i = 0; i < 4; ++i)
        ip->FieldEdit(i)->setText(parts.value(i));
}

template <typename TForm> TForm* Form(TFormCfgDialog& dialog, int index) {
    auto* form = dynamic_cast<TForm*>(dialog.Pages().value(index));
    EXPECT_NE(form, nullptr) << index;
    return form;
}

class CfgDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TOidManager::InitPseudoTypes();
        // The import dialog looks for its default file in the per-user folder.
        QStandardPaths::setTestModeEnabled(true);
    }

    void SetUp() override {
        m_saved = SnmpOptions();
        ASSERT_TRUE(
            m_sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,5:1,3:1,1:1:0,6:1")}))
            << m_sim.ErrorText().toStdString();
        TSnmpOptions options = m_saved;
        options.AgentPort = m_sim.Port();
        SetSnmpOptions(options);
        m_manager.AgentPort = m_sim.Port(); // made before the options changed
        m_manager.Open();
    }
    void TearDown() override { SetSnmpOptions(m_saved); }

    QString Address(int device) const {
        return m_sim.Devices()[static_cast<size_t>(device)].Address;
    }
    TDeviceInfo Host(int device) { return IdentifyHost(m_manager, Address(device)); }
    // The dialog of a device, its IP page loaded (as it is once the dialog's event loop ran).
    std::unique_ptr<TFormCfgDialog> Open(int device) {
        auto dialog = CreateCfgDialog(Host(device), m_services, 1000);
        EXPECT_NE(dialog, nullptr);
        const size_t boxes = m_services.Boxes.size();
        if (dialog) {
            EXPECT_TRUE(VantorelTest::WaitFor(
                [&] { return dialog->PageLoaded(0) || m_services.Boxes.size() > boxes; }));
        }
        return dialog;
    }
    QString Command(const QString& line) { return m_sim.Command(line); }
    QString Stored(int device, const QString& oid) {
        return m_sim.Get(Address(device), oid).value_or(QStringLiteral("<none>"));
    }
    // Octets as "0x" and lower-case hex digits (the simulator shows printable ones as text).
    QString StoredHex(int device, const QString& oid) {
        const QString text = Stored(device, oid);
        if (text.startsWith("0x"))
            return text.toLower();
        return "0x" + QString::fromLatin1(text.toLatin1().toHex());
    }
    // Every variable the device's IP, Wireless and Encryption pages read or write.
    std::map<QString, QString> DeviceValues(int device) {
        std::map<QString, QString> values;
        TCfgDialogModel model(*CfgDialogFor(Host(device).ProductType), Host(device));
        const QString tree =
            QStringLiteral("1.3.6.1.4.1.6923.%1.").arg(model.HostInfo().ProductType);
        for (int i = 0; i < model.PageCount(); ++i)
            if (model.PageActive(i))
                for (const TMibArray& mibs : model.Page(i)->ReadArrays())
                    for (const TMib& mib : mibs)
                        values[mib.Oid] = Stored(device, mib.Oid);
        for (const char* suffix : {"4.1.12.1.2.1", "4.1.12.1.2.2", "4.1.12.1.2.3", "4.1.12.1.2.4",
                                   "4.1.5.18.0", "4.1.2.2.0"})
            values[tree + suffix] = Stored(device, tree + QString::fromLatin1(suffix));
        // The rows of the table pages, as a page loads them (the MAC access list up to Count).
        TCfgDialogModel loaded(*CfgDialogFor(Host(device).ProductType), Host(device), &m_manager);
        for (int i = 0; i < loaded.PageCount(); ++i) {
            auto* table = dynamic_cast<TCfgTablePageModel*>(loaded.Page(i));
            if (!table || !loaded.PageActive(i))
                continue;
            loaded.LoadPage(i);
            for (int row = 0; row < table->RowCount(); ++row)
                values[table->Section() + QStringLiteral("/row %1").arg(row)] =
                    table->Row(row).join(u'|');
        }
        return values;
    }
    // OK, answering the reset question with `answer`.
    void PressOk(TFormCfgDialog& dialog, QMessageBox::StandardButton answer = QMessageBox::Yes) {
        m_services.BoxAnswers.push_back(answer);
        dialog.bbtnOKClick();
        Drain();
    }
    bool ShowActive(QWidget& window) {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    DevsimProcess m_sim;
    TOidManager m_manager;
    TScriptedDialogServices m_services;

private:
    TSnmpOptions m_saved;
};

} // namespace CfgTest
