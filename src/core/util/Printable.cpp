/*
 * Escapes text in one pass into a new string. Shown asks CharacterLength at each position: a valid
 * character is copied or escaped whole, while a byte that starts none is escaped alone. The public
 * functions rest on Shown, whose flag decides whether line breaks and backslashes stay as they
 * are.
 */
#include "core/util/Printable.h"

#include <cstddef>

namespace {

unsigned char Byte(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

/// How many bytes the UTF-8 character at `i` has, or 0 where the bytes
/// there are none: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
    const unsigned char lead = Byte(text, i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The range of the second byte; the others are 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be overlong, and after 0xED one above 0x9F a
        // surrogate: ED A0 80 gives 0.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so a character cut off by the end of the text is never read past
    // it.
    if (text.size() - i < length || Byte(text, i + 1) < low || Byte(text, i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (Byte(text, i + k) < 0x80 || Byte(text, i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void AppendHex(std::string& shown, const char* prefix, unsigned char code) {
    static const char kHex[] = "0123456789abcdef";
    shown += prefix;
    shown += kHex[code >> 4];
    shown += kHex[code & 15];
}

std::string Shown(std::string_view text, bool message) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = Byte(text, i);
        const std::size_t length = CharacterLength(text, i);
        if (message && (c == '\n' || c == '\\')) {
            shown += static_cast<char>(c);
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (length == 0 || c < 0x20 || c == 0x7F) {
            AppendHex(shown, "\\x", c);
            // Steps over one byte only, so what follows a broken character survives: E2 82 41
            // becomes \xe2\x82A.
            i += 1;
            continue;
        } else if (c == 0xC2 && Byte(text, i + 1) <= 0x9F) {
            AppendHex(shown, "\\u00", Byte(text, i + 1));
        } else {
            shown.append(text.substr(i, length));
        }
        i += length;
    }
    return shown;
}

}  // namespace

std::string Printable(std::string_view text) {
    return Shown(text, false);
}

std::string PrintableMessage(std::string_view message) {
    return Shown(message, true);
}

std::string Quoted(std::string_view text) {
    return "'" + Printable(text) + "'";
}
