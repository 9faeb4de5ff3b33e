#pragma once
// The pictures of event severities (the Events view's Severity column, the tray, the
// status-bar counter).

#include "core/events/event_kind.h"

#include <QIcon>

QIcon SeverityIcon(TEventSeverity severity);
// The application's icon with `count` in a red badge (none for 0), for the tray.
QIcon CountBadgeIcon(const QIcon& base, int count);
