#include "gui/app/DeferredStatusBar.h"

DeferredStatusBar::DeferredStatusBar(wxWindow* parent, wxWindowID id, long style,
                                     const wxString& name)
    : wxStatusBar(parent, id, style, name) {}

void DeferredStatusBar::DoUpdateStatusText(int number) {
    wxRect field;
    if (GetFieldRect(number, field)) {
        Refresh(true, &field);
    }
}
