#pragma once

#include <wx/defs.h>

class wxSizer;
class wxWindow;

/// Identifiers of the password generation dialog's controls.
enum PasswordGenerationDialogId {
    ID_PWGEN_LABEL = 10010,  // shared by every plain label
    ID_PW_LENGTH_SLIDER = 10021,
    ID_PW_LENGTH_TEXT = 10022,
    ID_COPY_TO_CLIPBOARD = 10023,
};

/// Builds the password generation dialog's controls and sizers on `parent`
/// and returns the top sizer; optionally sets it on the parent and fits the
/// parent to it.
wxSizer* PasswordGenerationDialogLayout(wxWindow* parent, bool callFit = true,
                                        bool setSizer = true);
