// What scripts/run.sh and scripts/test.sh ask the build for: a first run builds the three
// programs only, the test command everything. The scripts run from a copy of the scripts
// folder, with cmake, ctest and the dependency check stood in for by scripts that write down
// how they were called.

#include "support/cli_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TestSupport::RunProgram;

bool WriteScript(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + text);
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
}

class ScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* dir : {"scripts", "tools", "build/bin"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(dir)));
        for (const char* script : {"run.sh", "build.sh", "test.sh"})
            ASSERT_TRUE(QFile::copy(
                QStringLiteral(VANTOREL_SOURCE_DIR "/scripts/") + QString::fromLatin1(script),
                m_root.filePath(QStringLiteral("scripts/") + QString::fromLatin1(script))));
        // Everything is installed; cmake and ctest write down their arguments.
        ASSERT_TRUE(WriteScript(m_root.filePath("scripts/install-deps.sh"), "exit 0\n"));
        ASSERT_TRUE(WriteScript(m_root.filePath("tools/cmake"), "echo \"cmake $*\" >>\"$LOG\"\n"));
        ASSERT_TRUE(WriteScript(m_root.filePath("tools/ctest"), "echo \"ctest $*\" >>\"$LOG\"\n"));
        // A build without the station: run.sh then shows the tool's help and ends.
        ASSERT_TRUE(WriteScript(m_root.filePath("build/bin/vantorel-cli"), "echo usage\n"));
    }

    // Runs the script and returns the calls of cmake and ctest, one per line.
    QStringList Run(const QString& script) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), m_root.filePath("tools") + u':' +
                                                       environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("LOG"), m_root.filePath("calls.log"));
        environment.insert(QStringLiteral("JOBS"), QStringLiteral("2"));
        environment.insert(QStringLiteral("DEMO_DIR"), m_root.filePath("demo"));
        for (const char* name :
             {"BUILD_DIR", "BUILD_TYPE", "TEST_JOBS", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        QFile::remove(m_root.filePath("calls.log"));
        const TestSupport::TCliRun run =
            RunProgram(QStringLiteral("/bin/bash"),
                       {m_root.filePath(QStringLiteral("scripts/") + script)}, 60000, environment);
        EXPECT_EQ(run.code, 0) << (run.out + run.err).toStdString();
        QFile log(m_root.filePath("calls.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_root;
};

} // namespace

TEST_F(ScriptsTest, AFirstRunBuildsTheThreeProgramsOnly) {
    EXPECT_EQ(Run(QStringLiteral("run.sh")),
              (QStringList{"cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo",
                           "cmake --build build -j 2 --target vantorel-manager vantorel-cli "
                           "vantorel-devsim"}));
}

TEST_F(ScriptsTest, TheTestCommandBuildsEverythingAndRunsTheSuite) {
    EXPECT_EQ(
        Run(QStringLiteral("test.sh")),
        (QStringList{"cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo",
                     "cmake --build build -j 2", "ctest --output-on-failure --timeout 600 -j 2"}));
}
