#pragma once
// The simulator's command line (and fleet file): which devices to run and how.

#include "core/firmware/firmware_image.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <vector>

struct TFleetGroup {
    uint8_t ProductType = 1;
    int Count = 1;
    bool OldModel = false; // type 1 only: no product-type variable
    int64_t Features = -1; // the group's own feature bits; -1: by product type
    int ModelCode = -1;    // the group's model code; -1: by product type
};

struct TFleetOptions {
    uint32_t Base = 0x7F000101; // 127.0.1.1
    uint16_t Port = 161;
    std::vector<TFleetGroup> Groups;
    QByteArray Community = "public";
    QByteArray WriteCommunity;            // empty: same as Community
    std::map<uint8_t, uint32_t> Features; // per product type; unset types use their defaults
    uint32_t TrapAddress = 0;             // 0: no trap receiver
    uint16_t TrapPort = 162;
    int TrapEverySeconds = 0;
    int ResetSilenceMs = 3000;
    int TftpPort = -1;             // -1: no TFTP servers; 0: one free port on every address
    int TftpBlockSizeLimit = 1468; // the largest blksize granted; 0: no option support
    TFirmwareHeaderKey HeaderKey = TFirmwareHeaderKey::Default();
    bool Help = false;
    bool Version = false;

    int DeviceCount() const;
};

// Parses the arguments (without the program name). Returns an empty text on success, else the
// error to print. A "--fleet-file PATH" argument reads further options from the file.
QString ParseFleetOptions(const QStringList& arguments, TFleetOptions& options);
QString FleetUsage();
// "vantorel-devsim (Vantorel Manager System) VERSION".
QString FleetVersion();
