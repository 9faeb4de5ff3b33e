#include "core/traps/trap_line.h"

#include "core/common/text_lines.h"

#include <QRegularExpression>

QString TrapTimeText(const QDateTime& when, const QLocale& locale) {
    // A burst of traps shares its moment: the text of the last one is kept.
    struct TLast {
        QDateTime When;
        QLocale Locale;
        QString Text;
    };
    static thread_local TLast last;
    if (!last.Text.isEmpty() && last.When == when && last.Locale == locale)
        return last.Text;
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    last.When = when;
    last.Locale = locale;
    last.Text =
        when.time() == QTime(0, 0)
            ? date
            : date + QLatin1Char(' ') + locale.toString(when.time(), LongTimeFormat(locale));
    return last.Text;
}

QString LongTimeFormat(const QLocale& locale) {
    // The locale's long time format without its time-zone field: a trap line shows the
    // local wall-clock time, as the operator's clock does.
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(
        QStringLiteral("\\s*(?<![A-Za-z'])t{1,4}(?![A-Za-z'])\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

QString TrapLine(const QDateTime& when, const QString& agent, const QString& text,
                 const QLocale& locale) {
    return TrapTimeText(when, locale) + QLatin1Char('\t') + agent + QLatin1Char('\t') +
           FoldFieldText(text);
}
