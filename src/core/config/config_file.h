#pragma once
// Configuration files of the dialogs: where they live by default, their names, the header.

#include "core/hosts/device_info.h"

#include <QString>

class TProfileFile;

inline constexpr const char* kInvalidConfigFileText = "Invalid Config File !";

// The per-user folder of configuration files (application data + "configurations"); made
// when `create` is set and it does not exist yet.
QString ConfigFolder(bool create = true);
// A relative name (as typed in the export or import box) is taken from ConfigFolder().
QString ConfigFilePath(const QString& name);

// The characters that cannot stand in a file name (/ \ : * ? " < > | and control
// characters) become "_".
QString FileNameText(const QString& text);
// Export: DeviceName + ".cfg", or the product type name when the name is empty.
QString DefaultExportFileName(const TDeviceInfo& host);
// Import: product type name + "_" + DeviceName + ".cfg" (offered only when it exists).
QString DefaultImportFileName(const TDeviceInfo& host);

// "Header"/"Device" := the host's product type name.
void WriteConfigHeader(TProfileFile& file, const TDeviceInfo& host);
// Throws EError("Invalid Config File !") unless "Header"/"Device" names the host's product
// type (letter case aside). A missing file or header reads as "Unknown".
void CheckConfigHeader(const TProfileFile& file, const TDeviceInfo& host);
