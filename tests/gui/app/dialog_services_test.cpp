// The station's own dialog services: real boxes and dialogs, answered here the way the
// operator would (a timer finds the modal window and presses its button).

#include "gui/app/form_wait.h"
#include "gui/app/qt_dialog_services.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `act` on the modal window as soon as one is open (once).
template <typename TWindow> void WhenModal(std::function<void(TWindow&)> act) {
    // The timer lives on the heap because WhenModal returns before the dialog opens. Its 10 ms
    // polls run inside the dialog's own modal event loop, and the timer has no parent, so it
    // deletes itself after it fires.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // qobject_cast gives null while no modal window is open or while the open one has another
        // type, so the timer keeps polling until the expected window appears.
        auto* window = qobject_cast<TWindow*>(QApplication::activeModalWidget());
        if (!window)
            return;
        // The timer is stopped before `act` runs, so a dialog that stays open cannot be acted on a
        // second time.
        timer->stop();
        timer->deleteLater();
        act(*window);
    });
    timer->start(10);
}

} // namespace

TEST(QtDialogServicesTest, MessageBoxReturnsTheButtonPressed) {
    TQtDialogServices qt;
    // The call goes through the base TDialogServices reference, so the box that opens comes from
    // TQtDialogServices' override.
    TDialogServices& services = qt;
    QString caption;
    QString text;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        caption = box.windowTitle();
        text = box.text();
        box.button(QMessageBox::No)->click();
    });
    // The script records the caption and text and then presses No, so MessageBox must return
    // exactly the button that was pressed.
    EXPECT_EQ(services.MessageBox(nullptr, QStringLiteral("Restart the selected device ?"),
                                  QStringLiteral("Warning"), QMessageBox::Yes | QMessageBox::No),
              QMessageBox::No);
    EXPECT_EQ(caption, QStringLiteral("Warning"));
    EXPECT_EQ(text, QStringLiteral("Restart the selected device ?"));
}

// A device's or server's text such as a TFTP error is shown as it came, never as markup.
TEST(QtDialogServicesTest, MessageBoxShowsPlainText) {
    TQtDialogServices services;
    const QString text = QStringLiteral("Failed to upgrade the KMV firmware (<b>Flash</b> &amp;).");
    // It starts as RichText, so a PlainText result proves the box set the format itself. The text
    // holds a tag and an entity that must come back unchanged.
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        format = box.textFormat();
        shown = box.text();
        box.button(QMessageBox::Ok)->click();
    });
    services.ErrorBox(nullptr, text, QStringLiteral("Error"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

// Accepting returns the typed text and sets ok. Rejecting returns the default "public", even
// though other text was typed, and clears ok.
TEST(QtDialogServicesTest, InputBoxGivesTheTextOrTheDefaultOnCancel) {
    TQtDialogServices services;
    WhenModal<QInputDialog>([](QInputDialog& dialog) {
        dialog.setTextValue(QStringLiteral("public2"));
        dialog.accept();
    });
    bool ok = false;
    EXPECT_EQ(services.InputBox(nullptr, QStringLiteral("Community"), QStringLiteral("Name :"),
                                QStringLiteral("public"), &ok),
              QStringLiteral("public2"));
    EXPECT_TRUE(ok);
    WhenModal<QInputDialog>([](QInputDialog& dialog) {
        dialog.setTextValue(QStringLiteral("typed"));
        dialog.reject();
    });
    EXPECT_EQ(services.InputBox(nullptr, QStringLiteral("Community"), QStringLiteral("Name :"),
                                QStringLiteral("public"), &ok),
              QStringLiteral("public"));
    EXPECT_FALSE(ok);
}

TEST(QtDialogServicesTest, FileDialogsAddTheSuffixAndCancelGivesNothing) {
    TQtDialogServices services;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString title;
    WhenModal<QFileDialog>([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        dialog.setDirectory(dir.path());
        dialog.selectFile(QStringLiteral("fleet"));
        // The name "fleet" has no suffix, so the default suffix "hst" must give fleet.hst inside
        // the folder the script chose.
        static_cast<QDialog&>(dialog).accept(); // as the Save button does
    });
    EXPECT_EQ(services.SaveFileName(nullptr, QStringLiteral("Select Hosts File to Export"),
                                    QStringLiteral("Hosts File (*.hst)"), QStringLiteral("hst")),
              dir.filePath(QStringLiteral("fleet.hst")));
    EXPECT_EQ(title, QStringLiteral("Select Hosts File to Export"));
    // Rejecting the open dialog must give an empty name.
    WhenModal<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_TRUE(services
                    .OpenFileName(nullptr, QStringLiteral("Select Hosts File to Import"),
                                  QStringLiteral("Hosts File (*.hst)"), QStringLiteral("hst"))
                    .isEmpty());
}

// The optional last argument is the folder where both the open and the save dialog start. The
// folders are compared as absolute paths, so relative or symlinked forms cannot cause a false
// mismatch.
TEST(QtDialogServicesTest, FileDialogsOpenInTheFolderGiven) {
    TQtDialogServices services;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString opened;
    WhenModal<QFileDialog>([&](QFileDialog& dialog) {
        opened = dialog.directory().absolutePath();
        dialog.reject();
    });
    EXPECT_TRUE(services
                    .OpenFileName(nullptr, QStringLiteral("Select File to Open"),
                                  QStringLiteral("Config File (*.cfg)"), QStringLiteral("cfg"),
                                  dir.path())
                    .isEmpty());
    EXPECT_EQ(opened, QDir(dir.path()).absolutePath());
    opened.clear();
    WhenModal<QFileDialog>([&](QFileDialog& dialog) {
        opened = dialog.directory().absolutePath();
        dialog.reject();
    });
    EXPECT_TRUE(services
                    .SaveFileName(nullptr, QStringLiteral("Select File to Save"),
                                  QStringLiteral("Config File (*.cfg)"), QStringLiteral("cfg"),
                                  dir.path())
                    .isEmpty());
    EXPECT_EQ(opened, QDir(dir.path()).absolutePath());
}

// The modal window must be the very QDialog passed in, and ExecDialog returns the result that the
// script gave it.
TEST(QtDialogServicesTest, ExecDialogRunsItModally) {
    TQtDialogServices services;
    QDialog dialog;
    bool wasModal = false;
    WhenModal<QDialog>([&](QDialog& shown) {
        wasModal = &shown == &dialog;
        shown.accept();
    });
    EXPECT_EQ(services.ExecDialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(wasModal);
}

TEST(QtDialogServicesTest, TerminateEndsTheEventLoopWithAnError) {
    TQtDialogServices services;
    // Terminate is posted so that it runs inside the loop that exec starts; exec must then return
    // 1. Without the guard, a Terminate that did not end the loop would hang the test.
    QTimer::singleShot(0, [&services] { services.Terminate(); });
    QTimer guard; // ends the loop with 7 if nothing else does
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 1);
}
