#pragma once

#include <string>

#include "core/passgen/PasswordCharacters.h"
#include "core/settings/Setting.h"

class SettingsSource;

/// A stored number held to its range: the value the program uses, and where
/// the stored one lay, so a reader can tell the user it was moved.
struct HeldNumber {
    enum class Stored { kWithin, kBelow, kAbove };

    int value;
    Stored stored;

    /// `number` held to minimum ... maximum.
    static HeldNumber Hold(long long number, int minimum, int maximum);
};

/// Every setting as the program uses it: each accessor reads its setting
/// through Read, where the key meets its default and, for a number, the
/// range it is held to. Reads happen at each call, so a change in the store
/// applies at once.
class Settings {
public:
    /// Reads from `source`, which outlives this; null gives every default.
    explicit Settings(const SettingsSource* source);

    bool CopyToClipboard() const;
    /// Held to the generation dialog's range.
    HeldNumber PasswordLength() const;
    /// Tenths of an inch.
    int PrintSize() const;
    int PrintPixelsPerBarcodeDot() const;
    int PrintBarcodeMarginDots() const;
    int PrintBarcodeDpi() const;
    int PrintPointSize() const;
    bool UseUppercase() const;
    bool UseLowercase() const;
    bool UseNumbers() const;
    bool UsePunctuation() const;
    /// UTF-8.
    std::string CharactersExcludedFromPasswordGeneration() const;
    bool DumpCms() const;
    /// UTF-8, exactly as stored; empty: no dump.
    std::string DumpCmsDirectory() const;
    /// 0 never clears. A value outside the range the preferences allow reads
    /// as the default, so a hand-edited store can neither switch clearing off
    /// nor push it out of reach.
    int ClearClipboardSeconds() const;
    bool PasswordRevealed() const;
    /// UTF-8, exactly as stored.
    std::string LastCertificateFile() const;
    bool PasswordEncrypted() const;

    /// The character classes and exclusions generated passwords are drawn from.
    /// The exclusions are compared as UTF-8 bytes, not in the locale's
    /// encoding: the pool is ASCII, so its characters are excluded in every
    /// locale, and a character outside the pool never voids the rest.
    PasswordCharacters GeneratorCharacters() const;

    /// The stored value, or the setting's default where there is none of its type.
    bool Read(const BoolSetting& setting) const;
    /// Held to the setting's range, to the nearest end or to the default as
    /// the setting says.
    HeldNumber Read(const NumberSetting& setting) const;
    /// UTF-8, exactly as stored.
    std::string Read(const TextSetting& setting) const;

private:
    const SettingsSource* m_source;
};
