#include "gui/monitor/chart_scale.h"

#include <cmath>

namespace {

constexpr int kMaxSteps = 8;

// A little slack so that 100 stays 100 despite rounding in log10 and division.
constexpr double kSlack = 1e-9;

} // namespace

double NiceCeiling(double value) {
    if (!(value > 0) || !std::isfinite(value))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 2.0, 5.0, 10.0}) {
        if (value <= step * power * (1 + kSlack))
            return step * power;
    }
    return 10 * power;
}

TAxisScale RateAxisScale(double maxRate, TCounterUnit unit) {
    TAxisScale scale;
    if (unit == TCounterUnit::Level) {
        scale.Max = 100 * (1 + kAxisHeadroom);
        scale.Step = 20;
        scale.Title = QStringLiteral("%");
        return scale;
    }
    static const char* const prefixes[] = {"", "k", "M", "G"};
    if (!(maxRate > 0) || !std::isfinite(maxRate))
        maxRate = 0;
    int prefix = 0;
    while (prefix < 3 && maxRate >= 1000.0 * std::pow(1000.0, prefix))
        ++prefix;
    scale.Factor = std::pow(1000.0, prefix);
    scale.Title = QString::fromLatin1(prefixes[prefix]) + CounterUnitText(unit);
    // No rate yet (or none above zero): 0..1 of the unit.
    const double top = maxRate > 0 ? maxRate / scale.Factor * (1 + kAxisHeadroom) : 1;
    // The finest 1-2-5 step that reaches the top in at most kMaxSteps steps.
    scale.Step = NiceCeiling(top / kMaxSteps);
    const double steps = std::ceil(top / scale.Step * (1 - kSlack));
    scale.Max = std::max(1.0, steps) * scale.Step;
    return scale;
}
