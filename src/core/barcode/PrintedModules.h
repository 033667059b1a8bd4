#pragma once

#include <optional>
#include <string>

/// How large a barcode's modules come out on paper, and the smallest
/// printed size that keeps them large enough to scan. Sizes are in
/// millimetres; `modules` counts the whole printed square, quiet zone
/// included.
class PrintedModules {
public:
    /// Below this, a phone or handheld scanner may no longer read a
    /// printed code reliably.
    static constexpr double kMinimumMillimetres = 0.3;
    /// Far beyond any paper, and far inside int.
    static constexpr int kLargestSide = 1 << 20;

    /// One module of a square `sideMm` wide holding `modules` across.
    static double Size(double sideMm, int modules);

    /// The smallest side, in whole steps of `stepMm` (1 for millimetres,
    /// 2.54 for tenths of an inch), whose modules are at least `minimumMm`;
    /// 0 when there is nothing to size or it would take kLargestSide steps
    /// or more.
    static int SmallestSide(int modules, double minimumMm, double stepMm);

    /// "0.27 mm": hundredths cut off, not rounded, so a size under the
    /// minimum never reads as the minimum itself.
    static std::string Format(double mm);

    /// What to tell the user before printing modules too small to scan.
    struct Shortfall {
        double moduleMm = 0;  // one module as it would print
        int enoughSide = 0;   // the smallest side that would do, in steps (SmallestSide)
    };
    /// A shortfall when a square `side` steps of `stepMm` wide holding
    /// `modules` across prints modules under kMinimumMillimetres; none when
    /// they are large enough.
    static std::optional<Shortfall> Check(int side, double stepMm, int modules);
};
