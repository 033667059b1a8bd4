/*
 * Builds the name in one pass, judging a character by what follows it and by what was last
 * written.
 */
#include "support/TestNames.h"

#include <cctype>

namespace testsupport {

std::string NameFromText(const std::string& text, const std::string& empty) {
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        const bool digitNext =
            i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
        if (std::isalnum(ch)) {
            name += static_cast<char>(ch);
        } else if ((ch == '-' || ch == '+') && digitNext && (name.empty() || name.back() == '_')) {
            // "-5" gives "Minus5" and "a -5" gives "a_Minus5", but in "3-5" the dash is a
            // separator: "3_5".
            name += ch == '-' ? "Minus" : "Plus";
        } else if (name.empty() || name.back() != '_') {
            name += '_';
        }
    }
    return name.empty() ? empty : name;
}

}  // namespace testsupport
