#pragma once

#include <wx/statusbr.h>

/// A status bar whose text changes are painted with the window's next
/// paint. The toolkit's own bar repaints the whole window at once on every
/// change; the password's summary changes on every keystroke, so each key
/// cost a full paint of the barcode on top of the one it already asks for.
class DeferredStatusBar : public wxStatusBar {
public:
    DeferredStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name);

protected:
    void DoUpdateStatusText(int number) override;
};
