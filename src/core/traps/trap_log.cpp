#include "core/traps/trap_log.h"

#include "core/common/error.h"
#include "core/common/text_lines.h"

#include <QSaveFile>
#include <algorithm>

TTrapLog::TTrapLog(const QString& fileName, QObject* parent)
    : QObject(parent), m_fileName(fileName) {}

TTrapLog::~TTrapLog() = default;

QStringList TTrapLog::ReadLines(const QString& fileName) {
    return ReadTextLines(fileName, TTextEncoding::Utf8);
}

void TTrapLog::WriteLines(const QString& fileName, const QStringList& lines) {
    QSaveFile file(fileName);
    // In a folder where no temporary file can be made, write the file in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw EError(QStringLiteral("Cannot create \"%1\": %2").arg(fileName, file.errorString()));
    for (const QString& line : lines) {
        const QByteArray data = line.toUtf8() + '\n';
        // Not committed: the temporary file goes, the old file stays as it was.
        if (file.write(data) != data.size())
            throw EError(
                QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
    }
    // commit() flushes what is still buffered without looking at the result (Qt 6.4): a full
    // disk would put a short file in place of the old one. The explicit flush is checked.
    if (!file.flush() || !file.commit())
        throw EError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
}

void TTrapLog::Load() {
    m_appendFile.reset();
    QStringList lines;
    m_loadFailed = false;
    if (QFile::exists(m_fileName)) {
        try {
            lines = ReadLines(m_fileName);
        } catch (const EError&) {
            m_loadFailed = true;
            throw;
        }
    }
    m_lines = std::move(lines);
    emit linesReset();
}

void TTrapLog::Save() {
    // Replacing a log that could not be read would lose every trap it held; this run's
    // traps were appended to it as they came.
    if (m_loadFailed)
        throw EError(QStringLiteral("\"%1\" was not replaced: it could not be read at start.")
                         .arg(m_fileName));
    m_appendFile.reset(); // the replaced file is a new one; appends reopen it
    WriteLines(m_fileName, m_lines);
}

bool TTrapLog::Append(const QString& text) {
    const QString line = FoldLineBreaks(text);
    m_lines << line;
    emit lineAppended(static_cast<int>(m_lines.size()) - 1);
    if (!AppendToFile(line))
        return false;
    m_lastError.clear();
    return true;
}

bool TTrapLog::AppendToFile(const QString& line) {
    QByteArray data;
    if (!m_appendFile) {
        // Unbuffered: every write reaches the system at once, and its result is the one
        // checked below.
        auto file = std::make_unique<QFile>(m_fileName);
        if (!file->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
            m_lastError =
                QStringLiteral("Cannot open \"%1\": %2").arg(m_fileName, file->errorString());
            return false;
        }
        // A last line without its line end (an edited file) must not swallow the new one. A
        // CR that ends the file stays part of its line: a bare LF would make it a CR LF.
        if (file->size() > 0 && file->seek(file->size() - 1)) {
            char last = '\n';
            file->getChar(&last);
            if (last == '\r')
                data = "\r\n";
            else if (last != '\n')
                data = "\n";
        }
        m_appendFile = std::move(file);
    }
    data += line.toUtf8();
    data += '\n';
    const qint64 before = m_appendFile->size();
    const qint64 written = m_appendFile->write(data);
    if (written == data.size())
        return true;
    // A full disk may have taken part of the line: cut it off again, so the file keeps whole
    // lines only (the line stays in memory and is written with the log at the end).
    m_lastError = QStringLiteral("Cannot write \"%1\": %2")
                      .arg(m_fileName, m_appendFile->error() != QFileDevice::NoError
                                           ? m_appendFile->errorString()
                                           : QStringLiteral("only %1 of %2 bytes were written")
                                                 .arg(std::max<qint64>(written, 0))
                                                 .arg(data.size()));
    if (written > 0 || m_appendFile->size() != before)
        m_appendFile->resize(before);
    m_appendFile.reset();
    return false;
}
