#include "core/settings/SettingsText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>

namespace {

bool IsNameChar(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           c == L'_';
}

bool IsLineEnd(wchar_t c) {
    return c == L'\n' || c == L'\r';
}

/// The blanks the toolkit trims: white space below 127 only.
bool IsBlank(wchar_t c) {
    return c < 127 && std::iswspace(static_cast<wint_t>(c));
}

}  // namespace

std::wstring SettingsText::ExpandReferences(const std::wstring& text, const Lookup& lookup) {
    std::wstring out;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const wchar_t c = text[i];
        if (c == L'\\' && i + 1 < n && (text[i + 1] == L'$' || text[i + 1] == L'%')) {
            out += text[i + 1];
            i += 2;
            continue;
        }
        if (c != L'$' && c != L'%') {
            out += c;
            ++i;
            continue;
        }
        // Work out the name and where the reference ends; keep the text
        // unchanged when it is not a complete reference.
        std::size_t nameStart = i + 1;
        wchar_t close = 0;
        if (c == L'%') {
            close = L'%';
        } else if (nameStart < n && (text[nameStart] == L'{' || text[nameStart] == L'(')) {
            close = text[nameStart] == L'{' ? L'}' : L')';
            ++nameStart;
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < n && IsNameChar(text[nameEnd])) {
            ++nameEnd;
        }
        const bool named = nameEnd > nameStart;
        const bool closed = close == 0 || (nameEnd < n && text[nameEnd] == close);
        const std::size_t end = close == 0 ? nameEnd : nameEnd + 1;
        const std::optional<std::wstring> value =
            named && closed ? lookup(text.substr(nameStart, nameEnd - nameStart)) : std::nullopt;
        if (value) {
            out += *value;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::wstring SettingsText::EscapeReferences(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t c : text) {
        if (c == L'$' || c == L'%') {
            out += L'\\';
        }
        out += c;
    }
    return out;
}

std::optional<long> SettingsText::ReadInteger(const std::wstring& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first])) {
        ++first;
    }
    while (last > first && IsBlank(text[last - 1])) {
        --last;
    }
    if (first == last) {
        return std::nullopt;
    }
    // As the C library reads the narrow text: a character beyond ASCII is no
    // digit, and a NUL ends it.
    std::string narrow;
    for (std::size_t i = first; i < last; ++i) {
        narrow += text[i] < 0x80 ? static_cast<char>(text[i]) : '\x80';
    }
    const char* begin = narrow.c_str();
    char* end = nullptr;
    errno = 0;
    // strtoll saturates on overflow, which is the nearest value anyway.
    const long long parsed = std::strtoll(begin, &end, 10);
    if (end == begin || *end != '\0') {
        return std::nullopt;
    }
    // The toolkit's int reading asserts on INT_MAX itself, hence one below.
    return static_cast<long>(std::clamp<long long>(parsed, INT_MIN, INT_MAX - 1));
}

std::size_t SettingsText::NestingDepth(const std::wstring& text) {
    const std::size_t n = text.size();
    std::size_t deepest = 0;
    std::size_t i = 0;
    while (i < n) {
        while (i < n && std::iswspace(static_cast<wint_t>(text[i]))) {
            ++i;
        }
        const bool comment = i < n && (text[i] == L';' || text[i] == L'#');
        const bool header = i < n && text[i] == L'[';
        // A header's name ends at its bracket, a key's at its equals sign.
        const wchar_t end = header ? L']' : L'=';
        std::size_t levels = 1;
        for (i += header ? 1 : 0; i < n && !IsLineEnd(text[i]) && text[i] != end; ++i) {
            // An escaped character ends no name, but an escaped '/' still
            // parts it once the toolkit drops the backslash.
            if (text[i] == L'\\' && i + 1 < n && !IsLineEnd(text[i + 1])) {
                ++i;
            }
            levels += text[i] == L'/';
        }
        if (!comment) {
            deepest = std::max(deepest, levels);
        }
        while (i < n && !IsLineEnd(text[i])) {
            ++i;
        }
    }
    return deepest;
}

std::wstring SettingsText::KeepReferenceEscapes(const std::wstring& text) {
    const std::size_t n = text.size();
    std::wstring out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        while (i < n && !IsLineEnd(text[i]) && std::iswspace(static_cast<wint_t>(text[i]))) {
            ++i;
        }
        const bool entry =
            i < n && !IsLineEnd(text[i]) && text[i] != L';' && text[i] != L'#' && text[i] != L'[';
        // The key's name, escapes and all, up to its equals sign.
        while (entry && i < n && !IsLineEnd(text[i]) && text[i] != L'=') {
            i += text[i] == L'\\' && i + 1 < n && !IsLineEnd(text[i + 1]) ? 2 : 1;
        }
        out.append(text, start, i - start);
        const bool value = entry && i < n && text[i] == L'=';
        // The toolkit reads the value in pairs from each backslash and drops
        // a pair it does not know, "\$" among them.
        while (i < n && !IsLineEnd(text[i])) {
            const bool escape = text[i] == L'\\' && i + 1 < n && !IsLineEnd(text[i + 1]);
            if (value && escape && (text[i + 1] == L'$' || text[i + 1] == L'%')) {
                out += L'\\';
            }
            out.append(text, i, escape ? 2 : 1);
            i += escape ? 2 : 1;
        }
        while (i < n && IsLineEnd(text[i])) {
            out += text[i++];
        }
    }
    return out;
}
