// The Debian package as an operator gets it: made by CPack from this build, checked by lintian,
// listed, unpacked into a throw-away root (its programs run from there, the station from its
// desktop entry), and installed into and purged from a root of its own.

#include "gui/app/station_manual.h"
#include "support/cli_process.h"
#include "support/free_port.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <signal.h>
#include <unistd.h>

namespace {

using TestSupport::RunProgram;
using TRun = TestSupport::TCliRun;

// The three programs the package puts in /usr/bin; each also needs a gzipped manual page in the
// build before the suite runs.
const QStringList kPrograms = {QStringLiteral("vantorel-manager"), QStringLiteral("vantorel-cli"),
                               QStringLiteral("vantorel-devsim")};
// Base name of the desktop entry and the metainfo file.
const QString kAppId = QStringLiteral("com.vantorel.manager");
// Base name of every icon file; the desktop entry's Icon key must equal it.
const QString kIconName = QStringLiteral("vantorel-manager");
// Every hicolor PNG size the package must hold; both the contents test and the size check go
// through this list.
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// gtest prints std::string, so QStrings are converted for comparisons and failure messages.
std::string Str(const QString& text) {
    return text.toStdString();
}

// The tool's path, also from the sbin folders (setcap, getcap); empty when missing.
QString Tool(const QString& name) {
    // PATH comes first; the sbin folders are searched only when PATH has no such tool.
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// The default timeout is two minutes; cpack and lintian are given ten.
TRun RunTool(const QString& tool, const QStringList& arguments, int timeoutMs = 120000) {
    return RunProgram(Tool(tool), arguments, timeoutMs);
}

// Every file and directory below root, relative to it, sorted.
QStringList Tree(const QString& root) {
    QStringList entries;
    // Hidden and system entries are included so a leftover dotfile is not missed when listings
    // before and after a purge are compared.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    // Sorted so two listings of the same tree compare equal whatever order the directory yields.
    entries.sort();
    return entries;
}

// Returns the text after the first line starting with "key="; the first match in any group wins,
// and an unreadable file or an absent key gives an empty string.
QString DesktopEntryValue(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString prefix = key + u'=';
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

// The package is made once for all tests of the suite; without the tools the suite is
// skipped.
class DebianPackage : public ::testing::Test {
public:
    // Runs once before any test; instead of failing it leaves a reason in s_skip or a path in
    // s_deb, which each test's SetUp turns into a skip or a failure.
    static void SetUpTestSuite() {
        QStringList missing;
        for (const char* tool : {"dpkg", "dpkg-deb", "dpkg-shlibdeps", "lintian",
                                 "desktop-file-validate", "appstreamcli", "file", "gzip"})
            if (Tool(QString::fromLatin1(tool)).isEmpty())
                missing << QString::fromLatin1(tool);
        // Any missing tool skips the whole suite, and the message names all missing tools at once.
        if (!missing.isEmpty()) {
            s_skip = QStringLiteral("package tools not installed: %1 "
                                    "(scripts/install-deps.sh installs them)")
                         .arg(missing.join(QStringLiteral(", ")));
            return;
        }
        // A program whose gzipped manual page is absent from the build skips the suite before
        // cpack runs.
        for (const QString& program : kPrograms) {
            if (!QFile::exists(
                    QStringLiteral(VANTOREL_BUILD_DIR "/packaging/man/%1.1.gz").arg(program))) {
                s_skip = QStringLiteral("no manual pages in the build: help2man was not found "
                                        "when it was configured (scripts/install-deps.sh "
                                        "installs it)");
                return;
            }
        }
        // Created only after the checks pass; it holds the package output and the unpacked tree
        // and is removed in TearDownTestSuite.
        s_dir = std::make_unique<QTemporaryDir>();
        // CPack installs this build into a staging folder and makes the package from it.
        const TRun cpack = RunProgram(
            QStringLiteral(VANTOREL_CPACK),
            {QStringLiteral("--config"), QStringLiteral(VANTOREL_BUILD_DIR "/CPackConfig.cmake"),
             QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"),
             s_dir->filePath(QStringLiteral("out"))},
            600000);
        // Output is kept whether or not cpack succeeded, so SetUp can show why there is no
        // package.
        s_log = cpack.out + cpack.err;
        const QStringList debs =
            QDir(s_dir->filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.deb")});
        // Exactly one .deb must appear; none or several leave s_deb empty, so every test fails
        // with the log and the names found.
        if (cpack.code == 0 && debs.size() == 1)
            s_deb = s_dir->filePath(QStringLiteral("out/") + debs.front());
        else
            s_log += QStringLiteral("\npackages made: ") + debs.join(u' ');
        // The unpacked package, for the tests that run or validate what it holds.
        if (!s_deb.isEmpty()) {
            // Unpacked into root/ of the same temporary folder; a failure clears s_deb so tests
            // fail rather than run on a partial tree.
            const TRun unpack =
                RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_deb, UnpackedRoot()});
            if (unpack.code != 0) {
                s_log += QStringLiteral("\ndpkg-deb -x: ") + unpack.err;
                s_deb.clear();
            }
        }
    }
    // Releasing the QTemporaryDir deletes the package and the unpacked tree with it.
    static void TearDownTestSuite() { s_dir.reset(); }

protected:
    // A skip reason takes precedence over a missing package; the assert stops the test before it
    // uses s_deb.
    void SetUp() override {
        if (!s_skip.isEmpty())
            GTEST_SKIP() << Str(s_skip);
        ASSERT_FALSE(s_deb.isEmpty()) << "cpack did not make one package:\n" << Str(s_log);
    }

    // Valid only once SetUpTestSuite has created s_dir; Unpacked takes paths starting with a
    // slash, so "/usr/bin" gives "<tmp>/root/usr/bin".
    static QString UnpackedRoot() { return s_dir->filePath(QStringLiteral("root")); }
    static QString Unpacked(const QString& path) { return UnpackedRoot() + path; }

    // Inline statics hold the suite's state in the class without definitions outside it.
    static inline QString s_skip;
    static inline QString s_deb;
    static inline QString s_log;
    static inline std::unique_ptr<QTemporaryDir> s_dir;
};

TEST_F(DebianPackage, IsNamedAndDescribedForDebian) {
    // The file name must follow the name_version_arch.deb pattern, with the architecture dpkg
    // reports for this host.
    const TRun arch = RunTool(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    ASSERT_EQ(arch.code, 0);
    EXPECT_EQ(Str(QFileInfo(s_deb).fileName()),
              Str(QStringLiteral("vantorel-manager_%1_%2.deb")
                      .arg(QStringLiteral(VANTOREL_PACKAGE_VERSION), arch.out.trimmed())));

    // Reads one control field; a nonzero exit fails the check here, and the trimmed output is
    // returned either way.
    auto field = [](const char* name) {
        const TRun run = RunTool(QStringLiteral("dpkg-deb"),
                                 {QStringLiteral("--field"), s_deb, QString::fromLatin1(name)});
        EXPECT_EQ(run.code, 0) << name << ": " << Str(run.err);
        return run.out.trimmed();
    };
    EXPECT_EQ(Str(field("Package")), "vantorel-manager");
    EXPECT_EQ(Str(field("Version")), VANTOREL_PACKAGE_VERSION);
    EXPECT_EQ(Str(field("Section")), "net");
    EXPECT_FALSE(field("Maintainer").isEmpty());
    // setcap for the trap port, xdg-open for Help's manual.
    EXPECT_EQ(Str(field("Recommends")), "libcap2-bin, xdg-utils");
    // A synopsis line and a long description.
    const QStringList description = field("Description").split(u'\n');
    // A synopsis line plus at least two lines of long description; the synopsis must stay under 80
    // characters.
    ASSERT_GE(description.size(), 3);
    EXPECT_LT(description.front().size(), 80);

    // What the programs link, as dpkg-shlibdeps found it; no peer or test tool.
    const QStringList depends = field("Depends").split(QRegularExpression(QStringLiteral(",\\s*")));
    // Compares against the start of the package name (the text before the first space), so a
    // library name with a numeric suffix still matches.
    auto dependsOn = [&depends](const QString& package) {
        for (const QString& d : depends)
            if (d.section(u' ', 0, 0).startsWith(package))
                return true;
        return false;
    };
    for (const char* library : {"libc6", "libstdc++6", "libqt6core6", "libqt6widgets6",
                                "libqt6network6", "libqt6charts6", "libsnmp"})
        EXPECT_TRUE(dependsOn(QString::fromLatin1(library))) << library;
    // Exact name comparison, so "snmp" rules out only that package and not libsnmp.
    for (const QString& d : depends) {
        const QString name = d.section(u' ', 0, 0);
        for (const char* peer : {"snmpd", "snmptrapd", "snmp", "tftpd-hpa", "tftp-hpa",
                                 "libgtest-dev", "lintian", "help2man"})
            EXPECT_NE(Str(name), peer);
    }
}

TEST_F(DebianPackage, LintianReportsNoErrors) {
    // With --fail-on=error the exit code is nonzero only for errors; E: lines are also collected
    // so the failure message shows them.
    const TRun lintian =
        RunTool(QStringLiteral("lintian"), {QStringLiteral("--fail-on=error"), s_deb}, 600000);
    QStringList errors;
    for (const QString& line : lintian.out.split(u'\n', Qt::SkipEmptyParts)) {
        std::cout << "lintian: " << Str(line) << '\n'; // the warnings, for the log
        if (line.startsWith(QLatin1String("E: ")))
            errors << line;
    }
    EXPECT_EQ(lintian.code, 0) << Str(lintian.err);
    EXPECT_TRUE(errors.isEmpty()) << Str(errors.join(u'\n'));
}

TEST_F(DebianPackage, HoldsProgramsDesktopEntryIconMetainfoManualPagesAndCompletion) {
    const TRun contents =
        RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), s_deb});
    ASSERT_EQ(contents.code, 0) << Str(contents.err);
    QMap<QString, QString> listed; // path -> mode and owner
    for (const QString& line : contents.out.split(u'\n', Qt::SkipEmptyParts)) {
        // Each listing line has mode, owner/group, size, date, time and path; the last column is
        // the path, the first two the mode and owner.
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        listed.insert(columns.last(), columns[0] + u' ' + columns[1]);
    }
    QStringList expected;
    for (const QString& program : kPrograms) {
        expected << QStringLiteral("./usr/bin/") + program
                 << QStringLiteral("./usr/share/man/man1/%1.1.gz").arg(program);
        // Programs must be executable by everyone and owned by root.
        EXPECT_EQ(Str(listed.value(QStringLiteral("./usr/bin/") + program)),
                  "-rwxr-xr-x root/root");
    }
    expected << QStringLiteral("./usr/share/applications/%1.desktop").arg(kAppId)
             << QStringLiteral("./usr/share/metainfo/%1.metainfo.xml").arg(kAppId)
             << QStringLiteral("./usr/share/icons/hicolor/scalable/apps/%1.svg").arg(kIconName)
             << QStringLiteral("./usr/share/bash-completion/completions/vantorel-cli")
             << QStringLiteral("./usr/share/vantorel-manager/manual.html")
             << QStringLiteral("./usr/share/doc/vantorel-manager/copyright")
             << QStringLiteral("./usr/share/doc/vantorel-manager/changelog.gz");
    for (const int size : kIconSizes)
        expected << QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/%2.png")
                        .arg(size)
                        .arg(kIconName);
    for (const QString& path : expected)
        EXPECT_TRUE(listed.contains(path)) << Str(path);
    // Everything below /usr, nothing in /usr/local.
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        // "./" is the archive's own root entry and the only path allowed outside ./usr/.
        EXPECT_TRUE(it.key() == u"./" || it.key().startsWith(QLatin1String("./usr/")))
            << Str(it.key());
        EXPECT_FALSE(it.key().startsWith(QLatin1String("./usr/local"))) << Str(it.key());
    }
}

TEST_F(DebianPackage, UnpackedProgramsAnswerTheirVersion) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Offscreen lets the station answer --version without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& program : kPrograms) {
        SCOPED_TRACE(Str(program));
        const QString path = Unpacked(QStringLiteral("/usr/bin/") + program);
        const TRun version = RunProgram(path, {QStringLiteral("--version")}, 20000, environment);
        EXPECT_EQ(version.code, 0) << Str(version.err);
        // The version must follow a space and end a line.
        EXPECT_TRUE(version.out.contains(QStringLiteral(" " VANTOREL_VERSION "\n")))
            << Str(version.out);
        // Stripped, as Debian wants its binaries.
        const TRun type = RunTool(QStringLiteral("file"), {QStringLiteral("-b"), path});
        EXPECT_TRUE(type.out.contains(QLatin1String("ELF"))) << Str(type.out);
        EXPECT_TRUE(type.out.contains(QLatin1String(", stripped"))) << Str(type.out);
    }
}

// The station finds the manual the package holds from where the package puts the station.
TEST_F(DebianPackage, StationFindsTheManualOfThePackage) {
    const QString manual = Unpacked(QStringLiteral("/usr/share/vantorel-manager/manual.html"));
    // Given the bin folder the station runs from, StationManualPath must land on the manual in the
    // package's share folder.
    EXPECT_EQ(Str(StationManualPath(Unpacked(QStringLiteral("/usr/bin")))), Str(manual));
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Vantorel Manager System manual</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Manual of version " VANTOREL_PACKAGE_VERSION ".")));
    EXPECT_TRUE(file.permissions() & QFileDevice::ReadOther) << "readable by everyone";
}

TEST_F(DebianPackage, DesktopEntryMetainfoAndIconsValidate) {
    const QString desktop =
        Unpacked(QStringLiteral("/usr/share/applications/%1.desktop").arg(kAppId));
    const TRun entry = RunTool(QStringLiteral("desktop-file-validate"), {desktop});
    EXPECT_EQ(entry.code, 0) << Str(entry.out + entry.err);
    EXPECT_TRUE(entry.out.trimmed().isEmpty()) << Str(entry.out); // not even a hint
    // Icon holds the bare theme name, with no path or extension, so the hicolor files are found by
    // name.
    EXPECT_EQ(Str(DesktopEntryValue(desktop, QStringLiteral("Icon"))), Str(kIconName));

    const QString metainfo =
        Unpacked(QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(kAppId));
    // --no-net keeps validation offline; --pedantic also reports minor issues.
    const TRun appstream = RunTool(QStringLiteral("appstreamcli"),
                                   {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                    QStringLiteral("--pedantic"), metainfo});
    EXPECT_EQ(appstream.code, 0) << Str(appstream.out + appstream.err);
    QFile file(metainfo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("<id>%1</id>").arg(kAppId)));
    EXPECT_TRUE(xml.contains(
        QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(kAppId)));
    // Only the opening of the release tag is checked, so any date is accepted.
    EXPECT_TRUE(
        xml.contains(QStringLiteral("<release version=\"" VANTOREL_PACKAGE_VERSION "\" date=\"")));

    // Each PNG is as large as its folder says.
    for (const int size : kIconSizes) {
        const QString png = Unpacked(
            QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kIconName));
        const TRun type = RunTool(QStringLiteral("file"), {QStringLiteral("-b"), png});
        // file -b prints a PNG's dimensions as "W x H", which must match the size named by its
        // folder.
        EXPECT_TRUE(type.out.startsWith(QStringLiteral("PNG image data, %1 x %1,").arg(size)))
            << Str(png) << ": " << Str(type.out);
    }
}

// The station as the desktop menu starts it: the entry's Exec line, run from the unpacked
// package (offscreen, with settings of its own on loopback ports), answers --version, comes
// up and closes normally on SIGTERM.
TEST_F(DebianPackage, StationStartsFromItsDesktopEntry) {
    const QString desktop =
        Unpacked(QStringLiteral("/usr/share/applications/%1.desktop").arg(kAppId));
    // Split on spaces: the first word is the program, and the rest are passed on every run below.
    const QStringList exec =
        DesktopEntryValue(desktop, QStringLiteral("Exec")).split(u' ', Qt::SkipEmptyParts);
    ASSERT_FALSE(exec.isEmpty());
    for (const QString& argument : exec)
        EXPECT_FALSE(argument.startsWith(u'%')) << "no file or URL arguments are taken";
    EXPECT_EQ(Str(DesktopEntryValue(desktop, QStringLiteral("TryExec"))), Str(exec.front()));

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The unpacked bin folder goes first on PATH so a bare name there resolves to the package's
    // copy.
    environment.insert(QStringLiteral("PATH"), Unpacked(QStringLiteral("/usr/bin:")) +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // HOME and VANTOREL_SETTINGS_DIR point into the throw-away folder, so the run neither reads
    // nor writes the user's own settings.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("VANTOREL_SETTINGS_DIR"), home.filePath("settings"));
    const QString program =
        QStandardPaths::findExecutable(exec.front(), {Unpacked(QStringLiteral("/usr/bin"))});
    ASSERT_FALSE(program.isEmpty()) << Str(exec.front()) << " is not in the package's /usr/bin";

    const TRun version =
        RunProgram(program, exec.mid(1) << QStringLiteral("--version"), 20000, environment);
    EXPECT_EQ(version.code, 0) << Str(version.err);
    EXPECT_TRUE(version.out.contains(QStringLiteral("Vantorel Manager System")));

    // Ports of its own: nothing leaves loopback, nothing needs privileges.
    {
        // Scoped so QSettings is destroyed, writing the file, before the station starts and reads
        // it.
        QSettings settings(home.filePath("settings/Vantorel/Vantorel Manager System.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Network/Agent Port"), TestSupport::FreeUdpPort());
        settings.setValue(QStringLiteral("Network/Trap Port"), TestSupport::FreeUdpPort());
        settings.setValue(QStringLiteral("Network/Discovery Target"), QStringLiteral("127.0.0.1"));
    }
    QProcess station;
    station.setProcessEnvironment(environment);
    station.setWorkingDirectory(home.path());
    station.start(program, exec.mid(1));
    ASSERT_TRUE(station.waitForStarted(10000));
    // Still running after three seconds counts as having come up; waitForFinished returning true
    // means it exited early.
    EXPECT_FALSE(station.waitForFinished(3000))
        << "the station ended at once: " << Str(QString::fromUtf8(station.readAll()));
    // After an early exit there is nothing left to signal, and the failure above already reports
    // it.
    if (station.state() == QProcess::NotRunning)
        return;
    // A second copy with the same settings hands over to the first one (once that one's event
    // loop answers) and ends.
    const TRun second = RunProgram(program, exec.mid(1), 20000, environment, home.path());
    EXPECT_EQ(second.code, 0) << Str(second.err);
    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    // A normal exit with code 0 shows SIGTERM led to an orderly shutdown; dying from the signal
    // itself would be a CrashExit.
    ASSERT_TRUE(station.waitForFinished(20000));
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0) << Str(QString::fromUtf8(station.readAllStandardError()));
    // Closing wrote the trap log into the working folder.
    EXPECT_TRUE(QFile::exists(home.filePath("traplog.txt")));
}

// dpkg installs the package into a root of its own (its post-install step run there) and
// purging it leaves nothing behind but dpkg's own records.
TEST_F(DebianPackage, InstallsIntoARootAndPurgesWithoutLeftovers) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // dpkg needs its admin folder under the root: the info, updates and triggers folders and an
    // empty status file, meaning nothing is installed yet.
    const QString admin = root.filePath(QStringLiteral("var/lib/dpkg"));
    for (const char* dir : {"info", "updates", "triggers"})
        ASSERT_TRUE(QDir().mkpath(admin + u'/' + QString::fromLatin1(dir)));
    QFile status(admin + QStringLiteral("/status"));
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    status.close();
    // --force-not-root lets an unprivileged user run dpkg, --force-depends ignores dependencies
    // the empty root can't meet, --force-script-chrootless runs maintainer scripts without
    // chrooting, and --log=/dev/null keeps dpkg's log out of the root.
    const QStringList common = {
        QStringLiteral("--root=") + root.path(), QStringLiteral("--log=/dev/null"),
        QStringLiteral("--force-not-root"), QStringLiteral("--force-depends"),
        QStringLiteral("--force-script-chrootless")};
    const TRun install = RunTool(QStringLiteral("dpkg"),
                                 QStringList(common) << QStringLiteral("--install") << s_deb);
    ASSERT_EQ(install.code, 0) << Str(install.out + install.err);
    const QString station = root.filePath(QStringLiteral("usr/bin/vantorel-manager"));
    EXPECT_TRUE(QFile::exists(station));
    // The post-install step says whether the station may bind the trap port 162.
    if (::geteuid() == 0 && !Tool(QStringLiteral("setcap")).isEmpty()) {
        EXPECT_TRUE(install.out.contains(QLatin1String("granted cap_net_bind_service")))
            << Str(install.out + install.err);
        if (!Tool(QStringLiteral("getcap")).isEmpty()) {
            const TRun caps = RunTool(QStringLiteral("getcap"), {station});
            EXPECT_TRUE(caps.out.contains(QLatin1String("cap_net_bind_service")))
                << Str(caps.out + caps.err);
        }
    } else {
        EXPECT_TRUE(install.err.contains(QLatin1String("could not grant cap_net_bind_service")))
            << Str(install.out + install.err);
    }

    // The listing before the purge serves only the count at the end, showing something had been
    // installed.
    const QStringList before = Tree(root.path());
    const TRun purge =
        RunTool(QStringLiteral("dpkg"), QStringList(common) << QStringLiteral("--purge")
                                                            << QStringLiteral("vantorel-manager"));
    ASSERT_EQ(purge.code, 0) << Str(purge.out + purge.err);
    QStringList left;
    // Entries under var are dpkg's own database and may remain; anything else counts as left
    // behind.
    for (const QString& path : Tree(root.path()))
        if (!path.startsWith(QLatin1String("var")))
            left << path;
    EXPECT_TRUE(left.isEmpty()) << "left behind: " << Str(left.join(u' '));
    EXPECT_GT(before.size(), 20); // it had been installed
}

} // namespace
