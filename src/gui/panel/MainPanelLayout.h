#pragma once

#include <wx/defs.h>

class wxSizer;
class wxWindow;

/// Identifiers of the password panel's controls.
enum MainPanelId {
    ID_PASSWORD_LABEL = 10000,
    ID_MASKED_PASSWORD = 10001,
    ID_REVEALED_PASSWORD = 10002,
    ID_REVEAL_BUTTON = 10003,
    ID_CAPTION_LABEL = 10004,
    ID_CAPTION = 10005,
    ID_ENCRYPT_CHECK = 10006,
    ID_CERTIFICATE_FILE = 10007,
    ID_CHOOSE_CERTIFICATE = 10008,
    ID_ENCRYPTION_STATUS = 10009,
};

/// Builds the password panel's controls and sizers on `parent` and returns
/// the top sizer; optionally sets it on the parent and fits the parent to it.
wxSizer* MainPanelLayout(wxWindow* parent, bool callFit = true, bool setSizer = true);
