#pragma once
// The cadence of a background poll, shared by the poll thread (TMibThread) and the poll
// engine (TPollEngine): the first cycle starts at once; while the poll is not settled an
// answered cycle is followed by the next after one pause of 100 ms; a failed cycle, and every
// cycle once settled, after Interval div 100 + 1 pauses. The pause starts when the cycle's
// callbacks have returned.

inline constexpr int kPollPauseMs = 100;

inline int PollPauseMs(int interval, bool settled, bool failed) {
    if (!settled && !failed)
        return kPollPauseMs;
    const int pauses = (interval > 0 ? interval / kPollPauseMs : 0) + 1;
    return pauses * kPollPauseMs;
}
