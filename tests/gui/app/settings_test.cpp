/*
 * Checks how TMainSettings moves between its fields and a QSettings store. Load reads texts and
 * trims blanks. It clamps out-of-range numbers, replaces unreadable values with defaults, and
 * records unreadable firmware header texts in Notes. Save writes the values back as text an
 * operator can edit. Each fixture test works on one INI file in a fresh temporary directory,
 * opened anew through Settings(), so a writing QSettings is destroyed before the file itself is
 * read. One test instead points the program's settings location at a temporary directory through
 * SetSettingsDir and OpenMainSettings.
 */
#include "gui/app/main_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One reading case: the key, the text stored under it, and the field value Load must give. For
// example, {"Time Out", "500", 1000} expects 500 to be raised to 1000.
struct TStoredCase {
    const char* Key;
    const char* Stored; // nullptr: not stored
    int Expected;
};

// Maps a case key to the field it fills: the timeout key, the discovery key, and any other key to
// RefreshInterval. A case with a misspelt key therefore checks RefreshInterval.
int Loaded(const TMainSettings& s, const QString& key) {
    if (key == QLatin1String(kTimeOutKey))
        return s.Timeout;
    if (key == QLatin1String("HostView/Discovery Time Out"))
        return s.DiscoveryTimeout;
    return s.RefreshInterval;
}

class SettingsTest : public ::testing::Test {
protected:
    // Each call opens a new QSettings in INI format on the same settings.conf inside m_dir, which
    // QTemporaryDir removes with the fixture.
    QSettings Settings() {
        return QSettings(m_dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    }
    QTemporaryDir m_dir;
};

} // namespace

// The cases pin these rules. Timeout runs from 1000 to 30000 with default 3000. DiscoveryTimeout
// runs from 1000 to 10000 with default 3000. RefreshInterval runs from 1000 to 999000 with default
// 5000. Missing, empty, non-integer or fractional text gives the default, and surrounding blanks
// are trimmed.
TEST_F(SettingsTest, DefaultsAndClampingOnReading) {
    const TStoredCase cases[] = {
        {"Time Out", nullptr, 3000},
        {"Time Out", "500", 1000},
        {"Time Out", "40000", 30000},
        {"Time Out", "abc", 3000},
        {"Time Out", " 7000 ", 7000},
        {"Time Out", "", 3000},
        {"HostView/Discovery Time Out", nullptr, 3000},
        {"HostView/Discovery Time Out", "0", 1000},
        {"HostView/Discovery Time Out", "20000", 10000},
        {"HostView/Discovery Time Out", "4.5", 3000},
        {"HostView/Refresh Interval", nullptr, 5000},
        {"HostView/Refresh Interval", "999999", 999000},
        {"HostView/Refresh Interval", "-5", 1000},
        {"HostView/Refresh Interval", "12000", 12000},
    };
    for (const TStoredCase& c : cases) {
        QSettings settings = Settings();
        // Cleared each round so a value stored for an earlier case cannot be read by this one; the
        // missing-value cases depend on it.
        settings.clear();
        if (c.Stored)
            settings.setValue(QString::fromLatin1(c.Key), QString::fromLatin1(c.Stored));
        TMainSettings loaded;
        loaded.Load(settings);
        EXPECT_EQ(Loaded(loaded, QString::fromLatin1(c.Key)), c.Expected)
            << c.Key << " = " << (c.Stored ? c.Stored : "(missing)");
    }
}

// Save must store numbers as QString text, not as integers, so the file holds plain decimal; the
// community strings come back as QByteArray.
TEST_F(SettingsTest, SavedAsDecimalTextAndReadBack) {
    TMainSettings saved;
    saved.Timeout = 7000;
    saved.DiscoveryTimeout = 2000;
    saved.RefreshInterval = 60000;
    saved.Network.ReadCommunity = "private";
    saved.Network.WriteCommunity = "secret";
    saved.Network.AgentPort = 16100;
    saved.Network.TrapPort = 16200;
    saved.Network.DiscoveryTarget = QStringLiteral("127.0.3.0/29");
    {
        // Closing this scope destroys the QSettings, which writes the file before the second
        // object reads it.
        QSettings settings = Settings();
        saved.Save(settings);
    }
    QSettings settings = Settings();
    const QVariant raw = settings.value(QStringLiteral("Time Out"));
    // A QString type here means the value went out as text, not as a number.
    EXPECT_EQ(raw.typeId(), QMetaType::QString);
    EXPECT_EQ(raw.toString(), QStringLiteral("7000"));
    EXPECT_EQ(settings.value(QStringLiteral("Network/Trap Port")).toString(),
              QStringLiteral("16200"));
    TMainSettings loaded;
    loaded.Load(settings);
    EXPECT_EQ(loaded.Timeout, 7000);
    EXPECT_EQ(loaded.DiscoveryTimeout, 2000);
    EXPECT_EQ(loaded.RefreshInterval, 60000);
    EXPECT_EQ(loaded.Network.ReadCommunity, QByteArray("private"));
    EXPECT_EQ(loaded.Network.WriteCommunity, QByteArray("secret"));
    EXPECT_EQ(loaded.Network.AgentPort, 16100);
    EXPECT_EQ(loaded.Network.TrapPort, 16200);
    EXPECT_EQ(loaded.Network.DiscoveryTarget, QStringLiteral("127.0.3.0/29"));
}

// Each unreadable network value falls back on its own. The text "x" and 70000 (beyond a 16-bit
// port) give ports 161 and 162. A three-part address gives 255.255.255.255. The read community,
// never stored, gets "public".
TEST_F(SettingsTest, BadNetworkValuesFallBackToDefaults) {
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("Network/Agent Port"), QStringLiteral("x"));
    settings.setValue(QStringLiteral("Network/Trap Port"), QStringLiteral("70000"));
    settings.setValue(QStringLiteral("Network/Discovery Target"), QStringLiteral("10.0.0/8"));
    TMainSettings loaded;
    loaded.Load(settings);
    EXPECT_EQ(loaded.Network.AgentPort, 161);
    EXPECT_EQ(loaded.Network.TrapPort, 162);
    EXPECT_EQ(loaded.Network.DiscoveryTarget, QStringLiteral("255.255.255.255"));
    EXPECT_EQ(loaded.Network.ReadCommunity, QByteArray("public"));
}

TEST_F(SettingsTest, ADiscoveryTargetThatDiscoveryRefusesIsNotLoaded) {
    // The rule is discovery's own (tested with it); a range wider than /16 never worked.
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.0.0/8", "255.255.255.255"},
        {"0.0.0.0/0", "255.255.255.255"},
        {"10.0.0.0/16", "10.0.0.0/16"},
        {" 127.0.3.0/29 ", "127.0.3.0/29"},
    };
    for (const auto& [stored, loaded] : cases) {
        QSettings settings = Settings();
        settings.setValue(QStringLiteral("Network/Discovery Target"), QString::fromLatin1(stored));
        TMainSettings read;
        read.Load(settings);
        EXPECT_EQ(read.Network.DiscoveryTarget, QString::fromLatin1(loaded)) << stored;
    }
}

// Not a fixture test: SetSettingsDir is a free function whose directory outlives the call.
// Settings opened afterwards land under the temporary directory as Vantorel/Vantorel Manager
// System.conf, and the directory is set again before dir is removed.
TEST(SettingsLocationTest, PrivateDirectoryKeepsTheUsersSettingsAlone) {
    QTemporaryDir dir;
    SetSettingsDir(dir.path());
    {
        auto settings = OpenMainSettings();
        EXPECT_TRUE(settings->fileName().startsWith(dir.path()))
            << settings->fileName().toStdString();
        // Saved inside a scope so the settings object is destroyed, and its file written, before
        // the file check.
        TMainSettings().Save(*settings);
    }
    EXPECT_TRUE(
        QFile::exists(dir.filePath(QStringLiteral("Vantorel/Vantorel Manager System.conf"))));
    SetSettingsDir(QString());
}

// Defaults written by Save put the top-level timeout in [General] and the discovery timeout in
// [HostView], with blanks in key names stored as %20. QSettings stores a group literally named
// General as [%General], which must not appear.
TEST_F(SettingsTest, FileHasTheTwoNamedSectionsAndTakesHandWrittenValues) {
    const QString path = m_dir.filePath(QStringLiteral("settings.conf"));
    {
        QSettings settings = Settings();
        TMainSettings().Save(settings);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[General]\nTime%20Out=3000")) << text.toStdString();
    EXPECT_TRUE(text.contains("[HostView]\nDiscovery%20Time%20Out=3000")) << text.toStdString();
    EXPECT_FALSE(text.contains("%General"));
    file.close();
    // As an operator would write it, blanks and all.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Hand-written keys with raw blanks are read too: 500 is raised to 1000, abc gives the default
    // 5000, and a single address with no prefix is kept as the target.
    file.write("[General]\nTime Out=500\n[HostView]\nRefresh Interval=abc\n"
               "[Network]\nTrap Port=16262\nDiscovery Target=127.255.255.255\n");
    file.close();
    QSettings settings = Settings();
    TMainSettings loaded;
    loaded.Load(settings);
    EXPECT_EQ(loaded.Timeout, 1000);
    EXPECT_EQ(loaded.RefreshInterval, 5000);
    EXPECT_EQ(loaded.Network.TrapPort, 16262);
    EXPECT_EQ(loaded.Network.DiscoveryTarget, QStringLiteral("127.255.255.255"));
}

// A timeout stored under General/Time Out is still loaded. Save then moves it: the old key is
// removed and the value is written under kTimeOutKey.
TEST_F(SettingsTest, TimeOutWrittenByAnEarlierBuildIsStillRead) {
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("General/Time Out"), QStringLiteral("9000"));
    TMainSettings loaded;
    loaded.Load(settings);
    EXPECT_EQ(loaded.Timeout, 9000);
    loaded.Save(settings);
    EXPECT_FALSE(settings.contains(QStringLiteral("General/Time Out")));
    EXPECT_EQ(settings.value(QString::fromLatin1(kTimeOutKey)).toString(), QStringLiteral("9000"));
}

// Port 0, 70000 and non-numeric text give 69, and blanks are trimmed. Notes stays empty, so a bad
// port is replaced without a note, unlike the firmware header texts.
TEST_F(SettingsTest, TftpPortIsReadWrittenAndFallsBackTo69) {
    const std::pair<const char*, int> cases[] = {
        {nullptr, 69}, {"16900", 16900}, {" 6969 ", 6969}, {"0", 69}, {"70000", 69}, {"x", 69},
    };
    for (const auto& [stored, expected] : cases) {
        QSettings settings = Settings();
        settings.clear();
        if (stored)
            settings.setValue(QStringLiteral("Network/TFTP Port"), QString::fromLatin1(stored));
        TMainSettings loaded;
        loaded.Load(settings);
        EXPECT_EQ(loaded.Network.TftpPort, expected) << (stored ? stored : "(missing)");
        EXPECT_TRUE(loaded.Notes.isEmpty());
    }
    TMainSettings saved;
    saved.Network.TftpPort = 16969;
    QSettings settings = Settings();
    saved.Save(settings);
    EXPECT_EQ(settings.value(QStringLiteral("Network/TFTP Port")).toString(),
              QStringLiteral("16969"));
    TMainSettings loaded;
    loaded.Load(settings);
    EXPECT_EQ(loaded.Network.TftpPort, 16969);
}

// other is parsed from the same texts as the third case, so that case checks Load against
// ParseFirmwareHeaderKey. The assertion that it differs from Default keeps the cases apart.
TEST_F(SettingsTest, FirmwareHeaderConstantsAreReadAndWritten) {
    const QString swaps = QStringLiteral("0-1,2-3,4-5,6-7,8-9,10-11,12-13,14-15");
    const TFirmwareHeaderKey other = ParseFirmwareHeaderKey(QStringLiteral("0x33"), swaps);
    ASSERT_NE(other, TFirmwareHeaderKey::Default());
    struct TCase {
        const char* Mask; // nullptr: not stored
        const char* Swaps;
        TFirmwareHeaderKey Expected;
    };
    // Absent and empty texts both give Default with no note. A "$" prefix and a blank after a
    // comma read the same as "0x33" and the plain list.
    const TCase cases[] = {
        {nullptr, nullptr, TFirmwareHeaderKey::Default()},
        {"", "", TFirmwareHeaderKey::Default()},
        {"0x33", "0-1,2-3,4-5,6-7,8-9,10-11,12-13,14-15", other},
        {"$33", " 0-1, 2-3,4-5,6-7,8-9,10-11,12-13,14-15", other},
    };
    for (const TCase& c : cases) {
        QSettings settings = Settings();
        settings.clear();
        if (c.Mask)
            settings.setValue(QStringLiteral("Firmware/Header Mask"), QString::fromLatin1(c.Mask));
        if (c.Swaps)
            settings.setValue(QStringLiteral("Firmware/Header Swaps"),
                              QString::fromLatin1(c.Swaps));
        TMainSettings loaded;
        loaded.Load(settings);
        EXPECT_EQ(loaded.Firmware.HeaderKey, c.Expected) << (c.Mask ? c.Mask : "(missing)");
        EXPECT_TRUE(loaded.Notes.isEmpty()) << loaded.Notes.join('\n').toStdString();
    }

    // Written as the texts an operator would edit, and read back.
    TMainSettings saved;
    saved.Firmware.HeaderKey = other;
    {
        QSettings settings = Settings();
        settings.clear();
        saved.Save(settings);
    }
    QFile file(m_dir.filePath(QStringLiteral("settings.conf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The mask is written as 0x-prefixed hex text in the [Firmware] section, with the blank in its
    // key encoded.
    EXPECT_TRUE(text.contains("[Firmware]\nHeader%20Mask=0x33\n")) << text.toStdString();
    QSettings settings = Settings();
    TMainSettings loaded;
    loaded.Load(settings);
    EXPECT_EQ(loaded.Firmware.HeaderKey, other);
}

// A value that cannot be read gives the built-in constants and a note naming it; the stored
// texts are written back as they were, so the operator can correct them.
TEST_F(SettingsTest, UnreadableHeaderConstantsFallBackWithANoteAndAreKept) {
    // Each pair holds at least one text Load refuses, whether in the mask, the swap list or both.
    const std::pair<const char*, const char*> cases[] = {
        {"0x1FF", ""},
        {"mask", "0-13,1-6,2-9,3-15,4-11,5-8,7-12,10-14"},
        {"0x5A", "0-13,1-6"},
        {"", "0-13,1-6,2-9,3-15,4-11,5-8,7-12,10-16"},
        {"", "0-0,1-6,2-9,3-15,4-11,5-8,7-12,10-14"},
    };
    for (const auto& [mask, swaps] : cases) {
        SCOPED_TRACE(std::string(mask) + " / " + swaps);
        {
            // Written and closed first, so Load reads the texts through a fresh QSettings. The
            // TFTP port beside them shows that a refused header does not stop the rest of Load.
            QSettings settings = Settings();
            settings.clear();
            settings.setValue(QStringLiteral("Firmware/Header Mask"), QString::fromLatin1(mask));
            settings.setValue(QStringLiteral("Firmware/Header Swaps"), QString::fromLatin1(swaps));
            settings.setValue(QStringLiteral("Network/TFTP Port"), QStringLiteral("16900"));
        }
        QSettings settings = Settings();
        TMainSettings loaded;
        loaded.Load(settings);
        EXPECT_EQ(loaded.Firmware.HeaderKey, TFirmwareHeaderKey::Default());
        // Exactly one note per load, and it must name the header setting and say the built-in
        // constants are used.
        ASSERT_EQ(loaded.Notes.size(), 1);
        EXPECT_TRUE(loaded.Notes[0].contains(QStringLiteral("Header ")))
            << loaded.Notes[0].toStdString();
        EXPECT_TRUE(loaded.Notes[0].contains(QStringLiteral("built-in")))
            << loaded.Notes[0].toStdString();
        EXPECT_EQ(loaded.Network.TftpPort, 16900); // the rest is read as usual
        // Save writes back the stored texts, not the Default key now in HeaderKey, so the loaded
        // settings keep those texts beside the parsed key.
        loaded.Save(settings);
        EXPECT_EQ(settings.value(QStringLiteral("Firmware/Header Mask")).toString(),
                  QString::fromLatin1(mask));
        EXPECT_EQ(settings.value(QStringLiteral("Firmware/Header Swaps")).toString(),
                  QString::fromLatin1(swaps));
    }
}
