/*
 * Turns what the store holds into the values the program uses. An accessor hands its descriptor to
 * the Read overload for that type, which asks the source by key and takes the descriptor's default
 * when there is no source or no value. Numbers then pass through HeldNumber::Hold. Nothing is
 * cached; the borrowed source pointer is the only state.
 */
#include "core/settings/Settings.h"

#include <optional>
#include <utility>

#include "core/settings/SettingsSource.h"

namespace S = Setting;

Settings::Settings(const SettingsSource* source) : m_source(source) {}

bool Settings::Read(const BoolSetting& setting) const {
    const std::optional<bool> value =
        m_source != nullptr ? m_source->ReadBool(setting.key) : std::nullopt;
    return value.value_or(setting.fallback);
}

HeldNumber Settings::Read(const NumberSetting& setting) const {
    const std::optional<long> value =
        m_source != nullptr ? m_source->ReadLong(setting.key) : std::nullopt;
    // The default goes through Hold as well, so a descriptor's fallback has to lie in its own
    // range or it is reported as moved.
    const HeldNumber held =
        HeldNumber::Hold(value.value_or(setting.fallback), setting.min, setting.max);
    if (held.stored != HeldNumber::Stored::kWithin &&
        setting.outOfRange == NumberSetting::OutOfRange::kDefault) {
        // Only the value is replaced; the side the stored number lay on is kept. A clipboard delay
        // of 5000 is first held to 3600 and kAbove, then returned as 60 and still kAbove.
        return {setting.fallback, held.stored};
    }
    return held;
}

std::string Settings::Read(const TextSetting& setting) const {
    std::optional<std::string> value =
        m_source != nullptr ? m_source->ReadString(setting.key) : std::nullopt;
    return value ? std::move(*value) : std::string(setting.fallback);
}

// Takes a long long so the comparison comes before any narrowing: 4294967304 cut to 32 bits would
// be 8 and pass as a valid password length, while here it gives 255 and kAbove. Expects minimum <=
// maximum.
HeldNumber HeldNumber::Hold(long long number, int minimum, int maximum) {
    if (number < minimum) {
        return {minimum, Stored::kBelow};
    }
    if (number > maximum) {
        return {maximum, Stored::kAbove};
    }
    return {static_cast<int>(number), Stored::kWithin};
}

bool Settings::CopyToClipboard() const {
    return Read(S::kCopyToClipboard);
}

HeldNumber Settings::PasswordLength() const {
    return Read(S::kPasswordLength);
}

// Like the other accessors that return a plain int, this drops where the stored number lay;
// PasswordLength passes it on.
int Settings::PrintSize() const {
    return Read(S::kPrintSize).value;
}

int Settings::PrintPixelsPerBarcodeDot() const {
    return Read(S::kPrintPixelsPerBarcodeDot).value;
}

int Settings::PrintBarcodeMarginDots() const {
    return Read(S::kPrintBarcodeMarginDots).value;
}

int Settings::PrintBarcodeDpi() const {
    return Read(S::kPrintBarcodeDpi).value;
}

int Settings::PrintPointSize() const {
    return Read(S::kPrintPointSize).value;
}

bool Settings::UseUppercase() const {
    return Read(S::kUseUppercase);
}

bool Settings::UseLowercase() const {
    return Read(S::kUseLowercase);
}

bool Settings::UseNumbers() const {
    return Read(S::kUseNumbers);
}

bool Settings::UsePunctuation() const {
    return Read(S::kUsePunctuation);
}

std::string Settings::CharactersExcludedFromPasswordGeneration() const {
    return Read(S::kCharactersExcludedFromPasswordGeneration);
}

bool Settings::DumpCms() const {
    return Read(S::kDumpCms);
}

std::string Settings::DumpCmsDirectory() const {
    return Read(S::kDumpCmsDirectory);
}

int Settings::ClearClipboardSeconds() const {
    return Read(S::kClearClipboardSeconds).value;
}

bool Settings::PasswordRevealed() const {
    return Read(S::kPasswordRevealed);
}

std::string Settings::LastCertificateFile() const {
    return Read(S::kLastCertificateFile);
}

bool Settings::PasswordEncrypted() const {
    return Read(S::kPasswordEncrypted);
}

// Built from the accessors, so each part gets its own default: without a source all four classes
// are on.
PasswordCharacters Settings::GeneratorCharacters() const {
    PasswordCharacters characters;
    characters.useUppercase = UseUppercase();
    characters.useLowercase = UseLowercase();
    characters.useNumbers = UseNumbers();
    characters.usePunctuation = UsePunctuation();
    characters.excluded = CharactersExcludedFromPasswordGeneration();
    return characters;
}
