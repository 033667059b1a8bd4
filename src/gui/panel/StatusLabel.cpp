#include "gui/panel/StatusLabel.h"

#include <gtk/gtk.h>
#include <wx/stattext.h>

#include "gui/widgets/Contrast.h"

StatusLabel::StatusLabel(wxStaticText* label)
    : m_label(label),
      m_themeColour(label->UseBackgroundColour() ? label->GetBackgroundColour() : wxColour()) {}

bool StatusLabel::Show(const wxString& text, const wxColour& colour) {
    if (m_label == nullptr || (m_shown && text == m_text && colour == m_colour)) {
        return false;
    }
    m_shown = true;
    m_text = text;
    m_colour = colour;
    m_label->SetLabel(text);
    m_label->SetBackgroundColour(colour);
    // The theme's text colour may be light (dark themes): on a status colour
    // the text takes a colour of its own; unset goes back to the theme's.
    m_label->SetForegroundColour(colour.IsOk() ? ReadableOn(colour, *wxBLACK) : wxColour());
    m_label->Refresh();
    return true;
}

void StatusLabel::FitWidth(int width) {
    // Laying out the controls sizes the panel before the label is known.
    if (m_label == nullptr || width <= 0) {
        return;
    }
    // The toolkit wraps the label within its width but would give it the
    // height of its unwrapped lines, cutting off what wraps. It never
    // answers less than the size the label was last given, so that is set
    // aside while it measures: the height follows the text down as well.
    auto* widget = static_cast<GtkWidget*>(m_label->GetHandle());
    int requestedWidth = -1, requestedHeight = -1;
    gtk_widget_get_size_request(widget, &requestedWidth, &requestedHeight);
    gtk_widget_set_size_request(widget, -1, -1);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height_for_width(widget, width, &minimum, &natural);
    gtk_widget_set_size_request(widget, requestedWidth, requestedHeight);
    m_label->SetMinSize(wxSize(1, natural));
}
