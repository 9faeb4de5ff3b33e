#pragma once
// One line of the trap log: the local time of reception, the sending agent and the trap's
// description, separated by TABs. No line end is part of it.

#include <QDateTime>
#include <QLocale>
#include <QString>

// Short date, a blank, long time; only the date at exactly midnight.
QString TrapTimeText(const QDateTime& when, const QLocale& locale = QLocale::system());
// The locale's long time format without a time-zone field.
QString LongTimeFormat(const QLocale& locale);
// Time, agent, description separated by TABs; TAB, CR and LF in the description become
// blanks so that one trap stays one line.
QString TrapLine(const QDateTime& when, const QString& agent, const QString& text,
                 const QLocale& locale = QLocale::system());
