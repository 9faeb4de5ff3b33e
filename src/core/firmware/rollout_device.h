#pragma once
// One device of a fleet rollout as the table, the CLI and the report show it: its state, the
// wave it went in, its versions and times.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

enum class TRolloutState : uint8_t {
    Waiting,      // not begun
    Canary,       // a canary: its model check and "Upgrade File" set are under way
    Starting,     // the same for a device of a wave
    Sending,      // the TFTP transfer (Percent())
    Restarting,   // waiting for the device to answer after its restart
    Verified,     // it answered after the restart and did not keep its old version
    Failed,       // Text says why; counts for the stop rule
    OfflineRetry, // did not answer before anything was sent; tried again at RetryTime
    Offline,      // did not answer in any of its tries
    Skipped,      // never sent anything: another model (or type), Text says which
    Cancelled,    // cancelled while under way (its transfer got a TFTP ERROR)
    NotStarted,   // the rollout stopped or was cancelled before its turn
};

struct TRolloutDevice {
    static constexpr int kCanaryWave = 0;

    QString Host;
    QString Name;
    uint8_t ProductType = 0; // 0: not known yet (read from the device)
    TRolloutState State = TRolloutState::Waiting;
    QString Text;  // Failed, Offline, Skipped, Cancelled: why
    int Wave = -1; // kCanaryWave, then 1, 2, ...; -1 before its turn
    int Tries = 0; // turns taken (those that found it offline included)
    QString VersionBefore;
    QString VersionAfter;
    qint64 Bytes = 0; // sent so far in its transfer
    qint64 Total = 0; // of the image
    // Clock times (TRolloutClock::Now) of its last turn, -1 when none.
    qint64 StartedAt = -1;
    qint64 EndedAt = -1;
    qint64 RetryAt = -1; // OfflineRetry: when it is tried again
    // The same as wall-clock times, for the texts and the report.
    QDateTime Started;
    QDateTime Ended;
    QDateTime RetryTime;
    // Its states so far, "HH:MM:SS state" each (the report keeps them).
    QStringList History;

    // What the check before the rollout found.
    bool Checked = false;
    std::optional<uint8_t> ModelCode;
    QString Mac;             // its own ("Mac Address"), lower case hexadecimal without separators
    QString PeerMac;         // Bridges: "Peer Mac", the same form
    qint64 RoundTripUs = -1; // the shortest answer time seen
    int Partner = -1;        // Bridges: the index of the other end when it is in the rollout
    bool FarEnd = false;     // of a pair: the end that goes first

    int Percent() const;
    bool InFlight() const;
    // Verified, Failed, Offline, Skipped, Cancelled or NotStarted.
    bool Final() const;
    // Seconds of its last turn, -1 when it has not ended.
    double Seconds() const;
};

// The state's word: "waiting", "canary", "starting", "sending", "restarting", "verified",
// "failed", "offline", "offline", "skipped", "cancelled", "not started" (the JSON "state" and
// the report's; an offline device waiting for a retry is "retry").
QString RolloutStateName(TRolloutState state);
// What the table shows: "sending 45 %", "failed: TEXT", "offline: will retry at 10:35",
// "skipped: wrong model", ...
QString RolloutStateText(const TRolloutDevice& device);
// The wave as shown: "canary", "3", or empty before its turn.
QString RolloutWaveText(const TRolloutDevice& device);

// Moves the device to `state` and notes the change in its History ("HH:MM:SS state" at
// `wall`); nothing when it is in that state already.
void EnterState(TRolloutDevice& device, TRolloutState state, const QDateTime& wall);

// The counts under the table.
struct TRolloutCounts {
    int Devices = 0;
    int Waiting = 0;
    int NotStarted = 0;
    int InFlight = 0;
    int Verified = 0;
    int Failed = 0;
    int Offline = 0; // both: waiting for a retry, and given up
    int Skipped = 0;
    int Cancelled = 0;

    void Add(TRolloutState state, int delta = 1);
    // "12 devices: 3 verified, 1 failed, 1 offline, 2 in progress, 5 waiting" (zero counts
    // left out).
    static TRolloutCounts Of(const std::vector<TRolloutDevice>& devices);
    QString Text() const;
};
