#pragma once

#include <optional>
#include <string>

#include <wx/string.h>

/// `path` in the platform's file-name encoding, as the system and OpenSSL
/// take it; none for a path that has none there, which must then open or
/// make nothing (an empty path stays empty).
inline std::optional<std::string> NarrowPath(const wxString& path) {
    const wxCharBuffer narrow = path.fn_str();
    if (narrow.length() == 0) {
        return path.empty() ? std::optional<std::string>(std::string()) : std::nullopt;
    }
    return std::string(narrow.data(), narrow.length());
}
