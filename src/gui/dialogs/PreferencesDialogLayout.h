#pragma once

#include <wx/defs.h>

class wxSizer;
class wxWindow;

/// Identifiers of the preferences dialog's controls.
enum PreferencesDialogId {
    ID_PREFS_LABEL = 10010,  // shared by every plain label
    ID_PRINT_SIZE_SLIDER = 10011,
    ID_PRINT_SIZE_LABEL = 10012,
    ID_PIXELS_PER_DOT = 10013,
    ID_DOT_LABEL = 10014,
    ID_MARGIN_DOTS = 10015,
    ID_USE_UPPERCASE = 10016,
    ID_USE_LOWERCASE = 10017,
    ID_USE_NUMBERS = 10018,
    ID_USE_PUNCTUATION = 10019,
    ID_EXCLUDED_CHARACTERS = 10020,
    ID_CLEAR_CLIPBOARD_SECONDS = 10024,
};

/// Builds the preferences dialog's controls and sizers on `parent` and
/// returns the top sizer; optionally sets it on the parent and fits the
/// parent to it.
wxSizer* PreferencesDialogLayout(wxWindow* parent, bool callFit = true, bool setSizer = true);
