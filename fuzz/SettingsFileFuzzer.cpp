// The settings store on real files with any stored text: a per-user or
// machine-wide file of any content, or any value under every key. Every key
// is read as the program reads it, held to the range its reader keeps, and
// written back through the file (lock, re-read, merge, rename); what is
// written must read back unchanged. Slow: each input is some twenty saves.
// It reaches what fuzz_settings cannot: the machine-wide file under the
// user's, and a store reading back what another one saved.

#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/string.h>

#include "fuzz/FuzzCheck.h"
#include "fuzz/SettingsFuzzKeys.h"
#include "gui/store/SettingsStore.h"

namespace {

using namespace settingsfuzz;

std::string g_dir;
std::string g_userFile;
std::string g_systemFile;

void WriteWhole(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);
}

std::string ReadWhole(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    std::string bytes;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, n);
    }
    FUZZ_CHECK(std::ferror(file) == 0);
    FUZZ_CHECK(std::fclose(file) == 0);
    return bytes;
}

void RemoveFiles() {
    std::remove(g_userFile.c_str());
    std::remove(g_systemFile.c_str());
    ::rmdir(g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartToolkit();
    // Every input writes the files several times: memory is faster than disk.
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string dir = std::string(base) + "/quorell-settings-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(dir.data()) != nullptr);
    g_dir = dir;
    g_userFile = g_dir + "/Quorell.conf";
    g_systemFile = g_dir + "/system.conf";
    std::atexit(RemoveFiles);
    // A variable that stored strings may refer to.
    ::setenv("QUORELL_FUZZ_DIR", g_dir.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string text = StoredText(data, size);
    std::string user;
    std::string system;
    switch (data[0] % 3) {
        case 0:
            user = text;
            break;
        case 1:
            system = text;
            break;
        default:
            user = EveryKeyHolding(text);
            break;
    }
    WriteWhole(g_userFile, user);
    WriteWhole(g_systemFile, system);

    const bool writesStick = WritesStick(text);
    // A refused machine-wide file leaves the user's in use.
    const bool used = !Refused(user);

    {
        SettingsStore store(g_userFile, g_systemFile);
        // Each save parses the whole file again: a large one gets one save,
        // not twenty, or the run would time out in the parser.
        const bool large = user.size() + system.size() > 64 * 1024;
        if (!large) {
            ReadAndWriteEveryKey(store, writesStick, used);
        }

        // A path in any script, whatever the file held before.
        const wxString path = wxString::FromUTF8("/home/\xD0\x94\xD0\xBE\xD0\xBA/\xE2\x82\xAC.pem");
        FUZZ_CHECK(store.Write(Setting::kLastCertificateFile.key, path) == used);
        // What was saved reads back, unless the saves took the file past the
        // size the store reads.
        const auto readsBack = [&] { return used && !Refused(ReadWhole(g_userFile)); };
        FUZZ_CHECK(
            !readsBack() || !writesStick ||
            SettingsStore(g_userFile, g_systemFile).Read(Setting::kLastCertificateFile.key, "") ==
                path);

        // Any text the user can type, stored and read back as typed.
        const wxString typed = Typed(text);
        if (writesStick && !typed.empty() && !large) {
            FUZZ_CHECK(store.Write(Setting::kCharactersExcludedFromPasswordGeneration.key, typed) ==
                       used);
            FUZZ_CHECK(store.Read(Setting::kCharactersExcludedFromPasswordGeneration.key,
                                  wxString()) == typed);
            SettingsStore again(g_userFile, g_systemFile);
            FUZZ_CHECK(!readsBack() ||
                       again.Read(Setting::kCharactersExcludedFromPasswordGeneration.key,
                                  wxString()) == typed);
        }
    }
    // A file the store refused is kept as it was, also when the store goes;
    // the machine-wide one is never written.
    FUZZ_CHECK(used || ReadWhole(g_userFile) == user);
    FUZZ_CHECK(ReadWhole(g_systemFile) == system);
    return 0;
}
