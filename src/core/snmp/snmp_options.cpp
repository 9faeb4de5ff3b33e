/*
 * Keeps one process-wide TSnmpOptions behind a mutex; SnmpOptions returns a copy, and
 * SetSnmpOptions replaces the whole set.
 */
#include "core/snmp/snmp_options.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
TSnmpOptions g_options;
} // namespace

TSnmpOptions SnmpOptions() {
    QMutexLocker lock(&g_mutex);
    return g_options;
}

void SetSnmpOptions(const TSnmpOptions& options) {
    QMutexLocker lock(&g_mutex);
    g_options = options;
}
