#pragma once

#include <sstream>
#include <string>

namespace testsupport {

/// `text` as a case name: letters and digits kept, a sign before a digit
/// read as "Minus" or "Plus", every other run of characters as one underscore;
/// `empty` when nothing is left.
std::string NameFromText(const std::string& text, const std::string& empty = "Empty");

/// The parts streamed one after the other, as a case name:
/// CaseName("Width", 21, "_Margin", 4) is "Width21_Margin4".
template <typename... Parts>
std::string CaseName(const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    return NameFromText(text.str());
}

}  // namespace testsupport
