#pragma once

/// Marks a fixed text the core reports that the window shows in the user's
/// language: the build extracts it into the catalogs and the window looks it
/// up when it shows it. The core itself, and quorell-cli, use it as written.
constexpr const char* Translatable(const char* text) {
    return text;
}
