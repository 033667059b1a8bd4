#pragma once

#include "core/settings/SettingsKeys.h"

/// The clipboard delay a stored value stands for. A value outside the range
/// the preferences allow reads as the default, so a hand-edited store can
/// neither switch clearing off nor push it out of reach.
inline int ClearClipboardSeconds(long stored) {
    return stored < SettingsKeys::kMinClearClipboardSeconds ||
                   stored > SettingsKeys::kMaxClearClipboardSeconds
               ? SettingsKeys::kDefaultClearClipboardSeconds
               : static_cast<int>(stored);
}
