#include "gui/app/application.h"
#include "gui/app/message_box.h"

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
    void SetUp() override {
        m_previous = SetMessageBoxHook([this](QWidget*, QMessageBox::Icon, const QString&,
                                              const QString& text, QMessageBox::StandardButtons) {
            m_texts << text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override { SetMessageBoxHook(m_previous); }
    QStringList m_texts;
    TMessageBoxHook m_previous;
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
    EXPECT_EQ(m_texts, QStringList{QStringLiteral("Invalid input value")});
}

TEST_F(ErrorHandlerTest, AnyOtherErrorIsShownAndEndsTheProgram) {
    TThrower thrower;
    thrower.Throw = [] { throw EError(QStringLiteral("List index out of bounds (4)")); };
    EXPECT_EQ(RunUntilEnd(thrower), 1);
    ASSERT_EQ(m_texts.size(), 1);
    EXPECT_EQ(m_texts[0], QStringLiteral("UnSupport Error Occur : List index out of bounds (4) "
                                         "\r\nApplication will close now, Please contact us to "
                                         "solve this problem ! "));
}

TEST_F(ErrorHandlerTest, ForeignExceptionsAreCaughtToo) {
    TThrower thrower;
    thrower.Throw = [] { throw std::runtime_error("boom"); };
    EXPECT_EQ(RunUntilEnd(thrower), 1);
    ASSERT_EQ(m_texts.size(), 1);
    EXPECT_TRUE(m_texts[0].startsWith(QStringLiteral("UnSupport Error Occur : boom \r\n")));
}
