#pragma once
// The order of every sortable list (hosts view, trap view, the lists of the configuration
// pages): the plain byte-wise comparison of zero-terminated texts in the system's 8-bit
// character set (Latin-1, as the host table file and the wire carry them). Case-sensitive;
// a text ends at its first NUL, as a C string does.

#include <QStringView>

// Negative, zero or positive (-1, 0, 1). For Latin-1 texts this is the comparison of their
// Latin-1 bytes; a character beyond Latin-1 (only a hand-written file can hold one) sorts
// after every Latin-1 character instead of becoming '?'.
int CompareListTexts(QStringView text1, QStringView text2);
