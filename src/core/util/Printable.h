#pragma once

#include <string>
#include <string_view>

/// Outside text (a file name, an option's value, a manifest's field, a
/// library's message that may quote them) as a message shows it, safe on
/// any terminal: C0 controls, DEL and bytes that are not UTF-8 (0x9B alone
/// among them, CSI to a terminal of 8-bit controls) as \xNN, C1 controls
/// written as UTF-8 (U+0080 to U+009F) as \u00NN, a backslash doubled.
/// Printable UTF-8 (umlauts, CJK) stays as it is.
std::string Printable(std::string_view text);

/// A whole message as it goes to a terminal, for the last check before it
/// is written: escaped as Printable escapes, but its line breaks and
/// backslashes stay, so text already made Printable passes unchanged.
std::string PrintableMessage(std::string_view message);

/// Outside text in single quotes, Printable, as a message names a file or
/// a device: 'lobby-1'.
std::string Quoted(std::string_view text);
