// The settings store with any stored text: a per-user or machine-wide file
// of any content, or any value under every key. Every key is read as the
// program reads it, held to the range its reader keeps, and written back;
// what is written must read back unchanged.

#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/init.h>
#include <wx/log.h>
#include <wx/string.h>

#include "core/settings/PrintSettingRanges.h"
#include "core/settings/SettingsKeys.h"
#include "fuzz/FuzzCheck.h"
#include "gui/store/SettingsStore.h"

namespace {

namespace K = SettingsKeys;

enum class Type { kBool, kInt, kString };

struct Key {
    const char* name;
    Type type;
    long defaultNumber;       // booleans and integers
    const char* defaultText;  // strings
    PrintSettingRange range;  // integers: what the reader holds the value to
};

const Key kKeys[] = {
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
};

std::string g_dir;
std::string g_userFile;
std::string g_systemFile;

void WriteWhole(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);
}

void RemoveFiles() {
    std::remove(g_userFile.c_str());
    std::remove(g_systemFile.c_str());
    ::rmdir(g_dir.c_str());
}

// The toolkit's assertions are bugs here, not messages.
void AbortOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                   const wxString& msg) {
    std::fprintf(
        stderr, "toolkit assertion %s in %s at %s:%d: %s\n",
        static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(func.utf8_str()),
        static_cast<const char*>(file.utf8_str()), line, static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

/// "[Group]\nName=value\n" for every key.
std::string EveryKeyHolding(const std::string& value) {
    std::string file;
    for (const Key& key : kKeys) {
        const std::string path = key.name;
        const std::size_t slash = path.find('/');
        file += "[" + path.substr(0, slash) + "]\n" + path.substr(slash + 1) + "=" + value + "\n";
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    FUZZ_CHECK(toolkit.IsOk());
    wxSetAssertHandler(&AbortOnAssert);
    wxLog::EnableLogging(false);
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
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0:
            WriteWhole(g_userFile, text);
            WriteWhole(g_systemFile, "");
            break;
        case 1:
            WriteWhole(g_userFile, "");
            WriteWhole(g_systemFile, text);
            break;
        default:
            WriteWhole(g_userFile, EveryKeyHolding(text));
            WriteWhole(g_systemFile, "");
            break;
    }

    // A key whose name begins with '!' is locked: the toolkit keeps its value
    // and ignores writes. Where one may be, writes are not read back.
    const bool writesStick = text.find('!') == std::string::npos;

    SettingsStore store(g_userFile, g_systemFile);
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

    // A path in any script, whatever the file held before.
    const wxString path = wxString::FromUTF8("/home/\xD0\x94\xD0\xBE\xD0\xBA/\xE2\x82\xAC.pem");
    FUZZ_CHECK(store.Write(K::kLastCertificateFile, path));
    FUZZ_CHECK(!writesStick ||
               SettingsStore(g_userFile, g_systemFile).Read(K::kLastCertificateFile, "") == path);

    // Any text the user can type, stored and read back as typed.
    const wxString typed = wxString::FromUTF8(text.data(), text.size());
    if (writesStick && !typed.empty() && typed.find(wxUniChar(0)) == wxString::npos) {
        FUZZ_CHECK(store.Write(K::kCharactersExcludedFromPasswordGeneration, typed));
        FUZZ_CHECK(store.Read(K::kCharactersExcludedFromPasswordGeneration, wxString()) == typed);
        SettingsStore again(g_userFile, g_systemFile);
        FUZZ_CHECK(again.Read(K::kCharactersExcludedFromPasswordGeneration, wxString()) == typed);
    }
    return 0;
}
