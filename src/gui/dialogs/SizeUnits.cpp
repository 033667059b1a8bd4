/*
 * Picks millimetres or inches from the process's LC_MEASUREMENT locale, with inches for the C and
 * POSIX locales, and converts sizes to match.
 */
#include "gui/dialogs/SizeUnits.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

bool SizesInMillimetres() {
    const char* name = std::setlocale(LC_MEASUREMENT, nullptr);
    if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
        std::strncmp(name, "C.", 2) == 0) {
        return false;
    }
    // glibc: 1 metric, 2 US customary.
    return nl_langinfo(_NL_MEASUREMENT_MEASUREMENT)[0] == 1;
}

// 25 gives 63.5 or 2.5.
double ShownSize(int tenthsOfAnInch) {
    return SizesInMillimetres() ? tenthsOfAnInch * 2.54 : tenthsOfAnInch / 10.0;
}
