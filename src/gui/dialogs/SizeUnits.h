#pragma once

/// Whether the dialogs show sizes in millimetres: where the locale measures
/// in metric (LC_MEASUREMENT). The C locale, chosen by nobody in
/// particular, keeps the inches the sizes are stored in.
bool SizesInMillimetres();

/// A stored size, in tenths of an inch, in the unit the dialogs show.
double ShownSize(int tenthsOfAnInch);
