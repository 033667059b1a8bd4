/*
 * Measures how far apart two colours are in brightness and shifts a text colour until it can be
 * read. Channels are linearised, weighted into a luminance and compared as a ratio, which
 * ReadableOn then uses to test one mix after another. Alpha plays no part.
 */
#include "gui/widgets/Contrast.h"

#include <algorithm>
#include <cmath>

#include <wx/gdicmn.h>

namespace {

double Linear(unsigned char channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const wxColour& colour) {
    return 0.2126 * Linear(colour.Red()) + 0.7152 * Linear(colour.Green()) +
           0.0722 * Linear(colour.Blue());
}

}  // namespace

double ContrastRatio(const wxColour& a, const wxColour& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

wxColour ReadableOn(const wxColour& background, const wxColour& preferred, double minimum) {
    const wxColour extreme =
        ContrastRatio(background, *wxBLACK) >= ContrastRatio(background, *wxWHITE) ? *wxBLACK
                                                                                   : *wxWHITE;
    if (!preferred.IsOk()) {
        return extreme;
    }
    // Moves from `preferred` towards the extreme only as far as it takes, so
    // a grey stays a grey.
    for (int step = 0; step < 10; ++step) {
        // Step 0 is `preferred` itself. The difference is an int and may be negative: from 200 to
        // 0, step 3 gives 200 - 60 = 140.
        const auto mix = [&](unsigned char from, unsigned char to) {
            return static_cast<unsigned char>(from + (to - from) * step / 10);
        };
        const wxColour candidate(mix(preferred.Red(), extreme.Red()),
                                 mix(preferred.Green(), extreme.Green()),
                                 mix(preferred.Blue(), extreme.Blue()));
        if (ContrastRatio(background, candidate) >= minimum) {
            return candidate;
        }
    }
    // Nine tenths of the way was not enough; the extreme is returned even if it misses `minimum`
    // too.
    return extreme;
}
