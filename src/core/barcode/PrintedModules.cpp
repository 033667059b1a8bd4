#include "core/barcode/PrintedModules.h"

#include <cmath>
#include <cstdio>

double PrintedModules::Size(double sideMm, int modules) {
    return modules > 0 ? sideMm / modules : 0;
}

int PrintedModules::SmallestSide(int modules, double minimumMm, double stepMm) {
    if (modules <= 0 || !(stepMm > 0) || !(minimumMm > 0)) {
        return 0;
    }
    // A hair below a whole step is rounding, not a step more; and the
    // answer must pass the very test Size() is put to.
    const double exact = std::ceil(minimumMm * modules / stepMm - 1e-9);
    // Checked as a double: a cast of a number past int's range is undefined.
    if (!(exact < kLargestSide)) {
        return 0;
    }
    int steps = static_cast<int>(exact);
    while (Size(steps * stepMm, modules) < minimumMm) {
        ++steps;
    }
    return steps;
}

std::string PrintedModules::Format(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f mm", std::floor(mm * 100) / 100);
    return text;
}

std::optional<PrintedModules::Shortfall> PrintedModules::Check(int side, double stepMm,
                                                               int modules) {
    const double module = Size(side * stepMm, modules);
    if (module >= kMinimumMillimetres) {
        return std::nullopt;
    }
    return Shortfall{module, SmallestSide(modules, kMinimumMillimetres, stepMm)};
}
