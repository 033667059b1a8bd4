#pragma once

// What the settings targets share: every key as the program reads it, and
// the stored texts an input stands for.

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/confbase.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/string.h>

#include "core/settings/PrintSettingRanges.h"
#include "core/settings/SettingsKeys.h"
#include "fuzz/FuzzCheck.h"

namespace settingsfuzz {

namespace K = SettingsKeys;

enum class Type { kBool, kInt, kString };

struct Key {
    const char* name;
    Type type;
    long defaultNumber;       // booleans and integers
    const char* defaultText;  // strings
    PrintSettingRange range;  // integers: what the reader holds the value to
};

inline const Key kKeys[] = {
    {K::kCopyToClipboard, Type::kBool, K::kDefaultCopyToClipboard, nullptr, {0, 1}},
    {K::kPasswordLength,
     Type::kInt,
     K::kDefaultPasswordLength,
     nullptr,
     {K::kMinPasswordLength, K::kMaxPasswordLength}},
    {K::kPrintSize, Type::kInt, K::kDefaultPrintSize, nullptr, PrintSettingRanges::kSize},
    {K::kPrintPixelsPerBarcodeDot, Type::kInt, K::kDefaultPrintPixelsPerBarcodeDot, nullptr,
     PrintSettingRanges::kPixelsPerDot},
    {K::kPrintBarcodeMarginDots, Type::kInt, K::kDefaultPrintBarcodeMarginDots, nullptr,
     PrintSettingRanges::kMarginDots},
    {K::kPrintBarcodeDPI, Type::kInt, K::kDefaultPrintBarcodeDPI, nullptr,
     PrintSettingRanges::kDpi},
    {K::kPrintPointSize, Type::kInt, K::kDefaultPrintPointSize, nullptr,
     PrintSettingRanges::kPointSize},
    {K::kUseUppercase, Type::kBool, K::kDefaultUseUppercase, nullptr, {0, 1}},
    {K::kUseLowercase, Type::kBool, K::kDefaultUseLowercase, nullptr, {0, 1}},
    {K::kUseNumbers, Type::kBool, K::kDefaultUseNumbers, nullptr, {0, 1}},
    {K::kUsePunctuation, Type::kBool, K::kDefaultUsePunctuation, nullptr, {0, 1}},
    {K::kCharactersExcludedFromPasswordGeneration,
     Type::kString,
     0,
     K::kDefaultCharactersExcludedFromPasswordGeneration,
     {0, 0}},
    {K::kDumpCMS, Type::kBool, K::kDefaultDumpCMS, nullptr, {0, 1}},
    {K::kDumpCMSDir, Type::kString, 0, K::kDefaultDumpCMSDir, {0, 0}},
    {K::kPasswordRevealed, Type::kBool, K::kDefaultPasswordRevealed, nullptr, {0, 1}},
    {K::kLastCertificateFile, Type::kString, 0, K::kDefaultLastCertificateFile, {0, 0}},
    {K::kPasswordEncrypted, Type::kBool, K::kDefaultPasswordEncrypted, nullptr, {0, 1}},
    {K::kClearClipboardSeconds,
     Type::kInt,
     K::kDefaultClearClipboardSeconds,
     nullptr,
     {K::kMinClearClipboardSeconds, K::kMaxClearClipboardSeconds}},
};

/// The toolkit's assertions are bugs here, not messages.
inline void AbortOnAssert(const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& msg) {
    std::fprintf(
        stderr, "toolkit assertion %s in %s at %s:%d: %s\n",
        static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(func.utf8_str()),
        static_cast<const char*>(file.utf8_str()), line, static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

/// The toolkit started once, quiet, its assertions findings.
inline void StartToolkit() {
    static wxInitializer toolkit;
    FUZZ_CHECK(toolkit.IsOk());
    wxSetAssertHandler(&AbortOnAssert);
    wxLog::EnableLogging(false);
}

/// Every key holding `value`, each group's keys under one header.
inline std::string EveryKeyHolding(const std::string& value) {
    std::string file;
    std::string group;
    for (const Key& key : kKeys) {
        const std::string path = key.name;
        const std::size_t slash = path.find('/');
        if (path.compare(0, slash, group) != 0 || group.size() != slash) {
            group = path.substr(0, slash);
            file += "[" + group + "]\n";
        }
        file += path.substr(slash + 1) + "=" + value + "\n";
    }
    return file;
}

/// A key whose name begins with '!' is locked: the toolkit keeps its value
/// and ignores writes. Where one may be, writes are not read back.
inline bool WritesStick(const std::string& text) {
    return text.find('!') == std::string::npos;
}

/// The input as text a user can type: valid UTF-8 of Unicode characters
/// (wxString::FromUTF8 lets sequences beyond U+10FFFF through), no NUL;
/// empty when it is none.
inline wxString Typed(const std::string& text) {
    const wxString typed = wxString::FromUTF8(text.data(), text.size());
    for (const wxUniChar c : typed) {
        if (c == 0 || c.GetValue() > 0x10FFFF) {
            return wxString();
        }
    }
    return typed;
}

/// Reads every key as the program does, holds it to its reader's range and
/// writes it back (booleans flipped); unless a key may be locked, what was
/// written must read back.
inline void ReadAndWriteEveryKey(wxConfigBase& store, bool writesStick) {
    for (const Key& key : kKeys) {
        switch (key.type) {
            case Type::kBool: {
                const bool value = store.ReadBool(key.name, key.defaultNumber != 0);
                FUZZ_CHECK(store.Write(key.name, !value));
                FUZZ_CHECK(!writesStick || store.ReadBool(key.name, value) == !value);
                break;
            }
            case Type::kInt: {
                const long value = store.ReadLong(key.name, key.defaultNumber);
                // The toolkit's int reading refuses INT_MAX itself.
                FUZZ_CHECK(value >= INT_MIN && value < INT_MAX);
                int asInt = 0;
                store.Read(key.name, &asInt, static_cast<int>(key.defaultNumber));
                FUZZ_CHECK(asInt == value);
                const int held = key.range.Clamp(value);
                FUZZ_CHECK(held >= key.range.min && held <= key.range.max);
                FUZZ_CHECK(store.Write(key.name, static_cast<long>(held)));
                FUZZ_CHECK(!writesStick || store.ReadLong(key.name, -1) == held);
                break;
            }
            case Type::kString: {
                const wxString value = store.Read(key.name, wxString(key.defaultText));
                FUZZ_CHECK(store.Write(key.name, value));
                FUZZ_CHECK(!writesStick || store.Read(key.name, wxString()) == value);
                break;
            }
        }
    }
}

}  // namespace settingsfuzz
