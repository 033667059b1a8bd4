/*
 * Gives the declared keys and names one shared definition, so readers and writers of a setting use
 * the same text. That text is what locates a stored value: change it and values saved under the
 * old path are no longer found.
 */
#include "core/settings/SettingsKeys.h"

namespace SettingsKeys {

// The group does not follow from the subject: length and copying sit in PasswordGeneration, while
// the character-class switches that also shape a password sit in Preferences. Look up a key's path
// here instead of composing it.
const char* const kCopyToClipboard = "PasswordGeneration/CopyToClipboard";
const char* const kPasswordLength = "PasswordGeneration/PasswordLength";
const char* const kPrintSize = "Preferences/PrintSize";
const char* const kPrintPixelsPerBarcodeDot = "Preferences/PrintPixelsPerBarcodeDot";
const char* const kPrintBarcodeMarginDots = "Preferences/PrintBarcodeMarginDots";
const char* const kPrintBarcodeDPI = "Preferences/PrintBarcodeDPI";
const char* const kPrintPointSize = "Preferences/PrintPointSize";
const char* const kUseUppercase = "Preferences/UseUppercase";
const char* const kUseLowercase = "Preferences/UseLowercase";
const char* const kUseNumbers = "Preferences/UseNumbers";
const char* const kUsePunctuation = "Preferences/UsePunctuation";
const char* const kCharactersExcludedFromPasswordGeneration =
    "Preferences/CharactersExcludedFromPasswordGeneration";
const char* const kDumpCMS = "Preferences/DumpCMS";
const char* const kDumpCMSDir = "Preferences/DumpCMSDir";
const char* const kClearClipboardSeconds = "Preferences/ClearClipboardSeconds";
const char* const kPasswordRevealed = "ApplicationState/PasswordRevealed";
const char* const kLastCertificateFile = "ApplicationState/LastCertificateFile";
const char* const kPasswordEncrypted = "ApplicationState/PasswordEncrypted";

const char* const kAppName = "Quorell";
const char* const kVendorName = "Kestrovane";

}  // namespace SettingsKeys
