// vantorel-cli firmware: pack and check images as the station checks them, and upgrade
// simulated devices with the station's run.

#include "support/cli_process.h"
#include "support/devsim_process.h"
#include "support/small_file_system.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TestSupport::RunCli;
using TRun = TestSupport::TCliRun;

namespace {

class CliFirmware : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QString Payload(int size) {
        const QString path = Path(QStringLiteral("payload-%1.bin").arg(size));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(CliFirmware, PackBuildsWhatCheckAccepts) {
    const QString image = Path(QStringLiteral("AP_V250.DWN"));
    // The image is the payload plus a fixed 222-byte header, so 1000 + 222 = 1222 bytes, which
    // check also prints as "size 1222".
    const TRun pack =
        RunCli({"firmware", "pack", "--model", "0x11", "--version", "2.5.0", Payload(1000), image});
    ASSERT_EQ(pack.code, 0) << pack.err.toStdString();
    EXPECT_EQ(QFile(image).size(), 1222);

    // --model takes decimal or hex. 0x11 at pack and 17 at check name the same model, and check
    // prints it both ways as "model 17 (0x11)".
    const TRun ok = RunCli({"firmware", "check", image, "--model", "17"});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, "size 1222\nmodel 17 (0x11)\nversion 2.5.0\nOK\n");

    // A different model fails with exit 1. The compatibility message goes at the end of standard
    // output, not to standard error.
    const TRun other = RunCli({"firmware", "check", image, "--model", "0x12"});
    EXPECT_EQ(other.code, 1);
    EXPECT_TRUE(other.out.endsWith("Incompatible firmware file! Please make sure you are using "
                                   "the correct firmware file.\n"))
        << other.out.toStdString();

    // Other header constants: the default check cannot read it, the same constants can.
    const QString keyed = Path(QStringLiteral("keyed.dwn"));
    // Packs with a non-default --header-mask. Check can only read this header when it is given the
    // same mask.
    ASSERT_EQ(
        RunCli({"firmware", "pack", "--model", "5", "--header-mask", "0x33", Payload(50), keyed})
            .code,
        0);
    EXPECT_TRUE(RunCli({"firmware", "check", keyed}).out.endsWith("Invalid firmware file!\n"));
    EXPECT_EQ(RunCli({"firmware", "check", keyed, "--header-mask", "0x33"}).code, 0);
}

TEST_F(CliFirmware, APackOntoAFullDiskFailsAndLeavesTheOldImageWhole) {
    const QString payload = Payload(1000);
    // Each mode of the small file system is tried in turn. The old image is written again and the
    // disk is filled again for every mode.
    for (const auto mode : TestSupport::SmallFileSystem::Modes()) {
        TestSupport::SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString image = disk.FilePath(QStringLiteral("AP.DWN"));
        const QByteArray old(300, 'o');
        {
            QFile file(image);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(old), old.size());
        }
        // Fill uses up the remaining space, so pack cannot write the new image.
        ASSERT_TRUE(disk.Fill());
        const TRun pack = RunCli({"firmware", "pack", "--model", "17", payload, image});
        // Space is freed right after the run, so the reads below and the next mode do not hit a
        // full disk.
        disk.Release();
        EXPECT_EQ(pack.code, 1);
        EXPECT_TRUE(pack.out.isEmpty()) << pack.out.toStdString();
        // The error goes to standard error, prefixed with the image path. The old 300 bytes must
        // still be whole, so a failed pack must not have truncated the target.
        EXPECT_TRUE(pack.err.startsWith(image + ": ")) << pack.err.toStdString();
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), old);
    }
}

TEST_F(CliFirmware, CheckSaysWhatTheStationSays) {
    const QString short241 = Path(QStringLiteral("short.dwn"));
    {
        // 241 bytes: a valid-looking header and 19 bytes; pack refuses to build it.
        const TRun pack = RunCli({"firmware", "pack", "--model", "17", Payload(19), short241});
        EXPECT_EQ(pack.code, 1);
        EXPECT_TRUE(pack.err.contains("at least 20")) << pack.err.toStdString();
        // 241 = 222 + 19: one byte under 222 + 20 = 242, the smallest image pack builds. The file
        // is then written by hand as 241 bytes of 'x'.
        QFile file(short241);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(241, 'x'));
    }
    const TRun invalid = RunCli({"firmware", "check", short241});
    EXPECT_EQ(invalid.code, 1);
    EXPECT_TRUE(invalid.out.endsWith("Invalid firmware file!\n")) << invalid.out.toStdString();
    // A missing file gets a different message from an unreadable header, but both exit 1.
    const TRun missing = RunCli({"firmware", "check", Path(QStringLiteral("none.dwn"))});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "File reading error!\n");

    // Each list is a usage error: exit 2 with "usage" on standard error. The cases are no
    // subcommand, an unknown subcommand, pack without --model, model 0x100 (256), a 40-character
    // version, a bad --header-swaps value, upgrade with no host, and --jobs 0.
    for (const QStringList& args :
         {QStringList{"firmware"}, QStringList{"firmware", "flash"},
          QStringList{"firmware", "pack", Payload(30), Path("x.dwn")},
          QStringList{"firmware", "pack", "--model", "0x100", Payload(30), Path("x.dwn")},
          QStringList{"firmware", "pack", "--model", "1", "--version", QString(40, 'v'),
                      Payload(30), Path("x.dwn")},
          QStringList{"firmware", "check", short241, "--header-swaps", "1-2"},
          QStringList{"firmware", "upgrade", short241},
          QStringList{"firmware", "upgrade", short241, "127.0.0.1", "--jobs", "0"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TRun run = RunCli(args);
        EXPECT_EQ(run.code, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("usage")) << run.err.toStdString();
    }
}

TEST_F(CliFirmware, UpgradeLoadsDevicesAndVerifiesTheirNewVersion) {
    TestSupport::DevsimProcess sim;
    // --tftp-port 0 leaves the simulator's TFTP port unfixed. The port actually used is read back
    // through TftpPort() for the CLI arguments below.
    ASSERT_TRUE(sim.Start({"--fleet", "1:3", "--tftp-port", "0", "--reset-silence", "200"}))
        << sim.ErrorText().toStdString();
    const QString image = Path(QStringLiteral("AP_V260.DWN"));
    ASSERT_EQ(
        RunCli({"firmware", "pack", "--model", "0x11", "--version", "2.6.0", Payload(40000), image})
            .code,
        0);
    // a and b are upgraded together. c is kept for the failure case.
    const QString a = sim.Devices()[0].Address;
    const QString b = sim.Devices()[1].Address;
    const QString c = sim.Devices()[2].Address;
    const QStringList ports = {"--port", QString::number(sim.Port()), "--tftp-port",
                               QString::number(sim.TftpPort())};

    // --jobs 2 loads both hosts at once. --verify waits up to --verify-timeout 5000 for each
    // device to report the new version.
    const TRun run = RunCli(QStringList{"firmware", "upgrade", image, a, b, "--jobs", "2",
                                        "--verify", "--verify-timeout", "5000"} +
                            ports);
    ASSERT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    for (const QString& host : {a, b}) {
        EXPECT_TRUE(run.out.contains("Upgrade " + host + " Start ...\n")) << run.out.toStdString();
        // Each host's result line shows 40000 + 222 = 40222 bytes sent, any duration, and the
        // version moving from the simulator's 2.4.1 to the packed 2.6.0.
        const QRegularExpression line(
            "^" + QRegularExpression::escape(host) +
                "\tupgraded\t40222 bytes in \\d+ ms\tS/W Version 2\\.4\\.1 "
                "-> 2\\.6\\.0$",
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(run.out).hasMatch()) << run.out.toStdString();
        // After a load, the simulator reports the image file name in lower case at this OID.
        EXPECT_EQ(sim.Get(host, "1.3.6.1.4.1.6923.1.1.5.0"), "ap_v260.dwn");
    }
    EXPECT_TRUE(run.out.endsWith("Upgrade complete.\n"));

    // Makes the simulator's TFTP answer c with error 1 "no flash". The upgrade then exits 1, the
    // per-host line carries the error text, and standard error repeats it in the summary.
    ASSERT_EQ(sim.Command("tftp " + c + " error 1 no flash"), "ok");
    const TRun failed = RunCli(QStringList{"firmware", "upgrade", image, c} + ports);
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.out.contains(c + "\tfailed\tno flash\n")) << failed.out.toStdString();
    EXPECT_EQ(failed.err, "Failed to upgrade the KMV firmware (no flash).\n");
}
