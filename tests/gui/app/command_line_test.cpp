// The station's own command-line answers (help, version) need no display.

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// One option given to the manager program, and a text that its standard output must contain.
struct TCase {
    const char* option;
    const char* expected;
};

TEST(ManagerCommandLine, HelpAndVersionAnswerWithoutADisplay) {
    const TCase cases[] = {
        {"--help", "--settings-dir DIR"},
        {"-h", "--settings-dir DIR"},
        {"--version", "Vantorel Manager System " VANTOREL_VERSION},
    };
    for (const TCase& c : cases) {
        QProcess process;
        // The display variables are removed so the child cannot open any window. Each option must
        // still be answered with exit code 0 within 10 s, which shows help and version are handled
        // before a display is needed.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VANTOREL_MANAGER_BIN), {QString::fromLatin1(c.option)});
        ASSERT_TRUE(process.waitForFinished(10000)) << c.option;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.option;
        EXPECT_EQ(process.exitCode(), 0) << c.option;
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput())
                        .contains(QString::fromLatin1(c.expected)))
            << c.option;
    }
}

} // namespace
