#pragma once
// What the operator sets for a fleet rollout (the window's settings, the CLI's options).

#include "core/firmware/firmware_image.h"

#include <QtGlobal>
#include <optional>

struct TRolloutSettings {
    int Canaries = 1;               // devices upgraded and verified before any other
    int WaveSize = 8;               // devices at a time after the canaries
    int WavePauseMs = 0;            // between the end of a wave and the start of the next
    int VerifyTimeoutMs = 60000;    // after its transfer, for a device to answer again
    int VerifyIntervalMs = 500;     // between tries while waiting for it
    int Retries = 2;                // further tries of a device that did not answer
    int RetryIntervalMs = 300000;   // between those tries
    int CanaryMaxFailures = 1;      // the rollout stops when more canaries than this fail
    std::optional<int> MaxFailures; // ... or more devices after the canaries; none: 10 %

    // The steps of each device (TDeviceUpgrade).
    quint16 TftpPort = 69;
    int SnmpTimeoutMs = 1000;
    int ReceiveTimeoutMs = 15000;    // the TFTP client's
    int RetransmitIntervalMs = 1000; // the TFTP client's
    int RequestedBlockSize = 512;    // the TFTP client's
    TFirmwareHeaderKey HeaderKey = TFirmwareHeaderKey::Default();

    // How many of `devices` after the canaries may fail before the rollout stops.
    int WaveFailureAllowance(int devices) const {
        return MaxFailures ? *MaxFailures : devices / 10;
    }
};
