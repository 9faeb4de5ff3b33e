// libFuzzer target: arbitrary bytes read as a host table file (.hst), as the hosts view
// imports it (every line a record, up to the first line that does not fit). Whatever was
// accepted is exported and imported again: no row may be lost, every record must come back
// the same (up to TAB, CR and LF in text fields, which an export may fold into blanks), and a
// second export must give the same bytes as the first.

#include "core/common/error.h"
#include "core/hosts/host_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

QList<TDeviceInfo> Import(const QString& path) {
    QList<TDeviceInfo> devices;
    for (const QString& line : ReadHostFile(path)) {
        TDeviceInfo device;
        try {
            ParseHostLine(line, QLatin1Char('\t'), device);
        } catch (const EError&) {
            break; // the import stops at the first line that does not fit
        }
        devices << device;
    }
    return devices;
}

QByteArray Export(const QString& path, const QList<TDeviceInfo>& devices) {
    QStringList lines;
    for (const TDeviceInfo& device : devices)
        lines << FormatHostLine(device, QLatin1Char('\t'));
    WriteHostFile(path, lines);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

QString Folded(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

bool SameRecord(const TDeviceInfo& a, const TDeviceInfo& b) {
    return Folded(a.Address) == Folded(b.Address) && Folded(a.DeviceName) == Folded(b.DeviceName) &&
           a.ProductType == b.ProductType && Folded(a.MacAddress) == Folded(b.MacAddress) &&
           a.SnmpTimeout == b.SnmpTimeout && a.RefreshInterval == b.RefreshInterval &&
           a.Features == b.Features;
}

void Fail(const char* what) {
    std::fprintf(stderr, "host file round trip: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = Folder() + QStringLiteral("/input.hst");
    const QString exported = Folder() + QStringLiteral("/exported.hst");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const QList<TDeviceInfo> first = Import(input);
    const QByteArray bytes = Export(exported, first);
    const QList<TDeviceInfo> second = Import(exported);
    if (second.size() != first.size())
        Fail("rows lost");
    for (qsizetype i = 0; i < first.size(); ++i)
        if (!SameRecord(first[i], second[i]))
            Fail("record changed");
    if (Export(exported, second) != bytes)
        Fail("second export differs");
    return 0;
}
