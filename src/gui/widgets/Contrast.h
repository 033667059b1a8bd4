#pragma once

#include <wx/colour.h>

/// WCAG 2 contrast ratio of two opaque colours, from 1 (same) to 21
/// (black on white).
double ContrastRatio(const wxColour& a, const wxColour& b);

/// The smallest contrast WCAG AA asks of body text.
constexpr double kReadableContrast = 4.5;

/// `preferred`, moved towards black or white (whichever reads better on
/// `background`) just far enough to read at `minimum`.
wxColour ReadableOn(const wxColour& background, const wxColour& preferred,
                    double minimum = kReadableContrast);
