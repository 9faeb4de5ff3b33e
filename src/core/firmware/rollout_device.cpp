/*
 * Derives views of a rollout device: progress percentage, in-flight and final checks, turn
 * duration, the words the table and report show, and the History line a state change adds.
 * TRolloutCounts tallies devices per state group, putting OfflineRetry with Offline and Canary
 * through Restarting under InFlight.
 */
#include "core/firmware/rollout_device.h"

#include <algorithm>

// Guards against division by zero while Total is unknown. Integer division truncates, so 999 of
// 1000 gives 99, and Bytes above Total is capped at 100.
int TRolloutDevice::Percent() const {
    if (Total <= 0)
        return 0;
    return static_cast<int>(std::min<qint64>(100, Bytes * 100 / Total));
}

bool TRolloutDevice::InFlight() const {
    return State == TRolloutState::Canary || State == TRolloutState::Starting ||
           State == TRolloutState::Sending || State == TRolloutState::Restarting;
}

// Waiting, OfflineRetry and the in-flight states aren't final because those devices still have a
// turn coming or under way. NotStarted is final because the rollout ended before reaching it.
bool TRolloutDevice::Final() const {
    switch (State) {
    case TRolloutState::Verified:
    case TRolloutState::Failed:
    case TRolloutState::Offline:
    case TRolloutState::Skipped:
    case TRolloutState::Cancelled:
    case TRolloutState::NotStarted:
        return true;
    default:
        return false;
    }
}

// Returns -1 when the turn hasn't started or EndedAt isn't at or past StartedAt; 65000 ms gives
// 65.0.
double TRolloutDevice::Seconds() const {
    if (StartedAt < 0 || EndedAt < StartedAt)
        return -1;
    return static_cast<double>(EndedAt - StartedAt) / 1000.0;
}

QString RolloutStateName(TRolloutState state) {
    switch (state) {
    case TRolloutState::Waiting:
        return QStringLiteral("waiting");
    case TRolloutState::Canary:
        return QStringLiteral("canary");
    case TRolloutState::Starting:
        return QStringLiteral("starting");
    case TRolloutState::Sending:
        return QStringLiteral("sending");
    case TRolloutState::Restarting:
        return QStringLiteral("restarting");
    case TRolloutState::Verified:
        return QStringLiteral("verified");
    case TRolloutState::Failed:
        return QStringLiteral("failed");
    case TRolloutState::OfflineRetry:
        return QStringLiteral("retry");
    case TRolloutState::Offline:
        return QStringLiteral("offline");
    case TRolloutState::Skipped:
        return QStringLiteral("skipped");
    case TRolloutState::Cancelled:
        return QStringLiteral("cancelled");
    case TRolloutState::NotStarted:
        return QStringLiteral("not started");
    }
    // Reached only for a value outside the enumerators, and gives an empty string.
    return {};
}

QString RolloutStateText(const TRolloutDevice& device) {
    const auto withText = [&](const QString& word) {
        // The reason is appended only when Text is set, giving "failed" or "failed: TEXT".
        return device.Text.isEmpty() ? word : QStringLiteral("%1: %2").arg(word, device.Text);
    };
    switch (device.State) {
    case TRolloutState::Sending:
        return QStringLiteral("sending %1 %").arg(device.Percent());
    case TRolloutState::OfflineRetry:
        return QStringLiteral("offline: will retry at %1")
            .arg(device.RetryTime.toString(QStringLiteral("HH:mm")));
    case TRolloutState::Failed:
    case TRolloutState::Offline:
    case TRolloutState::Skipped:
    case TRolloutState::Cancelled:
        return withText(RolloutStateName(device.State));
    default:
        return RolloutStateName(device.State);
    }
}

QString RolloutWaveText(const TRolloutDevice& device) {
    // Wave 0 is the canary; -1 (before its turn) and any other value below 1 show as empty.
    if (device.Wave == TRolloutDevice::kCanaryWave)
        return QStringLiteral("canary");
    return device.Wave > 0 ? QString::number(device.Wave) : QString();
}

void EnterState(TRolloutDevice& device, TRolloutState state, const QDateTime& wall) {
    // Repeating the current state adds no line, but the first call always adds one, even for
    // Waiting, so History begins with the starting state.
    if (device.State == state && !device.History.isEmpty())
        return;
    device.State = state;
    device.History << QStringLiteral("%1 %2").arg(wall.toString(QStringLiteral("HH:mm:ss")),
                                                  RolloutStateName(state));
}

// A delta of -1 for the old state and +1 for the new one moves a device between tallies. The
// groups match InFlight() and put OfflineRetry under Offline.
void TRolloutCounts::Add(TRolloutState state, int delta) {
    switch (state) {
    case TRolloutState::Waiting:
        Waiting += delta;
        break;
    case TRolloutState::NotStarted:
        NotStarted += delta;
        break;
    case TRolloutState::Canary:
    case TRolloutState::Starting:
    case TRolloutState::Sending:
    case TRolloutState::Restarting:
        InFlight += delta;
        break;
    case TRolloutState::Verified:
        Verified += delta;
        break;
    case TRolloutState::Failed:
        Failed += delta;
        break;
    case TRolloutState::OfflineRetry:
    case TRolloutState::Offline:
        Offline += delta;
        break;
    case TRolloutState::Skipped:
        Skipped += delta;
        break;
    case TRolloutState::Cancelled:
        Cancelled += delta;
        break;
    }
}

// Counts appear in this fixed order, not the enum's, with zeros left out; with none left only the
// head remains, such as "0 devices".
QString TRolloutCounts::Text() const {
    QStringList parts;
    const auto part = [&](int count, const char* word) {
        if (count > 0)
            parts << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(word));
    };
    part(Verified, "verified");
    part(Failed, "failed");
    part(Offline, "offline");
    part(Skipped, "skipped");
    part(Cancelled, "cancelled");
    part(InFlight, "in progress");
    part(Waiting, "waiting");
    part(NotStarted, "not started");
    const QString head =
        Devices == 1 ? QStringLiteral("1 device") : QStringLiteral("%1 devices").arg(Devices);
    return parts.isEmpty() ? head : head + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

// Counts from scratch: Devices is the vector's size, and each device adds 1 to its state's group.
TRolloutCounts TRolloutCounts::Of(const std::vector<TRolloutDevice>& devices) {
    TRolloutCounts counts;
    counts.Devices = static_cast<int>(devices.size());
    for (const TRolloutDevice& device : devices)
        counts.Add(device.State);
    return counts;
}
