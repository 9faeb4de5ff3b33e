#include "core/common/list_compare.h"

int CompareListTexts(QStringView text1, QStringView text2) {
    // A Latin-1 byte and its UTF-16 code unit have the same value, so comparing code units
    // compares the bytes without converting either text.
    for (qsizetype i = 0;; ++i) {
        const char16_t c1 = i < text1.size() ? text1[i].unicode() : u'\0';
        const char16_t c2 = i < text2.size() ? text2[i].unicode() : u'\0';
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
        if (c1 == u'\0')
            return 0;
    }
}
