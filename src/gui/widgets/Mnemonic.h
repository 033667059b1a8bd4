#pragma once

class wxWindow;

/// Makes the label's mnemonic (Alt and its underlined letter) focus the
/// first sibling after it that is shown and takes the keyboard focus, so a
/// label in front of two alternating fields reaches whichever is shown.
void FocusNextShownOnMnemonic(wxWindow* label);
