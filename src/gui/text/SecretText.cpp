#include "gui/text/SecretText.h"

#include <type_traits>

void SecureWipe(wxString& text) {
    // wxGTK keeps the characters in a std::wstring it hands out by reference.
    if constexpr (std::is_lvalue_reference_v<decltype(text.ToStdWstring())>) {
        SecureWipe(const_cast<std::wstring&>(text.ToStdWstring()));
    }
    text.clear();
}

std::string SecretUtf8(const wxString& text) {
    wxScopedCharBuffer utf8 = text.utf8_str();
    std::string bytes(utf8.data(), utf8.length());
    SecureWipe(utf8.data(), utf8.length());
    return bytes;
}
