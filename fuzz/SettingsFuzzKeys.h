#pragma once

// What the settings targets share: every key as the program reads it, and
// the stored texts an input stands for.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/confbase.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/string.h>

#include "core/settings/PrintSettingRanges.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsKeys.h"
#include "fuzz/FuzzCheck.h"
#include "gui/store/ConfigSettingsSource.h"
#include "gui/store/SettingsStore.h"

namespace settingsfuzz {

namespace K = SettingsKeys;

enum class Type { kBool, kInt, kString };

struct Key {
    const char* name;
    Type type;
    /// Booleans and integers as the program uses them.
    long (*number)(const Settings&);
    /// Strings as the program uses them, UTF-8.
    std::string (*text)(const Settings&);
    PrintSettingRange range;  // integers: the range the program holds them to
};

using S = const Settings&;

inline const Key kKeys[] = {
    {K::kCopyToClipboard,
     Type::kBool,
     [](S s) -> long { return s.CopyToClipboard(); },
     nullptr,
     {0, 1}},
    {K::kPasswordLength,
     Type::kInt,
     [](S s) -> long { return s.PasswordLength().value; },
     nullptr,
     {K::kMinPasswordLength, K::kMaxPasswordLength}},
    {K::kPrintSize, Type::kInt, [](S s) -> long { return s.PrintSize(); }, nullptr,
     PrintSettingRanges::kSize},
    {K::kPrintPixelsPerBarcodeDot, Type::kInt,
     [](S s) -> long { return s.PrintPixelsPerBarcodeDot(); }, nullptr,
     PrintSettingRanges::kPixelsPerDot},
    {K::kPrintBarcodeMarginDots, Type::kInt, [](S s) -> long { return s.PrintBarcodeMarginDots(); },
     nullptr, PrintSettingRanges::kMarginDots},
    {K::kPrintBarcodeDPI, Type::kInt, [](S s) -> long { return s.PrintBarcodeDpi(); }, nullptr,
     PrintSettingRanges::kDpi},
    {K::kPrintPointSize, Type::kInt, [](S s) -> long { return s.PrintPointSize(); }, nullptr,
     PrintSettingRanges::kPointSize},
    {K::kUseUppercase, Type::kBool, [](S s) -> long { return s.UseUppercase(); }, nullptr, {0, 1}},
    {K::kUseLowercase, Type::kBool, [](S s) -> long { return s.UseLowercase(); }, nullptr, {0, 1}},
    {K::kUseNumbers, Type::kBool, [](S s) -> long { return s.UseNumbers(); }, nullptr, {0, 1}},
    {K::kUsePunctuation,
     Type::kBool,
     [](S s) -> long { return s.UsePunctuation(); },
     nullptr,
     {0, 1}},
    {K::kCharactersExcludedFromPasswordGeneration,
     Type::kString,
     nullptr,
     [](S s) { return s.CharactersExcludedFromPasswordGeneration(); },
     {0, 0}},
    {K::kDumpCMS, Type::kBool, [](S s) -> long { return s.DumpCms(); }, nullptr, {0, 1}},
    {K::kDumpCMSDir, Type::kString, nullptr, [](S s) { return s.DumpCmsDirectory(); }, {0, 0}},
    {K::kPasswordRevealed,
     Type::kBool,
     [](S s) -> long { return s.PasswordRevealed(); },
     nullptr,
     {0, 1}},
    {K::kLastCertificateFile,
     Type::kString,
     nullptr,
     [](S s) { return s.LastCertificateFile(); },
     {0, 0}},
    {K::kPasswordEncrypted,
     Type::kBool,
     [](S s) -> long { return s.PasswordEncrypted(); },
     nullptr,
     {0, 1}},
    {K::kClearClipboardSeconds,
     Type::kInt,
     [](S s) -> long { return s.ClearClipboardSeconds(); },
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

/// The stored text an input stands for, after its mode byte: the text as it
/// is, or, when the mode byte is 0xF0 or more, a deep one. Inputs stay
/// small, while a group header that crashed the store was 200,000 levels
/// deep: there the first byte is a count, and the rest, cut at its first two
/// 0x1F bytes, a head, a part repeated that many times and a tail. Counts
/// from 128 stand for 2048 and more, up to some 260,000; the text grows to
/// just past the size the store reads. Only a part with a '/' and no line
/// break is repeated: a long line is what nests, while a file of a quarter
/// of a million short lines only takes seconds to parse under ASan.
inline std::string StoredText(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // One input in sixteen: deep ones are slow, the rest find the other faults.
    if (data[0] < 0xF0 || text.empty()) {
        return text;
    }
    const unsigned char count = static_cast<unsigned char>(text[0]);
    const std::size_t times = count < 128 ? count : (count - 127u) * 2048u;
    const std::size_t headEnd = std::min(text.find('\x1F', 1), text.size());
    const std::size_t partEnd = std::min(text.find('\x1F', headEnd + 1), text.size());
    const std::string head = text.substr(1, headEnd - 1);
    const std::string part =
        headEnd < text.size() ? text.substr(headEnd + 1, partEnd - headEnd - 1) : std::string();
    const std::string tail = partEnd < text.size() ? text.substr(partEnd + 1) : std::string();
    std::string deep = head;
    const bool nests =
        part.find('/') != std::string::npos && part.find_first_of("\r\n") == std::string::npos;
    const std::size_t limit = static_cast<std::size_t>(SettingsStore::kMaxFileSize) + 1;
    for (std::size_t i = 0; i < (nests ? times : 1) && deep.size() <= limit; ++i) {
        deep += part;
    }
    return deep + tail;
}

/// Whether the store leaves a file of `text` unread, and so unwritten.
inline bool Refused(const std::string& text) {
    return text.size() > static_cast<std::size_t>(SettingsStore::kMaxFileSize) ||
           SettingsStore::NestingDepth(text) > SettingsStore::kMaxNesting;
}

/// A key whose name begins with '!' is locked: the toolkit keeps its value
/// and ignores writes. Where one may be, writes are not read back.
inline bool WritesStick(const std::string& text) {
    return text.find('!') == std::string::npos;
}

/// The input as text a user can type: valid UTF-8 of Unicode characters
/// (wxString::FromUTF8 lets sequences beyond U+10FFFF through), no NUL, at
/// most the 65534 characters a GTK field holds; empty when it is none.
inline wxString Typed(const std::string& text) {
    if (text.size() > 4 * 65534) {
        return wxString();
    }
    const wxString typed = wxString::FromUTF8(text.data(), text.size());
    if (typed.length() > 65534) {
        return wxString();
    }
    for (const wxUniChar c : typed) {
        if (c == 0 || c.GetValue() > 0x10FFFF) {
            return wxString();
        }
    }
    return typed;
}

/// Reads every key as the program does, through its accessor, and writes
/// the value used back (booleans flipped); unless a key may be locked, the
/// program must then use what was written. Each write reaches the file
/// exactly when the store uses it, the session keeping it either way.
inline void ReadAndWriteEveryKey(wxConfigBase& store, bool writesStick, bool fileUsed) {
    const ConfigSettingsSource source(&store);
    const Settings settings(&source);
    for (const Key& key : kKeys) {
        switch (key.type) {
            case Type::kBool: {
                const bool value = key.number(settings) != 0;
                FUZZ_CHECK(store.Write(key.name, !value) == fileUsed);
                FUZZ_CHECK(!writesStick || (key.number(settings) != 0) == !value);
                break;
            }
            case Type::kInt: {
                // The store's own reading, before the range.
                long stored = 0;
                const bool present = store.Read(key.name, &stored);
                // The toolkit's int reading refuses INT_MAX itself.
                FUZZ_CHECK(!present || (stored >= INT_MIN && stored < INT_MAX));
                int asInt = 0;
                FUZZ_CHECK(store.Read(key.name, &asInt) == present);
                FUZZ_CHECK(!present || asInt == stored);
                const long held = key.number(settings);
                FUZZ_CHECK(held >= key.range.min && held <= key.range.max);
                FUZZ_CHECK(store.Write(key.name, held) == fileUsed);
                FUZZ_CHECK(!writesStick || store.ReadLong(key.name, -1) == held);
                FUZZ_CHECK(!writesStick || key.number(settings) == held);
                break;
            }
            case Type::kString: {
                wxString stored;
                const bool present = store.Read(key.name, &stored);
                const std::string value = key.text(settings);
                // Nothing is lost on the way to UTF-8.
                FUZZ_CHECK(!present || wxString::FromUTF8(value) == stored);
                FUZZ_CHECK(store.Write(key.name, wxString::FromUTF8(value)) == fileUsed);
                FUZZ_CHECK(!writesStick || key.text(settings) == value);
                break;
            }
        }
    }
}

}  // namespace settingsfuzz
