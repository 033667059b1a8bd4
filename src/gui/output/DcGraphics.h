#pragma once

#include <memory>

class wxDC;
class wxGraphicsContext;

/// The graphics context a device context draws with: its own where it has
/// one, otherwise one made over it for as long as this lives. Null when the
/// device context offers neither.
class DcGraphics {
public:
    explicit DcGraphics(wxDC& dc);
    ~DcGraphics();
    DcGraphics(const DcGraphics&) = delete;
    DcGraphics& operator=(const DcGraphics&) = delete;

    wxGraphicsContext* Get() const { return m_context; }

private:
    std::unique_ptr<wxGraphicsContext> m_owned;
    wxGraphicsContext* m_context = nullptr;
};
