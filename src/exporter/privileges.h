#pragma once
// The exporter needs the capability to bind low ports only to open the trap port 162 (its
// service unit grants it for that case alone); once its ports are bound it keeps none.

#include <QString>

// Drops every capability the process holds (ambient, effective, permitted, inheritable).
// Returns an empty text, or why it could not.
QString DropCapabilities();
// Whether the process holds any capability in its effective or permitted set.
bool HoldsCapabilities();
