#pragma once
// The configuration file container: an INI text file as the station's profile files have
// always been written, read and written by our own code (Qt's QSettings escapes names and
// matches letter case, so it cannot read these files).
//
// - "[Section]" lines open sections; "key=value" lines hold values. Section and key names
//   match without regard to letter case; values are kept exactly as written after the "=".
// - Integers are written in decimal; the reader takes "0x"/"0X" as hexadecimal and gives the
//   caller's default for a missing key or a text that is not a number. Booleans are "1"/"0";
//   any integer other than 0 reads as true.
// - A value read is at most 2047 characters.
// - Writing replaces the value of the key written (or appends the key to its section, or the
//   section to the file) and keeps every other line of the file as it was.
// - Latin-1 text; lines end in CR LF when written, LF or CR LF when read.
//
// The whole file is held in memory; Save() replaces the file at once (a temporary file that is
// renamed), so a failed export leaves the old file whole. Files are created readable by their
// owner only: they can hold keys.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TProfileFile {
public:
    static constexpr int kMaxValueLength = 2047;
    // Larger files are refused: a configuration file holds at most about a thousand lines.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    TProfileFile() = default;

    // Reads `fileName`; a file that does not exist reads as an empty profile. Throws EError
    // when an existing file cannot be read (or is larger than kMaxFileSize).
    void Load(const QString& fileName);
    // Writes the profile to `fileName` through a temporary file in the same folder that
    // replaces it at the end (mode 0600). Throws EError "Unable to write to <file>".
    void Save(const QString& fileName) const;

    void SetData(const QByteArray& data);
    QByteArray Data() const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Section names in file order (the first of duplicates), and a section's keys.
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    // For values that go to a device: as ReadInteger, but a value that is no number throws
    // EConvertError naming "[section] key" (a missing or blank value still gives the default).
    int ReadNumber(const QString& section, const QString& key, int defaultValue) const;

    // CR and LF in `value` become blanks: a value never starts another line.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    // Removes the section's header and every line up to the next section.
    void EraseSection(const QString& section);

private:
    // Line numbers [Header, End) of the first section of that name; Header -1 when absent.
    struct TSectionRange {
        int Header = -1;
        int End = -1;
    };
    TSectionRange FindSection(const QString& section) const;
    int FindKey(const TSectionRange& range, const QString& key) const;

    QStringList m_lines; // Latin-1 text of each line, without line ends
};

// The integer text rules of the reader: optional blanks, "0x"/"0X" hexadecimal (up to 32
// bits) or signed decimal within 32 bits. False for anything else.
bool ParseProfileInteger(const QString& text, int& value);
