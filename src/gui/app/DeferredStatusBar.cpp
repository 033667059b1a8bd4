#include "gui/app/DeferredStatusBar.h"

#include "gui/widgets/ScreenReader.h"

DeferredStatusBar::DeferredStatusBar(wxWindow* parent, wxWindowID id, long style,
                                     const wxString& name)
    : wxStatusBar(parent, id, style, name) {}

void DeferredStatusBar::DoUpdateStatusText(int number) {
    wxRect field;
    if (GetFieldRect(number, field)) {
        Refresh(true, &field);
    }
    // The bar is drawn by hand: screen readers get its text as its name.
    NameForScreenReaders(this, GetStatusText(0));
}
