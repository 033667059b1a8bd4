#pragma once

#include <algorithm>

#include "core/settings/SettingsKeys.h"

/// The range a print setting is held to when it is read from the store, so
/// that a hand-edited value can neither hang nor crash printing.
struct PrintSettingRange {
    int min;
    int max;

    int Clamp(long value) const { return static_cast<int>(std::clamp<long>(value, min, max)); }
};

namespace PrintSettingRanges {

// The three the preferences dialog edits keep the dialog's ranges.
inline constexpr PrintSettingRange kPixelsPerDot{SettingsKeys::kMinPrintPixelsPerBarcodeDot,
                                                 SettingsKeys::kMaxPrintPixelsPerBarcodeDot};
inline constexpr PrintSettingRange kMarginDots{SettingsKeys::kMinPrintBarcodeMarginDots,
                                               SettingsKeys::kMaxPrintBarcodeMarginDots};
inline constexpr PrintSettingRange kSize{SettingsKeys::kMinPrintSize, SettingsKeys::kMaxPrintSize};
// Set only from outside the program. Printing draws shapes on the printer's
// own grid, so nothing in the program reads a resolution: this range is what
// the settings checks hold a stored one to. A caption of two inches is the
// most a page can want.
inline constexpr PrintSettingRange kDpi{1, 1000000};
inline constexpr PrintSettingRange kPointSize{1, 144};

}  // namespace PrintSettingRanges
