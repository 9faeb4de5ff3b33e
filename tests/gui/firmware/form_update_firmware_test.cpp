// The Upgrade Firmware window offscreen against the device simulator (and tftpd-hpa): what
// reaches the devices, the log with each device's verification, the gauge, the boxes, what
// the window leaves enabled after each outcome, that the window works on while a device is
// slow, and that a run can be cancelled but the window not closed under it.

#include "core/firmware/firmware_image.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/firmware/form_update_firmware.h"
#include "support/devsim_process.h"
#include "support/event_loop.h"
#include "support/scripted_dialog_services.h"
#include "support/tftpd_fixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using TestSupport::DevsimProcess;

namespace {

const QString kUpgradeFileOid = QStringLiteral("1.3.6.1.4.1.6923.1.1.5.0");
const QString kCompatibleText = QStringLiteral(
    "Incompatible firmware file! Please make sure you are using the correct firmware file.");
constexpr uint8_t kApModel = 0x11; // the simulator's default for type 1

QByteArray Image(int payload, uint8_t model = kApModel) {
    QRandomGenerator random(static_cast<quint32>(payload));
    QByteArray bytes(payload, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random.bounded(256));
    return BuildFirmwareImage(bytes, model, QStringLiteral("2.5.0"), TFirmwareHeaderKey::Default());
}

QString Sha1(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// What the window leaves enabled: path, browse, upgrade, close.
QString Enabled(const TFormUpdateFirmware& form) {
    QString text;
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             form.edtFilePath, form.sbtnBrowse, form.bbtnUpgrade, form.bbtnCancel})
        text += w->isEnabled() ? u'1' : u'0';
    return text;
}
const QString kOnlyClose = QStringLiteral("0001");
const QString kFresh = QStringLiteral("1101");  // reset: no path, so no Upgrade
const QString kUsable = QStringLiteral("1111"); // a path is there: try again

QStringList LogLines(const TFormUpdateFirmware& form) {
    const QString text = form.mmUpgrade->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// The lines of a device that took the image and came back with `version`.
QStringList Upgraded(const QString& host, const QString& version = QStringLiteral("2.5.0")) {
    return {"Upgrade " + host + " Start ...",
            "Upgrade " + host +
                ": waiting up to 60 s for the device to answer after its restart ...",
            "Upgrade " + host + " verified: S/W Version 2.4.1 -> " + version};
}

// Counts the key presses that reach a widget after the application's filters.
class TKeyCounter : public QObject {
public:
    int Keys = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            ++Keys;
        return QObject::eventFilter(watched, event);
    }
};

class FirmwareForm : public ::testing::Test {
protected:
    void SetUp() override {
        TOidManager::InitPseudoTypes();
        m_saved = SnmpOptions();
    }
    void TearDown() override { SetSnmpOptions(m_saved); }

    // Three access points and one of another model; restarts after an upgrade are short.
    void StartFleet(const QString& fleet = QStringLiteral("1:3,1:1:model=0x21"),
                    const QStringList& more = {}) {
        QStringList args = {QStringLiteral("--fleet"),         fleet,
                            QStringLiteral("--tftp-port"),     QStringLiteral("0"),
                            QStringLiteral("--reset-silence"), QStringLiteral("300")};
        ASSERT_TRUE(m_sim.Start(args << more)) << m_sim.ErrorText().toStdString();
        ASSERT_NE(m_sim.TftpPort(), 0);
        UsePorts(m_sim.Port(), m_sim.TftpPort());
    }
    void UsePorts(quint16 agentPort, quint16 tftpPort) {
        TSnmpOptions options = SnmpOptions();
        options.AgentPort = agentPort;
        options.TftpPort = tftpPort;
        SetSnmpOptions(options);
    }

    QString Host(int i) const { return m_sim.Devices()[static_cast<size_t>(i)].Address; }

    // The window for these devices as the hosts view opens it, the model read.
    std::unique_ptr<TFormUpdateFirmware> Form(const QList<int>& devices, bool readModel = true) {
        QStringList hosts;
        for (int i : devices)
            hosts << Host(i);
        TDeviceInfo info;
        info.Address = hosts.front();
        info.ProductType = 1;
        info.SnmpTimeout = 1000;
        auto form = std::make_unique<TFormUpdateFirmware>(hosts.join(u'\t'), info, m_services);
        form->Upgrade().RetransmitInterval = 100;
        form->Upgrade().ReceiveTimeout = 3000;
        form->Upgrade().VerifyInterval = 50;
        if (readModel) {
            // The read runs beside the window; its end comes as a signal.
            std::optional<QString> error;
            QObject::connect(form.get(), &TFormUpdateFirmware::DeviceModelRead,
                             [&error](const QString& e) { error = e; });
            EXPECT_TRUE(form->ReadDeviceModel());
            EXPECT_TRUE(form->Busy());
            EXPECT_TRUE(VantorelTest::WaitFor([&] { return error.has_value(); }));
            EXPECT_EQ(error.value_or("none"), "");
            EXPECT_FALSE(form->Busy());
        }
        return form;
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // The path typed and Upgrade pressed, as the operator does it; then the event loop runs
    // until the run is over (the click returns at once).
    void Upgrade(TFormUpdateFirmware& form, const QString& path) {
        form.edtFilePath->setText(path);
        ASSERT_TRUE(form.bbtnUpgrade->isEnabled());
        form.bbtnUpgrade->click();
        ASSERT_TRUE(VantorelTest::WaitFor([&] { return !form.Busy(); }, 120000));
    }

    // A field of the simulator's "firmware ADDR" answer.
    QString Firmware(int device, const QString& key) {
        const QString reply = m_sim.Command(QStringLiteral("firmware %1").arg(Host(device)));
        const QString prefix = u' ' + key + u'=';
        const qsizetype at = reply.indexOf(prefix);
        if (at < 0)
            return QStringLiteral("?");
        const QString rest = reply.mid(at + prefix.size());
        return key == QLatin1String("refused") ? rest : rest.section(u' ', 0, 0);
    }
    QString UpgradeFile(int device) {
        return m_sim.Get(Host(device), kUpgradeFileOid).value_or("?");
    }
    void ExpectUntouched(int device) {
        EXPECT_EQ(UpgradeFile(device), "") << Host(device).toStdString();
        EXPECT_EQ(Firmware(device, QStringLiteral("upgrades")), "0") << Host(device).toStdString();
    }

    TScriptedDialogServices m_services;
    DevsimProcess m_sim;
    QTemporaryDir m_dir;

private:
    TSnmpOptions m_saved;
};

} // namespace

TEST_F(FirmwareForm, ControlsCaptionsAndTheFileDialog) {
    // No device is contacted: the model is not read and nothing is run.
    TDeviceInfo web;
    web.Address = QStringLiteral("127.0.0.5");
    web.ProductType = 3;
    TFormUpdateFirmware form(QStringLiteral("127.0.0.5\t127.0.0.6"), web, m_services);
    EXPECT_EQ(form.windowTitle(), "Upgrade WEB Firmware");
    EXPECT_EQ(form.HostList(), (QStringList{"127.0.0.5", "127.0.0.6"}));
    EXPECT_EQ(form.edtAddress->text(), "127.0.0.5, 127.0.0.6");
    EXPECT_TRUE(form.edtAddress->isReadOnly());
    EXPECT_EQ(form.edtAddress->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(form.mmUpgrade->isReadOnly());
    EXPECT_EQ(form.mmUpgrade->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form.Label1->text(), "Select File :");
    EXPECT_EQ(form.Label2->text(), "Destination:");
    EXPECT_EQ(form.lbProgress->text(), "Transfer Status:");
    EXPECT_EQ(form.bbtnUpgrade->text(), "&Upgrade");
    EXPECT_EQ(form.bbtnStop->text(), "C&ancel");
    EXPECT_FALSE(form.bbtnStop->isEnabled());
    EXPECT_EQ(form.bbtnCancel->text(), "&Close");
    EXPECT_TRUE(form.bbtnUpgrade->isDefault());
    EXPECT_EQ(form.prgUpgrade->value(), 0);
    for (const char* name :
         {"Label1", "edtFilePath", "sbtnBrowse", "Label2", "edtAddress", "lbProgress", "mmUpgrade",
          "prgUpgrade", "bbtnUpgrade", "bbtnStop", "bbtnCancel"})
        EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(Enabled(form), kFresh);

    // The path enables Upgrade; emptied, it disables it again.
    QTest::keyClicks(form.edtFilePath, QStringLiteral("a.dwn"));
    EXPECT_TRUE(form.bbtnUpgrade->isEnabled());
    form.edtFilePath->clear();
    EXPECT_FALSE(form.bbtnUpgrade->isEnabled());

    // Browse: the chosen file's path; cancelled, the path stays as it was.
    m_services.FileAnswers = {QStringLiteral("/images/AP_V210.DWN"), QString()};
    form.sbtnBrowse->click();
    EXPECT_EQ(form.edtFilePath->text(), "/images/AP_V210.DWN");
    EXPECT_TRUE(form.bbtnUpgrade->isEnabled());
    form.sbtnBrowse->click();
    EXPECT_EQ(form.edtFilePath->text(), "/images/AP_V210.DWN");
    ASSERT_EQ(m_services.FileQuestions.size(), 2u);
    EXPECT_FALSE(m_services.FileQuestions[0].Save);
    EXPECT_EQ(m_services.FileQuestions[0].Title, "Select Download File");
    EXPECT_EQ(m_services.FileQuestions[0].Filter, "Download File (*.dwn)");
    EXPECT_EQ(m_services.FileQuestions[0].Suffix, "dwn");

    // ResetForm: the caption of the type, no path, the destinations, an empty log.
    form.ResetForm();
    EXPECT_EQ(form.edtFilePath->text(), "");
    EXPECT_EQ(Enabled(form), kFresh);
    EXPECT_TRUE(m_services.Boxes.empty());

    // Close (and Escape) end the window with Cancel when nothing runs.
    form.show();
    form.bbtnCancel->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

// Two devices: the log, the gauge, the box, and the name the devices were given by SNMP and
// asked for by TFTP (the simulator takes only a write request for the name last set).
TEST_F(FirmwareForm, TwoHostsAreUpgradedUnderTheLowerCaseName) {
    StartFleet();
    const QByteArray image = Image(30000);
    auto form = Form({0, 1});
    // The gauge's highest value for each transfer: it starts again for each host.
    QList<int> peaks = {0};
    QObject::connect(form->prgUpgrade, &QProgressBar::valueChanged, [&](int value) {
        if (value < peaks.last())
            peaks << value;
        else
            peaks.last() = value;
    });
    Upgrade(*form, WriteFile(QStringLiteral("AP_V210.DWN"), image));

    EXPECT_EQ(LogLines(*form),
              Upgraded(Host(0)) + Upgraded(Host(1)) + QStringList{"Upgrade complete."});
    ASSERT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
    EXPECT_EQ(m_services.Boxes[0].Text, "Upgrade complete.");
    EXPECT_EQ(m_services.Boxes[0].Icon, QMessageBox::Information);
    EXPECT_EQ(m_services.Boxes[0].Parent, form.get());
    EXPECT_EQ(form->prgUpgrade->maximum(), image.size());
    EXPECT_EQ(form->prgUpgrade->value(), image.size());
    EXPECT_TRUE(form->prgUpgrade->isTextVisible());
    EXPECT_EQ(form->prgUpgrade->text(), "100%");
    EXPECT_EQ(peaks, (QList<int>{int(image.size()), int(image.size())}));
    EXPECT_EQ(Enabled(*form), kOnlyClose);
    EXPECT_EQ(form->LastOutcome(), TUpgradeOutcome::Complete);
    EXPECT_FALSE(form->Busy());
    for (int device : {0, 1}) {
        EXPECT_EQ(UpgradeFile(device), "ap_v210.dwn");
        EXPECT_EQ(Firmware(device, QStringLiteral("upgrades")), "1");
        EXPECT_EQ(Firmware(device, QStringLiteral("sha1")), Sha1(image));
    }
    ExpectUntouched(2);
}

// The file is read once: replaced on disk during the first transfer, it does not change what
// the later hosts get (nor what was checked).
TEST_F(FirmwareForm, TheImageCheckedIsTheImageSent) {
    StartFleet();
    const QByteArray image = Image(20000);
    const QString path = WriteFile(QStringLiteral("ap.dwn"), image);
    auto form = Form({0, 1});
    bool replaced = false;
    QObject::connect(form->prgUpgrade, &QProgressBar::valueChanged, [&](int value) {
        if (replaced || value == 0)
            return;
        replaced = true;
        WriteFile(QStringLiteral("ap.dwn"), Image(500, 0x21));
    });
    Upgrade(*form, path);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(m_services.BoxTexts(), QStringList{"Upgrade complete."});
    for (int device : {0, 1})
        EXPECT_EQ(Firmware(device, QStringLiteral("sha1")), Sha1(image)) << device;
}

TEST_F(FirmwareForm, TheSmallestImageIs242Bytes) {
    StartFleet();
    struct TCase {
        int Payload; // header 222 bytes
        int Device;
        QString Box;
        QString After;
    };
    const TCase cases[] = {
        {19, 0, QStringLiteral("Invalid firmware file!"), kOnlyClose},
        {20, 1, QStringLiteral("Upgrade complete."), kOnlyClose},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Payload + 222);
        m_services.Boxes.clear();
        const QByteArray image = Image(c.Payload);
        ASSERT_EQ(image.size(), c.Payload + 222);
        auto form = Form({c.Device});
        Upgrade(*form, WriteFile(QStringLiteral("ap.dwn"), image));
        EXPECT_EQ(m_services.BoxTexts(), QStringList{c.Box});
        EXPECT_EQ(Enabled(*form), c.After);
        EXPECT_EQ(Firmware(c.Device, QStringLiteral("upgrades")), c.Payload == 19 ? "0" : "1");
    }
    ExpectUntouched(0);
    EXPECT_EQ(Firmware(1, QStringLiteral("sha1")), Sha1(Image(20)));
}

// Nothing is written to any device when the image or one of the hosts is of another model;
// the hosts of another model are named.
TEST_F(FirmwareForm, AnotherModelReachesNoDevice) {
    StartFleet();
    struct TCase {
        const char* Name;
        QList<int> Devices;
        uint8_t ImageModel;
        QString Box; // contains
    };
    const TCase cases[] = {
        {"image of another model", {0, 1}, 0x21, kCompatibleText},
        {"a host of another model", {0, 3, 1}, kApModel, Host(3)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        m_services.Boxes.clear();
        auto form = Form(c.Devices);
        Upgrade(*form, WriteFile(QStringLiteral("ap.dwn"), Image(1000, c.ImageModel)));
        ASSERT_EQ(m_services.Boxes.size(), 1u);
        EXPECT_TRUE(m_services.Boxes[0].Text.contains(c.Box))
            << m_services.Boxes[0].Text.toStdString();
        EXPECT_EQ(m_services.Boxes[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(Enabled(*form), kOnlyClose);
        // The reason, then every host not tried.
        const QStringList log = LogLines(*form);
        ASSERT_EQ(log.size(), c.Devices.size() + 1) << log.join('\n').toStdString();
        for (int i = 0; i < c.Devices.size(); ++i)
            EXPECT_EQ(log[i + 1], "Upgrade " + Host(c.Devices[i]) + " not tried.");
        for (int device : c.Devices)
            ExpectUntouched(device);
    }
    // The other hosts are not named.
    EXPECT_FALSE(m_services.Boxes[0].Text.contains(Host(1) + u','));
}

TEST_F(FirmwareForm, AFileThatCannotBeOpenedLeavesTheWindowUsable) {
    StartFleet();
    auto form = Form({0});
    const QString missing = m_dir.filePath(QStringLiteral("missing.dwn"));
    Upgrade(*form, missing);
    EXPECT_EQ(m_services.BoxTexts(), QStringList{"File reading error!"});
    EXPECT_EQ(m_services.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(form->edtFilePath->text(), missing);
    EXPECT_EQ(Enabled(*form), kUsable);
    EXPECT_EQ(LogLines(*form).value(0), "File reading error!");
    ExpectUntouched(0);

    // The same window then loads another file.
    m_services.Boxes.clear();
    const QByteArray image = Image(2000);
    Upgrade(*form, WriteFile(QStringLiteral("ap.dwn"), image));
    EXPECT_EQ(m_services.BoxTexts(), QStringList{"Upgrade complete."});
    EXPECT_EQ(Firmware(0, QStringLiteral("sha1")), Sha1(image));
}

// The second host stops answering while the first takes its image: the first stays upgraded,
// the request manager's message is shown, the window is reset and the log is kept, with a
// line for the failure and one for the host not tried.
TEST_F(FirmwareForm, ASecondHostGoneSilentResetsTheWindowAndKeepsTheLog) {
    StartFleet();
    auto form = Form({0, 1, 2});
    bool silenced = false;
    QObject::connect(form->mmUpgrade, &QPlainTextEdit::textChanged, [&] {
        if (!silenced && form->mmUpgrade->toPlainText().endsWith(Host(0) + " Start ...")) {
            silenced = true;
            EXPECT_EQ(m_sim.Command("silent " + Host(1)), "ok");
        }
    });
    Upgrade(*form, WriteFile(QStringLiteral("ap.dwn"), Image(5000)));
    EXPECT_EQ(m_services.BoxTexts(), QStringList{"Time Out! No Response from Agent..."});
    EXPECT_EQ(LogLines(*form),
              Upgraded(Host(0)) + QStringList({"Upgrade " + Host(1) +
                                                   " failed: Time Out! No Response from Agent...",
                                               "Upgrade " + Host(2) + " not tried."}));
    EXPECT_EQ(form->edtFilePath->text(), "");
    EXPECT_EQ(Enabled(*form), kFresh);
    EXPECT_EQ(form->prgUpgrade->value(), 0);
    EXPECT_EQ(form->windowTitle(), "Upgrade LX310/320 Firmware");
    EXPECT_EQ(Firmware(0, QStringLiteral("upgrades")), "1");
    ExpectUntouched(2);
}

// A host that is silent from the start does not tell its model: nothing is sent to any host.
TEST_F(FirmwareForm, ASilentSecondHostStopsTheRunBeforeAnyTransfer) {
    StartFleet();
    auto form = Form({0, 1});
    ASSERT_EQ(m_sim.Command("silent " + Host(1)), "ok");
    Upgrade(*form, WriteFile(QStringLiteral("ap.dwn"), Image(5000)));
    EXPECT_EQ(m_services.BoxTexts(),
              QStringList{Host(1) + ": Time Out! No Response from Agent..."});
    EXPECT_EQ(Enabled(*form), kOnlyClose);
    EXPECT_EQ(LogLines(*form).size(), 3);
    ExpectUntouched(0);
}

// The device's TFTP error text reaches the box and the log as it came (plain text).
TEST_F(FirmwareForm, ATransferFailureShowsTheDevicesTextAndResetsTheWindow) {
    StartFleet();
    ASSERT_EQ(m_sim.Command("tftp " + Host(0) + " error 2 Flash <b>is</b> locked"), "ok");
    auto form = Form({0, 1});
    Upgrade(*form, WriteFile(QStringLiteral("ap.dwn"), Image(3000)));
    EXPECT_EQ(m_services.BoxTexts(),
              QStringList{"Failed to upgrade the KMV firmware (Flash <b>is</b> locked)."});
    EXPECT_EQ(LogLines(*form),
              (QStringList{"Upgrade " + Host(0) + " Start ...",
                           "Upgrade " + Host(0) + " failed: Flash <b>is</b> locked",
                           "Upgrade " + Host(1) + " not tried."}));
    EXPECT_EQ(Enabled(*form), kFresh);
    EXPECT_EQ(Firmware(0, QStringLiteral("upgrades")), "0");
    ExpectUntouched(1);
}

// While a run is out, the operator's input to the window is dropped and the window refuses
// every way of closing (timers and repaints go on); once it is over, the window closes as
// usual.
TEST_F(FirmwareForm, TheWindowCannotBeClosedDuringATransfer) {
    StartFleet();
    // The device drops an acknowledgement: the transfer waits for a retransmission.
    ASSERT_EQ(m_sim.Command("tftp " + Host(0) + " drop-ack"), "ok");
    auto form = Form({0});
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TKeyCounter keys;
    form->edtFilePath->installEventFilter(&keys);
    bool tried = false;
    bool openDuringTransfer = false;
    int timersDuringTransfer = 0;
    QObject::connect(form->prgUpgrade, &QProgressBar::valueChanged, [&](int value) {
        if (tried || value == 0)
            return;
        tried = true;
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QTest::keyClick(form->edtFilePath, Qt::Key_A);
        QTest::mouseClick(form->bbtnCancel, Qt::LeftButton);
        form->close();
        form->reject();
        QTimer::singleShot(0, form.get(), [&] {
            ++timersDuringTransfer;
            form->close();
        });
        QTimer::singleShot(0, form.get(), [&] {
            ++timersDuringTransfer;
            QTest::keyClick(form.get(), Qt::Key_Escape);
        });
        openDuringTransfer = form->Busy() && form->isVisible() && form->result() == 0;
    });
    const QByteArray image = Image(20000);
    Upgrade(*form, WriteFile(QStringLiteral("ap.dwn"), image));
    EXPECT_TRUE(tried);
    EXPECT_TRUE(openDuringTransfer);
    EXPECT_EQ(timersDuringTransfer, 2);
    EXPECT_EQ(keys.Keys, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(m_services.BoxTexts(), QStringList{"Upgrade complete."});
    EXPECT_EQ(Firmware(0, QStringLiteral("sha1")), Sha1(image));

    // Over: input arrives again and Escape closes the window.
    QTest::keyClick(form->edtFilePath, Qt::Key_A);
    EXPECT_EQ(keys.Keys, 1);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
}

// The click returns at once; while the transfer waits ReceiveTimeout for the acknowledgement
// of a last block the device never gives, the window thread runs its timers. The log says the
// block was never acknowledged, and the device's restart verifies it.
TEST_F(FirmwareForm, TheWindowWorksOnWhileATransferWaitsOnALostLastAck) {
    StartFleet();
    ASSERT_EQ(m_sim.Command("tftp " + Host(0) + " no-final-ack"), "ok");
    auto form = Form({0});
    form->Upgrade().ReceiveTimeout = 1500;
    const QByteArray image = Image(8000);
    int ticks = 0;
    bool lastBlockSent = false;
    int ticksWhileWaiting = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (lastBlockSent && form->Busy() &&
            !form->mmUpgrade->toPlainText().contains(QStringLiteral("never acknowledged")))
            ++ticksWhileWaiting;
    });
    timer.start(10);
    QObject::connect(form->prgUpgrade, &QProgressBar::valueChanged,
                     [&](int value) { lastBlockSent = value == image.size(); });
    form->edtFilePath->setText(WriteFile(QStringLiteral("ap.dwn"), image));
    form->bbtnUpgrade->click();
    EXPECT_TRUE(form->Busy());
    EXPECT_TRUE(form->bbtnStop->isEnabled());
    EXPECT_EQ(Enabled(*form), QStringLiteral("0000"));
    ASSERT_TRUE(VantorelTest::WaitFor([&] { return !form->Busy(); }, 60000));
    EXPECT_GT(ticksWhileWaiting, 5) << ticks << " ticks in all";
    EXPECT_EQ(m_services.BoxTexts(), QStringList{"Upgrade complete."});
    QStringList expected = Upgraded(Host(0));
    expected.insert(1, "Upgrade " + Host(0) + ": the final block was never acknowledged.");
    expected << "Upgrade complete.";
    EXPECT_EQ(LogLines(*form), expected);
    EXPECT_FALSE(form->bbtnStop->isEnabled());
}

// Cancel stops the run: the device being written gets a TFTP ERROR and is logged cancelled,
// the next device is not tried, the window is reset for another file.
TEST_F(FirmwareForm, CancelStopsAfterTheDeviceBeingWritten) {
    StartFleet();
    ASSERT_EQ(m_sim.Command("tftp " + Host(0) + " drop-ack"), "ok");
    auto form = Form({0, 1});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    bool clicked = false;
    QObject::connect(form->prgUpgrade, &QProgressBar::valueChanged, [&](int value) {
        if (clicked || value == 0)
            return;
        clicked = true;
        // Input to Cancel passes the busy window's guard.
        QTest::mouseClick(form->bbtnStop, Qt::LeftButton);
        EXPECT_FALSE(form->bbtnStop->isEnabled());
    });
    Upgrade(*form, WriteFile(QStringLiteral("ap.dwn"), Image(300000)));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(
        LogLines(*form),
        (QStringList{"Upgrade " + Host(0) + " Start ...", "Upgrade " + Host(0) + " cancelled.",
                     "Upgrade cancelled.", "Upgrade " + Host(1) + " not tried."}));
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_EQ(m_services.Boxes[0].Text, "Upgrade cancelled.");
    EXPECT_EQ(m_services.Boxes[0].Icon, QMessageBox::Warning);
    EXPECT_EQ(form->LastOutcome(), TUpgradeOutcome::Aborted);
    EXPECT_EQ(Enabled(*form), kFresh);
    EXPECT_TRUE(VantorelTest::WaitFor([&] {
        return Firmware(0, QStringLiteral("refused")) ==
               "the client ended the transfer: Transfer aborted";
    }));
    EXPECT_EQ(Firmware(0, QStringLiteral("upgrades")), "0");
    ExpectUntouched(1);
}

// A device that does not come back after its transfer is logged "not verified" and does not
// stop the run; the box counts it instead of "Upgrade complete.".
TEST_F(FirmwareForm, ADeviceThatDoesNotComeBackIsCountedInTheBox) {
    StartFleet();
    auto form = Form({0, 1});
    form->Upgrade().ReceiveTimeout = 800;
    form->Upgrade().VerifyTimeout = 1500;
    const QByteArray image = Image(6000);
    bool silenced = false;
    QObject::connect(form->prgUpgrade, &QProgressBar::valueChanged, [&](int value) {
        if (!silenced && value == image.size()) {
            silenced = true;
            EXPECT_EQ(m_sim.Command("silent " + Host(0)), "ok");
        }
    });
    Upgrade(*form, WriteFile(QStringLiteral("ap.dwn"), image));
    const QString box =
        QStringLiteral("Upgrade finished, but 1 of 2 devices were not verified (see the log).");
    ASSERT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
    EXPECT_EQ(m_services.Boxes[0].Text, box);
    EXPECT_EQ(m_services.Boxes[0].Icon, QMessageBox::Warning);
    const QStringList log = LogLines(*form);
    EXPECT_TRUE(log.contains("Upgrade " + Host(0) + " not verified: no answer within 1.5 s"))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Upgrade " + Host(1) + " verified: S/W Version 2.4.1 -> 2.5.0"));
    EXPECT_EQ(log.last(), box);
    EXPECT_EQ(form->LastOutcome(), TUpgradeOutcome::VerifyFailed);
    EXPECT_EQ(Enabled(*form), kOnlyClose);
}

// tftpd-hpa as the device's TFTP server (the simulator answers the SNMP side at the same
// address): the file arrives byte for byte under the lower-case name.
TEST_F(FirmwareForm, AnImageReachesTftpdHpa) {
    if (!TestSupport::TftpdProcess::Installed())
        GTEST_SKIP() << "tftpd-hpa is not installed";
    TestSupport::TftpdProcess server;
    ASSERT_TRUE(server.Start({QStringLiteral("-c")})) << server.ErrorText().toStdString();
    ASSERT_TRUE(m_sim.Start({QStringLiteral("--base"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--fleet"), QStringLiteral("1:1")}))
        << m_sim.ErrorText().toStdString();
    UsePorts(m_sim.Port(), server.Port());
    auto form = Form({0});
    // The simulator's device never gets the image here, so it does not restart: the window
    // says so instead of "Upgrade complete.".
    form->Upgrade().VerifyTimeout = 600;
    const QByteArray image = Image(70000);
    Upgrade(*form, WriteFile(QStringLiteral("AP_V300.DWN"), image));
    EXPECT_EQ(m_services.BoxTexts(),
              QStringList{"Upgrade finished, but 1 of 1 devices were not verified (see the log)."});
    EXPECT_TRUE(LogLines(*form).contains(
        "Upgrade " + Host(0) +
        " not verified: the device answers but did not restart within 0.6 s"))
        << LogLines(*form).join('\n').toStdString();
    EXPECT_EQ(UpgradeFile(0), "ap_v300.dwn");
    EXPECT_EQ(server.FileBytes(QStringLiteral("ap_v300.dwn")), image);
}
