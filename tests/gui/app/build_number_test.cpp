// The build number that a configure writes into the program: the commit count of the source
// tree's own git history, 0 when that is unknown.

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the configure step's own script on `dir` and returns what it prints.
QString BuildNumberOf(const QString& dir) {
    QProcess cmake;
    cmake.start(QStringLiteral(VANTOREL_CMAKE_COMMAND),
                {QStringLiteral("-DSOURCE_DIR=") + dir, QStringLiteral("-P"),
                 QStringLiteral(VANTOREL_SOURCE_DIR "/cmake/VantorelBuildNumber.cmake")});
    if (!cmake.waitForFinished(30000) || cmake.exitCode() != 0)
        return QStringLiteral("cmake failed: ") +
               QString::fromLocal8Bit(cmake.readAllStandardError());
    return QString::fromLocal8Bit(cmake.readAllStandardError() + cmake.readAllStandardOutput())
        .trimmed();
}

bool Git(const QString& dir, const QStringList& arguments) {
    QProcess git;
    git.setWorkingDirectory(dir);
    git.start(QStringLiteral("git"),
              QStringList{"-c", "user.name=Build Test", "-c", "user.email=build@test.invalid"} +
                  arguments);
    return git.waitForFinished(30000) && git.exitStatus() == QProcess::NormalExit &&
           git.exitCode() == 0;
}

} // namespace

TEST(BuildNumberTest, CommitCountOfTheTreesOwnHistoryElseZero) {
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        GTEST_SKIP() << "git not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString repo = dir.filePath(QStringLiteral("repo"));
    const QString tarball = dir.filePath(QStringLiteral("tarball"));
    ASSERT_TRUE(QDir().mkpath(repo + QStringLiteral("/src")));
    ASSERT_TRUE(QDir().mkpath(tarball));

    EXPECT_EQ(BuildNumberOf(tarball), QStringLiteral("0")); // no git history at all
    ASSERT_TRUE(Git(repo, {"init", "-q"}));
    EXPECT_EQ(BuildNumberOf(repo), QStringLiteral("0")); // no commit yet
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Git(repo, {"commit", "-q", "--allow-empty", "-m", QString::number(i)}));
    EXPECT_EQ(BuildNumberOf(repo), QStringLiteral("3"));
    // A tree unpacked inside another checkout does not take that checkout's count.
    EXPECT_EQ(BuildNumberOf(repo + QStringLiteral("/src")), QStringLiteral("0"));
    // A shallow clone does not know its count.
    const QString shallow = dir.filePath(QStringLiteral("shallow"));
    ASSERT_TRUE(Git(dir.path(),
                    {"clone", "-q", "--depth", "1", QStringLiteral("file://") + repo, shallow}));
    EXPECT_EQ(BuildNumberOf(shallow), QStringLiteral("0"));
}
