#pragma once

// What the settings targets share: every setting as the program reads and
// writes it, and the stored texts an input stands for.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <wx/confbase.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/string.h>

#include "core/settings/Setting.h"
#include "core/settings/Settings.h"
#include "fuzz/FuzzCheck.h"
#include "gui/store/ConfigSettingsSink.h"
#include "gui/store/ConfigSettingsSource.h"
#include "gui/store/SettingsStore.h"

namespace settingsfuzz {

/// Every setting's key.
inline std::vector<const char*> EveryKey() {
    std::vector<const char*> keys;
    for (const AnySetting setting : Setting::kAll) {
        keys.push_back(Setting::KeyOf(setting));
    }
    return keys;
}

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
    for (const char* key : EveryKey()) {
        const std::string path = key;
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

/// Reads every setting as the program does and writes the value used back
/// as the program writes it (booleans flipped); unless a key may be locked,
/// the program must then use what was written. Each write reaches the file
/// exactly when the store uses it, the session keeping it either way.
inline void ReadAndWriteEveryKey(wxConfigBase& store, bool writesStick, bool fileUsed) {
    const ConfigSettingsSource source(&store);
    const Settings settings(&source);
    ConfigSettingsSink sink(&store);
    const auto readAndWrite = [&](const auto* setting) {
        using Type = std::decay_t<decltype(*setting)>;
        const char* key = setting->key;
        if constexpr (std::is_same_v<Type, BoolSetting>) {
            const bool value = settings.Read(*setting);
            FUZZ_CHECK(sink.Write(*setting, !value) == fileUsed);
            FUZZ_CHECK(!writesStick || settings.Read(*setting) == !value);
        } else if constexpr (std::is_same_v<Type, NumberSetting>) {
            // The store's own reading, before the range.
            long stored = 0;
            const bool present = store.Read(key, &stored);
            // The toolkit's int reading refuses INT_MAX itself.
            FUZZ_CHECK(!present || (stored >= INT_MIN && stored < INT_MAX));
            int asInt = 0;
            FUZZ_CHECK(store.Read(key, &asInt) == present);
            FUZZ_CHECK(!present || asInt == stored);
            const int held = settings.Read(*setting).value;
            FUZZ_CHECK(held >= setting->min && held <= setting->max);
            FUZZ_CHECK(sink.Write(*setting, held) == fileUsed);
            FUZZ_CHECK(!writesStick || store.ReadLong(key, -1) == held);
            FUZZ_CHECK(!writesStick || settings.Read(*setting).value == held);
        } else {
            wxString stored;
            const bool present = store.Read(key, &stored);
            const std::string value = settings.Read(*setting);
            // Nothing is lost on the way to UTF-8.
            FUZZ_CHECK(!present || wxString::FromUTF8(value) == stored);
            FUZZ_CHECK(sink.Write(*setting, value) == fileUsed);
            FUZZ_CHECK(!writesStick || settings.Read(*setting) == value);
        }
    };
    for (const AnySetting setting : Setting::kAll) {
        std::visit(readAndWrite, setting);
    }
}

}  // namespace settingsfuzz
