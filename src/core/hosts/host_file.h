#pragma once
// The host table file (.hst): one host per line, seven TAB-separated fields, CR LF line ends,
// in the system's 8-bit character set.

#include "core/hosts/device_info.h"

#include <QString>
#include <QStringList>
#include <functional>

inline constexpr const char* kHostFileInvalidText = "File format is invalid!";

// The seven fields of a row joined by `separator`. TAB, CR and LF in the text fields become
// blanks (a device chooses its own name), so every row stays one line of seven fields.
QString FormatHostLine(const TDeviceInfo& device, QChar separator);
// Fills `device` from one line. Throws EError("File format is invalid!") when the line does
// not have exactly seven fields (six separators: a trailing one counts) or a number field is
// not a whole number. Status is left alone.
void ParseHostLine(const QString& line, QChar separator, TDeviceInfo& device);

// Writes the lines, each ended by CR LF, replacing the file. Throws EError naming the file
// when it cannot be written.
void WriteHostFile(const QString& path, const QStringList& lines);
// Reads the lines of a file (CR LF or LF ends; a final line end adds no line). Throws EError
// naming the file when it cannot be read.
QStringList ReadHostFile(const QString& path);
// Reads the file and hands the record of each line to `take`, in file order. Throws EError
// when the file cannot be read (nothing taken), and ETextLineError ("File format is
// invalid!", the line number and the file) at the first line that does not fit, after the
// records of the lines before it were taken.
void ReadHostRecords(const QString& path, const std::function<void(const TDeviceInfo&)>& take);
