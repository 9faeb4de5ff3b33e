#pragma once
// A row list: one TMibArray per table row, in the order the agent returned them.

#include "core/snmp/mib.h"

#include <QList>

using TMibRows = QList<TMibArray>;
