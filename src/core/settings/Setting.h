#pragma once

#include <cstddef>
#include <variant>

/// One setting: its key (a Group/Name path relative to the store's root),
/// the type it is read and written as, and the default a reader gets where
/// the store has no value of that type.
struct BoolSetting {
    const char* key;
    bool fallback;
};

/// A number the program holds to min ... max when it reads it, so that a
/// hand-edited store can neither hang nor crash what uses it. Writes store
/// the number as given.
struct NumberSetting {
    /// What a stored number outside the range reads as.
    enum class OutOfRange { kNearestEnd, kDefault };

    const char* key;
    int fallback;
    int min;
    int max;
    OutOfRange outOfRange = OutOfRange::kNearestEnd;
};

/// UTF-8, exactly as stored.
struct TextSetting {
    const char* key;
    const char* fallback;
};

using AnySetting = std::variant<const BoolSetting*, const NumberSetting*, const TextSetting*>;

/// Every setting, defined once; readers, writers, the tests and the fuzzer
/// take key, default and range from here.
namespace Setting {

inline constexpr BoolSetting kCopyToClipboard{"PasswordGeneration/CopyToClipboard", true};
/// The generation dialog's range.
inline constexpr NumberSetting kPasswordLength{"PasswordGeneration/PasswordLength", 64, 8, 255};
/// Tenths of an inch.
inline constexpr NumberSetting kPrintSize{"Preferences/PrintSize", 10, 5, 80};
inline constexpr NumberSetting kPrintPixelsPerBarcodeDot{"Preferences/PrintPixelsPerBarcodeDot", 64,
                                                         1, 255};
inline constexpr NumberSetting kPrintBarcodeMarginDots{"Preferences/PrintBarcodeMarginDots", 8, 1,
                                                       16};
// Set only from outside the program. Printing draws shapes on the printer's
// own grid, so nothing in the program reads a resolution: this range is what
// the settings checks hold a stored one to.
inline constexpr NumberSetting kPrintBarcodeDpi{"Preferences/PrintBarcodeDPI", 600, 1, 1000000};
// A caption of two inches is the most a page can want.
inline constexpr NumberSetting kPrintPointSize{"Preferences/PrintPointSize", 12, 1, 144};
inline constexpr BoolSetting kUseUppercase{"Preferences/UseUppercase", true};
inline constexpr BoolSetting kUseLowercase{"Preferences/UseLowercase", true};
inline constexpr BoolSetting kUseNumbers{"Preferences/UseNumbers", true};
inline constexpr BoolSetting kUsePunctuation{"Preferences/UsePunctuation", true};
inline constexpr TextSetting kCharactersExcludedFromPasswordGeneration{
    "Preferences/CharactersExcludedFromPasswordGeneration", ""};
inline constexpr BoolSetting kDumpCms{"Preferences/DumpCMS", false};
/// Empty: no dump.
inline constexpr TextSetting kDumpCmsDirectory{"Preferences/DumpCMSDir", ""};
inline constexpr BoolSetting kPasswordRevealed{"ApplicationState/PasswordRevealed", false};
inline constexpr TextSetting kLastCertificateFile{"ApplicationState/LastCertificateFile", ""};
inline constexpr BoolSetting kPasswordEncrypted{"ApplicationState/PasswordEncrypted", false};
/// Seconds until the clipboard is cleared of what Quorell put there; 0 never
/// clears. Outside the preferences' range the default, never the nearest
/// end, so a hand-edited store can neither switch clearing off nor push it
/// out of reach.
inline constexpr NumberSetting kClearClipboardSeconds{"Preferences/ClearClipboardSeconds", 60, 0,
                                                      3600, NumberSetting::OutOfRange::kDefault};

inline constexpr AnySetting kAll[] = {
    &kCopyToClipboard,
    &kPasswordLength,
    &kPrintSize,
    &kPrintPixelsPerBarcodeDot,
    &kPrintBarcodeMarginDots,
    &kPrintBarcodeDpi,
    &kPrintPointSize,
    &kUseUppercase,
    &kUseLowercase,
    &kUseNumbers,
    &kUsePunctuation,
    &kCharactersExcludedFromPasswordGeneration,
    &kDumpCms,
    &kDumpCmsDirectory,
    &kPasswordRevealed,
    &kLastCertificateFile,
    &kPasswordEncrypted,
    &kClearClipboardSeconds,
};

/// The key of any setting.
inline const char* KeyOf(AnySetting setting) {
    return std::visit([](const auto* s) { return s->key; }, setting);
}

}  // namespace Setting
