/*
 * Borrows the device context's own graphics context, or creates and owns one when there is none.
 */
#include "gui/output/DcGraphics.h"

#include <wx/dc.h>
#include <wx/graphics.h>

DcGraphics::DcGraphics(wxDC& dc) : m_context(dc.GetGraphicsContext()) {
    if (m_context == nullptr) {
        m_owned.reset(wxGraphicsRenderer::GetDefaultRenderer()->CreateContextFromUnknownDC(dc));
        m_context = m_owned.get();
    }
}

// Defined here because m_owned needs the complete wxGraphicsContext to delete it.
DcGraphics::~DcGraphics() = default;
