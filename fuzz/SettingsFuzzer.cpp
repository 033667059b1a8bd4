// The settings file's parser and writer, in memory: a per-user file of any
// content, or any value under every key, read as the program reads it,
// every key held to its reader's range and written back. What is written
// must read back, and what a save would write must parse to the same keys
// and write out again unchanged. fuzz_settings_file takes the same inputs
// through real files.

#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

#include "fuzz/FuzzCheck.h"
#include "fuzz/SettingsFuzzKeys.h"
#include "gui/store/SettingsStore.h"

namespace {

using namespace settingsfuzz;

/// The saved text parses to the same values and is written out unchanged;
/// unless the store would refuse it (a large text stored under a key can
/// take it past the size it reads), and then it reads as nothing.
void CheckSavedText(const SettingsStore& store) {
    const std::string saved = store.Text();
    SettingsStore again(SettingsStore::InMemory{saved});
    if (Refused(saved)) {
        FUZZ_CHECK(again.Text().empty());
        return;
    }
    FUZZ_CHECK(again.Text() == saved);
    for (const char* key : EveryKey()) {
        wxString before;
        wxString after;
        const bool had = store.Read(key, &before);
        FUZZ_CHECK(again.Read(key, &after) == had);
        FUZZ_CHECK(before == after);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string text = StoredText(data, size);
    const int mode = data[0] % 3;
    const std::string file = mode == 2 ? EveryKeyHolding(text) : text;
    SettingsStore store(SettingsStore::InMemory{file});
    if (mode == 1) {
        // Saved untouched.
        CheckSavedText(store);
        return 0;
    }
    const bool writesStick = WritesStick(text);
    const bool used = !Refused(file);
    ReadAndWriteEveryKey(store, writesStick, used);
    // Any text the user can type, stored and read back as typed.
    const wxString typed = Typed(text);
    if (writesStick && !typed.empty()) {
        const TextSetting& excluded = Setting::kCharactersExcludedFromPasswordGeneration;
        FUZZ_CHECK(ConfigSettingsSink(&store).Write(excluded, typed) == used);
        FUZZ_CHECK(store.Read(excluded.key, wxString()) == typed);
    }
    CheckSavedText(store);
    return 0;
}
