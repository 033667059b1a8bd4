/*
 * Maps each stored setting to the value the program works with. The accessors go through Bool,
 * Long or String, which ask the source and fall back to the given default when it has no value;
 * most numbers are then held to a range. Nothing is cached, so two calls can give different
 * answers if the store changes in between.
 */
#include "core/settings/Settings.h"

#include <optional>
#include <utility>

#include "core/settings/PrintSettingRanges.h"
#include "core/settings/SettingsKeys.h"
#include "core/settings/SettingsSource.h"

namespace K = SettingsKeys;

// The pointer is kept, not owned; null is allowed, because the three readers below test it before
// each use.
Settings::Settings(const SettingsSource* source) : m_source(source) {}

bool Settings::Bool(const char* key, bool fallback) const {
    const std::optional<bool> value = m_source != nullptr ? m_source->ReadBool(key) : std::nullopt;
    // The fallback replaces only a missing value: a stored false stays false even when the default
    // is true.
    return value.value_or(fallback);
}

long Settings::Long(const char* key, long fallback) const {
    const std::optional<long> value = m_source != nullptr ? m_source->ReadLong(key) : std::nullopt;
    return value.value_or(fallback);
}

std::string Settings::String(const char* key, const char* fallback) const {
    std::optional<std::string> value =
        m_source != nullptr ? m_source->ReadString(key) : std::nullopt;
    // A value that is present but empty is returned as empty, so a user can clear a text whose
    // default is not.
    return value ? std::move(*value) : std::string(fallback);
}

bool Settings::CopyToClipboard() const {
    return Bool(K::kCopyToClipboard, K::kDefaultCopyToClipboard);
}

// Both bounds are themselves within the range. The number is compared in its wide type and
// narrowed only once it is known to lie between two ints, so a huge value becomes the maximum
// instead of wrapping.
HeldNumber HeldNumber::Hold(long long number, int minimum, int maximum) {
    if (number < minimum) {
        return {minimum, Stored::kBelow};
    }
    if (number > maximum) {
        return {maximum, Stored::kAbove};
    }
    return {static_cast<int>(number), Stored::kWithin};
}

HeldNumber Settings::PasswordLength() const {
    // The default passes through Hold as well, so a missing key is reported just like a stored
    // number of the same value.
    return HeldNumber::Hold(Long(K::kPasswordLength, K::kDefaultPasswordLength),
                            K::kMinPasswordLength, K::kMaxPasswordLength);
}

// The print accessors clamp silently, unlike PasswordLength, whose result also tells whether the
// number was moved.
int Settings::PrintSize() const {
    return PrintSettingRanges::kSize.Clamp(Long(K::kPrintSize, K::kDefaultPrintSize));
}

int Settings::PrintPixelsPerBarcodeDot() const {
    return PrintSettingRanges::kPixelsPerDot.Clamp(
        Long(K::kPrintPixelsPerBarcodeDot, K::kDefaultPrintPixelsPerBarcodeDot));
}

int Settings::PrintBarcodeMarginDots() const {
    return PrintSettingRanges::kMarginDots.Clamp(
        Long(K::kPrintBarcodeMarginDots, K::kDefaultPrintBarcodeMarginDots));
}

int Settings::PrintBarcodeDpi() const {
    return PrintSettingRanges::kDpi.Clamp(Long(K::kPrintBarcodeDPI, K::kDefaultPrintBarcodeDPI));
}

int Settings::PrintPointSize() const {
    // The range is 1 to 144, so a stored 200 reads as 144 and a stored 0 as 1.
    return PrintSettingRanges::kPointSize.Clamp(
        Long(K::kPrintPointSize, K::kDefaultPrintPointSize));
}

bool Settings::UseUppercase() const {
    return Bool(K::kUseUppercase, K::kDefaultUseUppercase);
}

bool Settings::UseLowercase() const {
    return Bool(K::kUseLowercase, K::kDefaultUseLowercase);
}

bool Settings::UseNumbers() const {
    return Bool(K::kUseNumbers, K::kDefaultUseNumbers);
}

bool Settings::UsePunctuation() const {
    return Bool(K::kUsePunctuation, K::kDefaultUsePunctuation);
}

std::string Settings::CharactersExcludedFromPasswordGeneration() const {
    return String(K::kCharactersExcludedFromPasswordGeneration,
                  K::kDefaultCharactersExcludedFromPasswordGeneration);
}

// Read independently of the directory: when this is true and the directory is empty,
// CmsDump::ForExport still writes nothing and reports kNotAsked.
bool Settings::DumpCms() const {
    return Bool(K::kDumpCMS, K::kDefaultDumpCMS);
}

std::string Settings::DumpCmsDirectory() const {
    return String(K::kDumpCMSDir, K::kDefaultDumpCMSDir);
}

int Settings::ClearClipboardSeconds() const {
    const long stored = Long(K::kClearClipboardSeconds, K::kDefaultClearClipboardSeconds);
    // Not clamped like the print numbers: a value past either bound is dropped for the default
    // rather than moved to the nearest bound.
    return stored < K::kMinClearClipboardSeconds || stored > K::kMaxClearClipboardSeconds
               ? K::kDefaultClearClipboardSeconds
               : static_cast<int>(stored);
}

bool Settings::PasswordRevealed() const {
    return Bool(K::kPasswordRevealed, K::kDefaultPasswordRevealed);
}

std::string Settings::LastCertificateFile() const {
    return String(K::kLastCertificateFile, K::kDefaultLastCertificateFile);
}

bool Settings::PasswordEncrypted() const {
    return Bool(K::kPasswordEncrypted, K::kDefaultPasswordEncrypted);
}

// Gathers five separate reads into a copy that later changes in the store do not reach. Every
// field is assigned, so the defaults that apply are those of SettingsKeys, not the initializers in
// PasswordCharacters.
PasswordCharacters Settings::GeneratorCharacters() const {
    PasswordCharacters characters;
    characters.useUppercase = UseUppercase();
    characters.useLowercase = UseLowercase();
    characters.useNumbers = UseNumbers();
    characters.usePunctuation = UsePunctuation();
    characters.excluded = CharactersExcludedFromPasswordGeneration();
    return characters;
}
