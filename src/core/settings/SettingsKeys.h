#pragma once

#include "core/settings/Setting.h"

/// The settings' keys, defaults and ranges by the names callers have long
/// used, each taken from its setting.
namespace SettingsKeys {

inline constexpr const char* kCopyToClipboard = Setting::kCopyToClipboard.key;
inline constexpr const char* kPasswordLength = Setting::kPasswordLength.key;
inline constexpr const char* kPrintSize = Setting::kPrintSize.key;
inline constexpr const char* kPrintPixelsPerBarcodeDot = Setting::kPrintPixelsPerBarcodeDot.key;
inline constexpr const char* kPrintBarcodeMarginDots = Setting::kPrintBarcodeMarginDots.key;
inline constexpr const char* kPrintBarcodeDPI = Setting::kPrintBarcodeDpi.key;
inline constexpr const char* kPrintPointSize = Setting::kPrintPointSize.key;
inline constexpr const char* kUseUppercase = Setting::kUseUppercase.key;
inline constexpr const char* kUseLowercase = Setting::kUseLowercase.key;
inline constexpr const char* kUseNumbers = Setting::kUseNumbers.key;
inline constexpr const char* kUsePunctuation = Setting::kUsePunctuation.key;
inline constexpr const char* kCharactersExcludedFromPasswordGeneration =
    Setting::kCharactersExcludedFromPasswordGeneration.key;
inline constexpr const char* kDumpCMS = Setting::kDumpCms.key;
inline constexpr const char* kDumpCMSDir = Setting::kDumpCmsDirectory.key;
inline constexpr const char* kClearClipboardSeconds = Setting::kClearClipboardSeconds.key;
inline constexpr const char* kPasswordRevealed = Setting::kPasswordRevealed.key;
inline constexpr const char* kLastCertificateFile = Setting::kLastCertificateFile.key;
inline constexpr const char* kPasswordEncrypted = Setting::kPasswordEncrypted.key;

constexpr bool kDefaultCopyToClipboard = Setting::kCopyToClipboard.fallback;
constexpr int kDefaultPasswordLength = Setting::kPasswordLength.fallback;
constexpr int kDefaultPrintSize = Setting::kPrintSize.fallback;
constexpr int kDefaultPrintPixelsPerBarcodeDot = Setting::kPrintPixelsPerBarcodeDot.fallback;
constexpr int kDefaultPrintBarcodeMarginDots = Setting::kPrintBarcodeMarginDots.fallback;
constexpr int kDefaultPrintBarcodeDPI = Setting::kPrintBarcodeDpi.fallback;
constexpr int kDefaultPrintPointSize = Setting::kPrintPointSize.fallback;
constexpr bool kDefaultUseUppercase = Setting::kUseUppercase.fallback;
constexpr bool kDefaultUseLowercase = Setting::kUseLowercase.fallback;
constexpr bool kDefaultUseNumbers = Setting::kUseNumbers.fallback;
constexpr bool kDefaultUsePunctuation = Setting::kUsePunctuation.fallback;
constexpr const char* kDefaultCharactersExcludedFromPasswordGeneration =
    Setting::kCharactersExcludedFromPasswordGeneration.fallback;
constexpr bool kDefaultDumpCMS = Setting::kDumpCms.fallback;
constexpr const char* kDefaultDumpCMSDir = Setting::kDumpCmsDirectory.fallback;
constexpr int kDefaultClearClipboardSeconds = Setting::kClearClipboardSeconds.fallback;
constexpr bool kDefaultPasswordRevealed = Setting::kPasswordRevealed.fallback;
constexpr const char* kDefaultLastCertificateFile = Setting::kLastCertificateFile.fallback;
constexpr bool kDefaultPasswordEncrypted = Setting::kPasswordEncrypted.fallback;

constexpr int kMinPasswordLength = Setting::kPasswordLength.min;
constexpr int kMaxPasswordLength = Setting::kPasswordLength.max;
constexpr int kMinPrintSize = Setting::kPrintSize.min;
constexpr int kMaxPrintSize = Setting::kPrintSize.max;
constexpr int kMinPrintPixelsPerBarcodeDot = Setting::kPrintPixelsPerBarcodeDot.min;
constexpr int kMaxPrintPixelsPerBarcodeDot = Setting::kPrintPixelsPerBarcodeDot.max;
constexpr int kMinPrintBarcodeMarginDots = Setting::kPrintBarcodeMarginDots.min;
constexpr int kMaxPrintBarcodeMarginDots = Setting::kPrintBarcodeMarginDots.max;
constexpr int kMinClearClipboardSeconds = Setting::kClearClipboardSeconds.min;
constexpr int kMaxClearClipboardSeconds = Setting::kClearClipboardSeconds.max;

/// Store identity: application and vendor names.
extern const char* const kAppName;
extern const char* const kVendorName;

}  // namespace SettingsKeys
