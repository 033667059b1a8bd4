#pragma once

#include <functional>
#include <utility>

#include <wx/dnd.h>

/// Takes certificate files dropped on the window and hands their paths on,
/// to be chosen as the file dialog chooses them.
class CertificateDropTarget : public wxFileDropTarget {
public:
    /// `choose` gets the dropped paths and says whether it took them.
    explicit CertificateDropTarget(std::function<bool(const wxArrayString&)> choose)
        : m_choose(std::move(choose)) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    std::function<bool(const wxArrayString&)> m_choose;
};
