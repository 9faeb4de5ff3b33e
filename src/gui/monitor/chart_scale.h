#pragma once
// The value axis of a rate chart: a multiple of the unit that keeps the labels short ("52.0"
// kbytes/s rather than 52000), and a round upper end with room above the largest rate shown,
// so that no line runs along the chart's frame.

#include "core/monitor/counter_history.h"

#include <QString>

struct TAxisScale {
    double Factor = 1; // shown value = rate / Factor: 1, 1e3, 1e6 or 1e9
    double Max = 1;    // upper end of the axis in shown units, a multiple of Step
    double Step = 0.2; // between two labelled ticks, in shown units: 1, 2 or 5 times 10^n
    QString Title;     // "bytes/s", "kbytes/s", "packets/s", "Mpackets/s", ...
};

// Room above the largest value: the axis reaches at least this much higher.
inline constexpr double kAxisHeadroom = 0.1;

// The scale for rates up to `maxRate` (per second) of counters of `unit`: the axis ends at the
// first multiple of Step at or above maxRate plus the headroom, with at most 8 steps. A level
// (gauge) always gets "%" from 0 to 110, labelled every 20 up to 100.
TAxisScale RateAxisScale(double maxRate, TCounterUnit unit);

// The smallest 1, 2 or 5 times a power of ten that is at least `value` (1 for 0 and below).
double NiceCeiling(double value);
