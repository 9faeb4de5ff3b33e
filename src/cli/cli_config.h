#pragma once
// What the config subcommands share (cmd_config.cpp, config_backup.cpp): the page loader that
// leaves out pages a device lacks, the fleet backup and the diff of two backup folders.

#include "cli/cli_commands.h"

#include "core/config/cfg_dialog_model.h"

#include <QDateTime>
#include <functional>

// Loads pages as the dialog does: a page whose variables the device lacks is dropped and
// `leftOut` is told (its index and the device's message); any other failure passes on.
TCfgPageLoader
LeaveOutLoader(TCfgDialogModel& pages,
               const std::function<void(int index, const QString& message)>& leftOut);

// config backup (--hosts FILE | --target ADDR) DIR [--jobs N]: every device into DIR, one file
// each, N devices at a time; one summary line per device. Exit 1 when any device has no file
// (silent, or an error: also a device that answered and then stopped answering).
int ConfigBackup(TCliContext& context);
// config apply FILE (--hosts FILE.hst | HOST...) [--pages LIST] [--dry-run] [--jobs N] [--reset]
// [--json]: the file onto every device, the changed pages only; a preview with --dry-run.
// Exit 0 when every device was written or already matched (dry run: could take the file).
int ConfigApply(TCliContext& context);
// config diff DIR_A DIR_B: the devices whose newest backups in the two folders differ, with
// the keys that differ (never their values: they can be secrets). Exit 1 when any differ.
int ConfigFolderDiff(TCliContext& context, const QString& folderA, const QString& folderB);
