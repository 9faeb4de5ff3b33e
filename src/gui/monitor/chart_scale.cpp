#include "gui/monitor/chart_scale.h"

#include <cmath>

double NiceCeiling(double value) {
    if (!(value > 0) || !std::isfinite(value))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 2.0, 5.0, 10.0}) {
        // A little slack so that 100 stays 100 despite rounding in log10.
        if (value <= step * power * (1 + 1e-9))
            return step * power;
    }
    return 10 * power;
}

TAxisScale RateAxisScale(double maxRate, TCounterUnit unit) {
    TAxisScale scale;
    if (unit == TCounterUnit::Level) {
        scale.Max = 100;
        scale.Title = QStringLiteral("%");
        return scale;
    }
    static const char* const prefixes[] = {"", "k", "M", "G"};
    int step = 0;
    while (step < 3 && maxRate >= 1000.0 * std::pow(1000.0, step))
        ++step;
    scale.Factor = std::pow(1000.0, step);
    scale.Max = NiceCeiling(maxRate / scale.Factor);
    scale.Title = QString::fromLatin1(prefixes[step]) + CounterUnitText(unit);
    return scale;
}
