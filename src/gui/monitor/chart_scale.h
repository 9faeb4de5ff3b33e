#pragma once
// The value axis of a rate chart: a round upper end above the largest rate shown, and a
// multiple of the unit that keeps the labels short ("52.0" kbytes/s rather than 52000).

#include "core/monitor/counter_history.h"

#include <QString>

struct TAxisScale {
    double Factor = 1; // shown value = rate / Factor: 1, 1e3, 1e6 or 1e9
    double Max = 1;    // upper end of the axis in shown units: 1, 2 or 5 times a power of ten
    QString Title;     // "bytes/s", "kbytes/s", "packets/s", "Mpackets/s", ...
};

// The scale for rates up to `maxRate` (per second) of counters of `unit`. A level (gauge)
// always gets 0..100 "%" (levels are shown as percentages).
TAxisScale RateAxisScale(double maxRate, TCounterUnit unit);

// The smallest 1, 2 or 5 times a power of ten that is at least `value` (1 for 0 and below).
double NiceCeiling(double value);
