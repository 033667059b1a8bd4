#pragma once

#include <wx/colour.h>
#include <wx/string.h>

class wxStaticText;

/// The encryption status label: a text on a colour, as tall as its wrapped
/// lines. Showing what it already shows does nothing, so a keystroke does
/// not repaint it.
class StatusLabel {
public:
    StatusLabel() = default;
    explicit StatusLabel(wxStaticText* label);

    /// The background the theme gives the label: unset where the theme
    /// draws it, and restoring must unset it again.
    const wxColour& ThemeColour() const { return m_themeColour; }

    /// Shows `text` on `colour`; true when that changed what is shown, so
    /// the parent lays out again for the new height.
    bool Show(const wxString& text, const wxColour& colour);

    /// Gives the label the height its text takes wrapped at `width`.
    void FitWidth(int width);

private:
    wxStaticText* m_label = nullptr;
    wxColour m_themeColour;
    bool m_shown = false;
    wxString m_text;
    wxColour m_colour;
};
