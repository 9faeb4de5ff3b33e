#pragma once
// The host table file (.hst): one host per line, seven TAB-separated fields, CR LF line ends,
// in the system's 8-bit character set.

#include "core/hosts/device_info.h"

#include <QString>
#include <QStringList>

inline constexpr const char* kHostFileInvalidText = "File format is invalid!";

// The seven fields of a row joined by `separator`; the fields are not checked.
QString FormatHostLine(const TDeviceInfo& device, QChar separator);
// Fills `device` from one line. Throws EError("File format is invalid!") when the line does
// not have exactly seven fields or a number field is not a whole number. Status is left alone.
void ParseHostLine(const QString& line, QChar separator, TDeviceInfo& device);

// Writes the lines, each ended by CR LF, replacing the file. Throws EError naming the file
// when it cannot be written.
void WriteHostFile(const QString& path, const QStringList& lines);
// Reads the lines of a file (CR LF or LF ends; a final line end adds no line). Throws EError
// naming the file when it cannot be read.
QStringList ReadHostFile(const QString& path);
