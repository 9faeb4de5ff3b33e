#pragma once
// Line-oriented text files (host table, trap log and trap lists, configuration file): the one
// reader of their lines, the error that names a bad line, and the folding that keeps a
// field's text inside its field and its line.

#include "core/common/error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

enum class TTextEncoding {
    Latin1, // the system's 8-bit character set: host table, configuration file, the wire
    Utf8,   // the trap log as this station has always written it
};

// The lines of a text: LF or CR LF ends a line, a final line end adds no line, and an empty
// text has no lines. A CR that is not followed by LF stays in its line.
QStringList SplitTextLines(const QByteArray& data, TTextEncoding encoding);
// The lines of a file. Throws EError naming the file when it cannot be read.
QStringList ReadTextLines(const QString& fileName, TTextEncoding encoding);

// A line of a text file that does not fit: Reason() is the reader's own text (for example
// "File format is invalid!"), Message() adds the line number and the file.
class ETextLineError : public EError {
public:
    ETextLineError(const QString& reason, const QString& fileName, int lineNumber);
    const QString& Reason() const { return m_reason; }
    const QString& FileName() const { return m_fileName; }
    int LineNumber() const { return m_lineNumber; } // 1 for the first line

private:
    QString m_reason;
    QString m_fileName;
    int m_lineNumber;
};

// Calls `take` with each line and its number (1 for the first), in order. An EError thrown by
// `take` stops the walk and comes out as an ETextLineError naming that line of `fileName`.
void TakeTextLines(const QStringList& lines, const QString& fileName,
                   const std::function<void(const QString& line, int lineNumber)>& take);

// TAB, CR and LF become blanks: a text written as a TAB-separated field of one line stays in
// its field and its line (the trap description, the text fields of a host line).
QString FoldFieldText(const QString& text);
// CR and LF become blanks: a text written as one line stays one line.
QString FoldLineBreaks(const QString& text);
