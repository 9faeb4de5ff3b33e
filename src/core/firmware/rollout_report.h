#pragma once
// The report of a fleet rollout: a CSV file (RFC 4180, UTF-8, CR LF), a header line and one
// line per device in the order the devices were given:
//
//   address,name,product type,wave,state,text,tries,version before,version after,
//   started,ended,seconds,bytes,history
//
// `state` is RolloutStateName, `text` why (failed, offline, skipped, cancelled), `started` and
// `ended` the wall-clock times of the device's last turn (ISO 8601 with the UTC offset),
// `history` its states with their times ("10:15:02 canary; 10:15:03 sending; ..."). Texts a
// device chose (name, versions) that a spreadsheet would take for a formula get a leading
// apostrophe.

#include "core/firmware/rollout_device.h"

#include <QDateTime>
#include <QString>
#include <vector>

// "<folder of the image>/<image name without suffix>-rollout-YYYYMMDD-HHMMSS.csv".
QString RolloutReportPath(const QString& imagePath, const QDateTime& started);

QByteArray RolloutReportText(const std::vector<TRolloutDevice>& devices);

// Writes the report whole or not at all (an older file of that name stays as it was).
// Throws EError naming the file when it cannot be written.
void WriteRolloutReport(const QString& path, const std::vector<TRolloutDevice>& devices);
