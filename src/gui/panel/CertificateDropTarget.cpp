/*
 * Forwards dropped paths to the callback and returns its answer to the toolkit.
 */
#include "gui/panel/CertificateDropTarget.h"

bool CertificateDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
    return m_choose(files);
}
