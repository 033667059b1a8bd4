#pragma once

/// Every settings key, defined once, with the default each reader passes.
/// Keys are Group/Name paths relative to the store's root.
namespace SettingsKeys {

extern const char* const kCopyToClipboard;
extern const char* const kPasswordLength;
extern const char* const kPrintSize;
extern const char* const kPrintPixelsPerBarcodeDot;
extern const char* const kPrintBarcodeMarginDots;
extern const char* const kPrintBarcodeDPI;
extern const char* const kPrintPointSize;
extern const char* const kUseUppercase;
extern const char* const kUseLowercase;
extern const char* const kUseNumbers;
extern const char* const kUsePunctuation;
extern const char* const kCharactersExcludedFromPasswordGeneration;
extern const char* const kDumpCMS;
extern const char* const kDumpCMSDir;
extern const char* const kClearClipboardSeconds;
extern const char* const kPasswordRevealed;
extern const char* const kLastCertificateFile;
extern const char* const kPasswordEncrypted;

constexpr bool kDefaultCopyToClipboard = true;
constexpr int kDefaultPasswordLength = 64;
constexpr int kDefaultPrintSize = 10;  // tenths of an inch
constexpr int kDefaultPrintPixelsPerBarcodeDot = 64;
constexpr int kDefaultPrintBarcodeMarginDots = 8;
constexpr int kDefaultPrintBarcodeDPI = 600;
constexpr int kDefaultPrintPointSize = 12;
constexpr bool kDefaultUseUppercase = true;
constexpr bool kDefaultUseLowercase = true;
constexpr bool kDefaultUseNumbers = true;
constexpr bool kDefaultUsePunctuation = true;
constexpr const char* kDefaultCharactersExcludedFromPasswordGeneration = "";
constexpr bool kDefaultDumpCMS = false;
constexpr const char* kDefaultDumpCMSDir = "";
// Seconds until the clipboard is cleared of what Quorell put there; 0 never clears.
constexpr int kDefaultClearClipboardSeconds = 60;
constexpr bool kDefaultPasswordRevealed = false;
constexpr const char* kDefaultLastCertificateFile = "";
constexpr bool kDefaultPasswordEncrypted = false;

// Ranges the program allows where a stored value controls a size.
constexpr int kMinPasswordLength = 8;
constexpr int kMaxPasswordLength = 255;
constexpr int kMinPrintSize = 5;
constexpr int kMaxPrintSize = 80;
constexpr int kMinPrintPixelsPerBarcodeDot = 1;
constexpr int kMaxPrintPixelsPerBarcodeDot = 255;
constexpr int kMinPrintBarcodeMarginDots = 1;
constexpr int kMaxPrintBarcodeMarginDots = 16;
constexpr int kMinClearClipboardSeconds = 0;
constexpr int kMaxClearClipboardSeconds = 3600;

/// Store identity: application and vendor names.
extern const char* const kAppName;
extern const char* const kVendorName;

}  // namespace SettingsKeys
