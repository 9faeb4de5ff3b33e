/*
 * Turns a file's bytes into decoded lines and feeds them to parsers: ReadTextLines reads the whole
 * file, and SplitTextLines cuts it at each LF, dropping one CR before it, and decodes each line as
 * Latin-1 or UTF-8. TakeTextLines numbers lines from 1 and turns a plain EError from its callback
 * into an ETextLineError carrying the file and line.
 */
#include "core/common/text_lines.h"

#include <QFile>

namespace {

QString Decode(const char* data, qsizetype size, TTextEncoding encoding) {
    return encoding == TTextEncoding::Latin1 ? QString::fromLatin1(data, size)
                                             : QString::fromUtf8(data, size);
}

QString Folded(const QString& text, bool tabs) {
    QString out = text;
    for (QChar& c : out) {
        // Each break character becomes one space, so "a\r\nb" folds to "a  b".
        if (c == u'\r' || c == u'\n' || (tabs && c == u'\t'))
            c = u' ';
    }
    return out;
}

} // namespace

// Example: "a\r\nb\n" gives "a" and "b" with no empty last line, "a\n\nb" keeps the empty middle
// line, and empty data gives no line; a CR that is not before an LF stays in the text.
QStringList SplitTextLines(const QByteArray& data, TTextEncoding encoding) {
    QStringList lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        const qsizetype next = end < 0 ? data.size() : end + 1;
        if (end < 0)
            end = data.size();
        else if (end > start && data[end - 1] == '\r')
            --end;
        lines << Decode(data.constData() + start, end - start, encoding);
        start = next;
    }
    return lines;
}

QStringList ReadTextLines(const QString& fileName, TTextEncoding encoding) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EError(
            QStringLiteral("Cannot read the file \"%1\": %2").arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EError(
            QStringLiteral("Cannot read the file \"%1\": %2").arg(fileName, file.errorString()));
    return SplitTextLines(data, encoding);
}

ETextLineError::ETextLineError(const QString& reason, const QString& fileName, int lineNumber)
    : EError(QStringLiteral("%1\nLine %2 of \"%3\".").arg(reason).arg(lineNumber).arg(fileName)),
      m_reason(reason), m_fileName(fileName), m_lineNumber(lineNumber) {}

void TakeTextLines(const QStringList& lines, const QString& fileName,
                   const std::function<void(const QString& line, int lineNumber)>& take) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        try {
            take(lines[i], number);
        } catch (const ETextLineError&) {
            throw;
        } catch (const EError& error) {
            throw ETextLineError(error.Message(), fileName, number);
        }
    }
}

QString FoldFieldText(const QString& text) {
    return Folded(text, true);
}

QString FoldLineBreaks(const QString& text) {
    return Folded(text, false);
}
