#pragma once
// The events as CSV for a spreadsheet: a header, then one line per event with the view's
// columns (time as ISO-8601 in UTC). Fields are quoted as RFC 4180 says; a text that a
// spreadsheet would take for a formula (it begins with =, +, -, @, TAB or CR) gets a leading
// apostrophe, since device names and trap texts come from the network.

#include "core/events/event_record.h"

#include <QByteArray>
#include <vector>

QByteArray EventsCsv(const std::vector<TEventRecord>& records);
// Writes the file whole or not at all (QSaveFile); throws EError with the reason.
void WriteEventsCsv(const QString& path, const std::vector<TEventRecord>& records);
