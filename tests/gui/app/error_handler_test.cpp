#include "gui/app/application.h"
#include "support/scripted_dialog_services.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// An object whose custom event throws what it was given.
class TThrower : public QObject {
public:
    std::function<void()> Throw;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            Throw();
        return QObject::event(e);
    }
};

class ErrorHandlerTest : public ::testing::Test {
protected:
    // The handler shows its box through the services the application object holds (the
    // frame window's while it exists).
    void SetUp() override {
        m_previous = App().DialogServices();
        App().SetDialogServices(&m_services);
    }
    void TearDown() override { App().SetDialogServices(m_previous); }
    static TApplication& App() { return *static_cast<TApplication*>(QCoreApplication::instance()); }
    QStringList Texts() const { return m_services.BoxTexts(); }
    TScriptedDialogServices m_services;
    TDialogServices* m_previous = nullptr;
};

// Delivers one event to `thrower` from the event loop and returns the loop's exit code
// (7 when nothing ended it within 5 s).
int RunUntilEnd(TThrower& thrower) {
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    return QCoreApplication::exec();
}

} // namespace

TEST_F(ErrorHandlerTest, MaskedEditInputErrorIsShownAndTheProgramGoesOn) {
    TThrower thrower;
    thrower.Throw = [] { throw EMaskEditError(QStringLiteral("Invalid input value")); };
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // The loop would end with 1 if the error ended the program; it ends with 7 instead.
    QTimer::singleShot(50, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Invalid input value")});
}

TEST_F(ErrorHandlerTest, AnyOtherErrorIsShownAndEndsTheProgram) {
    TThrower thrower;
    thrower.Throw = [] { throw EError(QStringLiteral("List index out of bounds (4)")); };
    EXPECT_EQ(RunUntilEnd(thrower), 1);
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_EQ(m_services.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Texts()[0], QStringLiteral("UnSupport Error Occur : List index out of bounds (4) "
                                         "\r\nApplication will close now, Please contact us to "
                                         "solve this problem ! "));
}

TEST_F(ErrorHandlerTest, ForeignExceptionsAreCaughtToo) {
    TThrower thrower;
    thrower.Throw = [] { throw std::runtime_error("boom"); };
    EXPECT_EQ(RunUntilEnd(thrower), 1);
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("UnSupport Error Occur : boom \r\n")));
}
