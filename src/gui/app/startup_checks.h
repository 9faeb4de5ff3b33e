#pragma once
// The start-up check of the SNMP engine and the operator's text of its failure.

#include <QString>

class TDialogServices;

// The text shown when the engine cannot be created: the error's number and message, or the
// fixed texts for a missing component; empty when nothing is to be shown.
QString SnmpComponentErrorText(int number, const QString& message);
// Creates the SNMP engine once (opens and closes an endpoint). On failure it shows the
// message with the caption "Initialize Error!" through `services` and returns false.
bool CheckSnmpComponent(TDialogServices& services);
