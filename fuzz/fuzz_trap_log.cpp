// libFuzzer target: arbitrary bytes as the trap log file "traplog.txt", loaded at start; one
// trap line (arbitrary text) appended as it arrives; the log saved at the end. Every step is
// read back: the append adds exactly one line after those of the file, whatever the file
// ended with, and a saved log loads as the same lines (but for a CR at the end of a line).

#include "core/common/error.h"
#include "core/traps/trap_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Files are saved with a sync to disk; on tmpfs, when there is one, that costs nothing.
const QString& Folder() {
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm")
                                    : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/vantorel-fuzz-XXXXXX"));
    static const QString path = dir.path();
    return path;
}

void Fail(const char* what) {
    std::fprintf(stderr, "trap log: %s\n", what);
    std::abort();
}

// A line read from a file may end in CR (its file had CR CR LF); written back with its LF,
// that CR and the LF read as one line end. Nothing else may change.
QStringList WithoutFinalCr(QStringList lines) {
    for (QString& line : lines)
        while (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

QStringList Loaded(const QString& path) {
    TTrapLog log(path);
    log.Load();
    if (TTrapLog::ReadLines(path) != log.Lines())
        Fail("Load and ReadLines differ");
    return log.Lines();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The trap's line: text as a trap description may carry it (any characters).
    const std::string trap = input.ConsumeRandomLengthString(256);
    const std::string file = input.ConsumeRemainingBytesAsString();

    const QString path = Folder() + QStringLiteral("/traplog.txt");
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        out.write(file.data(), static_cast<qint64>(file.size()));
    }
    TTrapLog log(path);
    log.Load();
    const QStringList before = log.Lines();

    const QString line = QString::fromUtf8(trap.data(), static_cast<qsizetype>(trap.size()));
    if (!log.Append(line))
        Fail("append failed");
    if (log.Lines().size() != before.size() + 1)
        Fail("append did not add one line in memory");
    const QString added = log.Lines().last();
    QString expected = line;
    expected.replace(u'\r', u' ').replace(u'\n', u' ');
    if (added != expected)
        Fail("appended line is not the trap's text with its line breaks as blanks");
    if (Loaded(path) != before + QStringList{added})
        Fail("appended line not read back after the file's lines");

    log.Save();
    if (WithoutFinalCr(Loaded(path)) != WithoutFinalCr(log.Lines()))
        Fail("saved log reads back different");
    return 0;
}
