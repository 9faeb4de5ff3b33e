#pragma once
// The trap log: the trap lines received during this and earlier runs, in arrival order,
// kept in the file "traplog.txt" (plain text, one line per trap). The file is loaded at
// start and replaced at the end as before; in addition every new line is appended to the
// file and flushed as it arrives, so a crash loses no trap.

#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class TTrapLog : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDefaultFileName = "traplog.txt";

    explicit TTrapLog(const QString& fileName = QString::fromLatin1(kDefaultFileName),
                      QObject* parent = nullptr);
    ~TTrapLog() override;

    const QString& FileName() const { return m_fileName; }
    const QStringList& Lines() const { return m_lines; }
    int Count() const { return static_cast<int>(m_lines.size()); }

    // Replaces the lines by those of the file; a missing file leaves the log empty.
    // Throws EError when the file exists but cannot be read.
    void Load();
    // Writes every line to the file, replacing it (atomically: a failed write keeps the old
    // file). Throws EError when it cannot be written.
    void Save();
    // Adds a line at the end and appends it to the file at once. The line is kept in memory
    // even when the file cannot be written; then false is returned, LastError() says why and
    // the file keeps whole lines only (a line the disk took only part of is cut off again).
    bool Append(const QString& line); // CR and LF in it become blanks: one trap, one line
    const QString& LastError() const { return m_lastError; }

    // Plain text lines of any file (ReadTextLines: LF or CR LF line ends, no empty line for
    // the last end; UTF-8). Throws EError when the file cannot be read.
    static QStringList ReadLines(const QString& fileName);
    // Throws EError when the file cannot be written.
    static void WriteLines(const QString& fileName, const QStringList& lines);

signals:
    // The log got one more line, at index Count() - 1.
    void lineAppended(int index);
    // The whole log was replaced (Load).
    void linesReset();

private:
    // Appends one line (and the line end a file edited by hand may lack) to the file; on a
    // failed write the file is cut back to its old end and LastError() says why.
    bool AppendToFile(const QString& line);

    QString m_fileName;
    QStringList m_lines;
    std::unique_ptr<QFile> m_appendFile;
    QString m_lastError;
    bool m_loadFailed = false; // the file could not be read: Save must not replace it
};
