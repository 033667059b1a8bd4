#pragma once

#include <wx/debug.h>

/// Switches the toolkit's assertions off for its lifetime.
class NoAssertions {
public:
    NoAssertions() : m_handler(wxSetAssertHandler(nullptr)) {}
    ~NoAssertions() { wxSetAssertHandler(m_handler); }
    NoAssertions(const NoAssertions&) = delete;
    NoAssertions& operator=(const NoAssertions&) = delete;

private:
    wxAssertHandler_t m_handler;
};
