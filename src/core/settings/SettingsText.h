#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

/// The text of a settings file and of the values in it, apart from how its
/// bytes decode: environment references in values, their escaping, whole
/// numbers, and how deep the names in it nest.
class SettingsText {
public:
    /// The value of an environment variable, or none when it is unset.
    using Lookup = std::function<std::optional<std::wstring>(const std::wstring& name)>;

    /// Replaces environment references ($NAME, ${NAME}, $(NAME), %NAME%) by
    /// the variables' values; unknown or unterminated references are kept,
    /// and a backslash before '$' or '%' keeps that character literal. A
    /// value put in is not expanded again.
    static std::wstring ExpandReferences(const std::wstring& text, const Lookup& lookup);
    /// The inverse for literal text: ExpandReferences(EscapeReferences(s)) == s.
    static std::wstring EscapeReferences(const std::wstring& text);
    /// A settings file's decoded text with each backslash before '$' or '%'
    /// in a value doubled, so the toolkit's own unescaping, which drops a
    /// backslash with a character it does not know, leaves "\$" for
    /// ExpandReferences to read as a literal '$'.
    static std::wstring KeepReferenceEscapes(const std::wstring& text);

    /// A whole decimal number with optional surrounding blanks, held to a
    /// signed 32-bit value the toolkit reads without complaint (INT_MIN to
    /// INT_MAX - 1); none for anything else.
    static std::optional<long> ReadInteger(const std::wstring& text);

    /// The most levels ('/'-separated parts) of any group header or key
    /// name in a settings file's decoded text, cut into lines as the toolkit
    /// cuts them (a lone CR ends a line too).
    static std::size_t NestingDepth(const std::wstring& text);
};
