/*
 * Holds a profile as a list of text lines and answers every lookup by scanning those lines again.
 * FindSection gives the line range of the first section with a matching name, and FindKey gives
 * the first matching key line inside that range. The read, write and erase methods are built on
 * these two. Load and SetData turn bytes into lines; Data and Save turn them back, so lines that
 * are not touched are written out unchanged.
 */
#include "core/config/profile_file.h"

#include "core/common/text_lines.h"

#include "core/common/error.h"

#include <QFile>
#include <QSaveFile>

#include <limits>

namespace {

// "[Name]" (blanks around allowed); the name, or a null text when the line is no section line.
QString SectionName(const QString& line) {
    // Examples: " [ Wireless ] x" gives "Wireless", and "[Wireless" without a closing bracket
    // gives "Wireless" as well.
    const QString text = line.trimmed();
    if (!text.startsWith(u'['))
        return {};
    const qsizetype close = text.indexOf(u']');
    return (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
}

// "key=value": the key (blanks around it removed) and where the value starts; false for
// blank lines, comments and lines without "=".
bool SplitKeyLine(const QString& line, QString& key, qsizetype& valueStart) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return false;
    key = line.left(equals).trimmed();
    // A key starting with ';' is a comment that contains '=', and one starting with '[' is a
    // section line that contains '='. Neither counts as a value.
    if (key.isEmpty() || key.startsWith(u';') || key.startsWith(u'['))
        return false;
    valueStart = equals + 1;
    return true;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool ParseProfileInteger(const QString& text, int& value) {
    const QString t = text.trimmed();
    // At most 8 hex digits, which is 32 bits, so the number always fits in a uint.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        bool ok = false;
        const uint bits = digits.toUInt(&ok, 16);
        if (!ok)
            return false;
        // The bits are kept as they are: "0xFFFFFFFF" reads as -1.
        value = static_cast<int>(bits);
        return true;
    }
    if (t.isEmpty())
        return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // QChar::isDigit also accepts digits from other scripts, so only ASCII digits are allowed,
        // with an optional sign in front.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+')))
            return false;
    }
    bool ok = false;
    const qlonglong number = t.toLongLong(&ok, 10);
    // The text is read as 64 bits first so that out-of-range values are caught: "2147483648" is
    // refused rather than wrapping.
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(number);
    return true;
}

void TProfileFile::Load(const QString& fileName) {
    m_lines.clear();
    QFile file(fileName);
    // m_lines was cleared first, so a missing file, and equally any throw below, leaves the
    // profile empty.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw EError(QStringLiteral("Unable to read %1").arg(fileName));
    if (file.size() > kMaxFileSize)
        throw EError(QStringLiteral("%1 is too large for a configuration file").arg(fileName));
    // Reading one byte past the limit catches a file that grew after the size check.
    const QByteArray data = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || data.size() > kMaxFileSize)
        throw EError(QStringLiteral("Unable to read %1").arg(fileName));
    SetData(data);
}

void TProfileFile::Save(const QString& fileName) const {
    QSaveFile file(fileName);
    // The old file stays whole until the new one is complete: no writing in place.
    file.setDirectWriteFallback(false);
    const QString failure = QStringLiteral("Unable to write to %1").arg(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EError(failure);
    // Applies to the temporary file, which then replaces the old one with this mode.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray data = Data();
    // flush() is checked on its own: after a buffered write that fails on a full disk,
    // QSaveFile::commit() (Qt 6.4) still answers true and puts the truncated file in place.
    if (file.write(data) != data.size() || !file.flush() || !file.commit()) {
        file.cancelWriting();
        throw EError(failure);
    }
}

void TProfileFile::SetData(const QByteArray& data) {
    m_lines = SplitTextLines(data, TTextEncoding::Latin1);
}

QByteArray TProfileFile::Data() const {
    QByteArray data;
    for (const QString& line : m_lines) {
        // Every line, the last one included, ends in CR LF. Characters outside Latin-1 become '?'
        // in toLatin1.
        data += line.toLatin1();
        data += "\r\n";
    }
    return data;
}

TProfileFile::TSectionRange TProfileFile::FindSection(const QString& section) const {
    TSectionRange range;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString name = SectionName(m_lines[i]);
        if (name.isNull())
            continue;
        // The first header after the match ends its range. Example: with the lines "[A]", "x=1",
        // "[B]", FindSection("a") gives Header 0 and End 2.
        if (range.Header >= 0) {
            range.End = i;
            return range;
        }
        if (SameName(name, section))
            range.Header = i;
    }
    if (range.Header >= 0)
        range.End = static_cast<int>(m_lines.size());
    return range;
}

int TProfileFile::FindKey(const TSectionRange& range, const QString& key) const {
    if (range.Header < 0)
        return -1;
    // Only the first matching line counts; a repeated key further down the section is never read
    // or written.
    for (int i = range.Header + 1; i < range.End; ++i) {
        QString name;
        qsizetype valueStart = 0;
        if (SplitKeyLine(m_lines[i], name, valueStart) && SameName(name, key))
            return i;
    }
    return -1;
}

bool TProfileFile::SectionExists(const QString& section) const {
    return FindSection(section).Header >= 0;
}

bool TProfileFile::ValueExists(const QString& section, const QString& key) const {
    return FindKey(FindSection(section), key) >= 0;
}

QStringList TProfileFile::Sections() const {
    QStringList sections;
    for (const QString& line : m_lines) {
        const QString name = SectionName(line);
        if (name.isNull())
            continue;
        // Duplicates differing only in letter case are dropped, and the first spelling is kept.
        bool known = false;
        for (const QString& s : sections)
            known = known || SameName(s, name);
        if (!known)
            sections.append(name);
    }
    return sections;
}

QStringList TProfileFile::Keys(const QString& section) const {
    QStringList keys;
    const TSectionRange range = FindSection(section);
    if (range.Header < 0)
        return keys;
    for (int i = range.Header + 1; i < range.End; ++i) {
        QString name;
        qsizetype valueStart = 0;
        if (!SplitKeyLine(m_lines[i], name, valueStart))
            continue;
        bool known = false;
        for (const QString& k : keys)
            known = known || SameName(k, name);
        if (!known)
            keys.append(name);
    }
    return keys;
}

QString TProfileFile::ReadString(const QString& section, const QString& key,
                                 const QString& defaultValue) const {
    const int line = FindKey(FindSection(section), key);
    if (line < 0)
        return defaultValue;
    QString name;
    qsizetype valueStart = 0;
    SplitKeyLine(m_lines[line], name, valueStart);
    // The value is not trimmed. Blanks after "=" are part of it, and it is cut to kMaxValueLength
    // characters.
    return m_lines[line].mid(valueStart, kMaxValueLength);
}

int TProfileFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    int value = 0;
    // A key that is present but does not hold a number gives the default, just as a missing key
    // does.
    if (!ValueExists(section, key) || !ParseProfileInteger(ReadString(section, key, {}), value))
        return defaultValue;
    return value;
}

int TProfileFile::ReadNumber(const QString& section, const QString& key, int defaultValue) const {
    if (!ValueExists(section, key))
        return defaultValue;
    const QString text = ReadString(section, key, {});
    // A blank value gives the default here rather than an error.
    if (text.trimmed().isEmpty())
        return defaultValue;
    int value = 0;
    if (!ParseProfileInteger(text, value))
        throw EConvertError(
            QStringLiteral("[%1] %2: \"%3\" is not a number").arg(section, key, text.left(40)));
    return value;
}

bool TProfileFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TProfileFile::WriteString(const QString& section, const QString& key, const QString& value) {
    QString folded = value;
    // A value such as "a\r\nb" is stored as "a  b".
    folded.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString line = key + u'=' + folded;
    const TSectionRange range = FindSection(section);
    if (range.Header < 0) {
        m_lines.append(u'[' + section + u']');
        m_lines.append(line);
        return;
    }
    const int existing = FindKey(range, key);
    if (existing >= 0) {
        // The key keeps the spelling it has in the file.
        QString name;
        qsizetype valueStart = 0;
        SplitKeyLine(m_lines[existing], name, valueStart);
        // Everything up to and including "=" stays as it is, so "Key = old" becomes "Key = new".
        m_lines[existing] = m_lines[existing].left(valueStart) + folded;
        return;
    }
    // After the section's last non-blank line, so blank lines between sections stay there.
    int at = range.End;
    // Example: with "[A]", "x=1", "", "[B]" the range ends at 3; the blank line at 2 is skipped
    // and "y" is inserted at 2, ahead of the blank line.
    while (at > range.Header + 1 && m_lines[at - 1].trimmed().isEmpty())
        --at;
    m_lines.insert(at, line);
}

void TProfileFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TProfileFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TProfileFile::EraseSection(const QString& section) {
    // Every section of that name goes, as the profile services do it.
    for (TSectionRange range = FindSection(section); range.Header >= 0;
         range = FindSection(section))
        m_lines.remove(range.Header, range.End - range.Header);
}
