#include "gui/store/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <wx/convauto.h>
#include <wx/debug.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "core/settings/SettingsKeys.h"

namespace {

const char* const kFileName = "Quorell.conf";

bool IsNameChar(wxUniChar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

/// Parses a whole decimal number with optional surrounding blanks.
bool ParseInteger(wxString text, long long* value) {
    text.Trim(true).Trim(false);
    if (text.empty()) {
        return false;
    }
    const wxScopedCharBuffer narrow = text.utf8_str();
    const char* begin = narrow.data();
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 10);
    if (end == begin || *end != '\0') {
        return false;
    }
    // strtoll saturates on overflow, which is the nearest value anyway.
    *value = parsed;
    return true;
}

/// Switches the toolkit's assertions off for its lifetime.
class NoAssertions {
public:
    NoAssertions() : m_handler(wxSetAssertHandler(nullptr)) {}
    ~NoAssertions() { wxSetAssertHandler(m_handler); }
    NoAssertions(const NoAssertions&) = delete;
    NoAssertions& operator=(const NoAssertions&) = delete;

private:
    wxAssertHandler_t m_handler;
};

/// How the settings files are read and written. Read as the toolkit reads
/// text (a byte order mark, else UTF-8, else Latin-1), but written as UTF-8
/// always: a file read as Latin-1, or one whose bytes the toolkit decodes
/// beyond U+10FFFF, would otherwise refuse every later write of the file.
class SettingsFileEncoding : public wxMBConv {
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                   size_t srcLen = wxNO_LEN) const override {
        if (!DecodesToUnicode(src, srcLen)) {
            return wxConvISO8859_1.ToWChar(dst, dstLen, src, srcLen);
        }
        // A fresh one each time: it keeps what it found in the first bytes.
        return wxConvAuto().ToWChar(dst, dstLen, src, srcLen);
    }
    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                     size_t srcLen = wxNO_LEN) const override {
        return wxConvUTF8.FromWChar(dst, dstLen, src, srcLen);
    }
    // The toolkit owns the copy it asks for.
    wxMBConv* Clone() const override { return new SettingsFileEncoding; }

private:
    static bool DecodesToUnicode(const char* src, size_t srcLen) {
        const size_t length = wxConvAuto().ToWChar(nullptr, 0, src, srcLen);
        if (length == wxCONV_FAILED) {
            return false;
        }
        std::vector<wchar_t> text(length);
        wxConvAuto().ToWChar(text.data(), length, src, srcLen);
        return std::all_of(text.begin(), text.end(),
                           [](wchar_t c) { return static_cast<unsigned long>(c) <= 0x10FFFF; });
    }
};

void EnsureUserFile(const wxString& path) {
    const wxFileName name(path);
    if (!name.DirExists()) {
        // The freedesktop layout asks for 0700 on folders it creates.
        wxFileName::Mkdir(name.GetPath(), 0700, wxPATH_MKDIR_FULL);
    }
    const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

bool SettingsStore::FileStamp::operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
}

SettingsStore::SettingsStore() : SettingsStore(DefaultUserFile(), DefaultSystemFile()) {}

SettingsStore::SettingsStore(const wxString& userFile, const wxString& systemFile)
    : wxConfigBase(SettingsKeys::kAppName, SettingsKeys::kVendorName, wxString(), wxString(),
                   wxCONFIG_USE_GLOBAL_FILE),
      m_userFile(userFile),
      m_systemFile(systemFile) {
    // Expansion happens in DoReadString; the base class would expand twice.
    SetExpandEnvVars(false);
    EnsureUserFile(m_userFile);
    Load();
}

SettingsStore::~SettingsStore() = default;

wxString SettingsStore::DefaultUserFile() {
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || !wxFileName(base).IsAbsolute()) {
        // HOME when set, else the password database.
        base = wxFileName(wxGetHomeDir(), ".config").GetFullPath();
    }
    return wxFileName(base, kFileName).GetFullPath();
}

wxString SettingsStore::DefaultSystemFile() {
    return wxFileName("/etc", kFileName).GetFullPath();
}

wxString SettingsStore::ExpandReferences(const wxString& text) {
    wxString out;
    const size_t n = text.length();
    size_t i = 0;
    while (i < n) {
        const wxUniChar c = text[i];
        if (c == '\\' && i + 1 < n && (text[i + 1] == '$' || text[i + 1] == '%')) {
            out += text[i + 1];
            i += 2;
            continue;
        }
        if (c != '$' && c != '%') {
            out += c;
            ++i;
            continue;
        }
        // Work out the name and where the reference ends; keep the text
        // unchanged when it is not a complete reference.
        size_t nameStart = i + 1;
        wxUniChar close = 0;
        if (c == '%') {
            close = '%';
        } else if (nameStart < n && (text[nameStart] == '{' || text[nameStart] == '(')) {
            close = text[nameStart] == '{' ? '}' : ')';
            ++nameStart;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < n && IsNameChar(text[nameEnd])) {
            ++nameEnd;
        }
        const bool named = nameEnd > nameStart;
        const bool closed = close == 0 || (nameEnd < n && text[nameEnd] == close);
        const size_t end = close == 0 ? nameEnd : nameEnd + 1;
        wxString value;
        if (named && closed && wxGetEnv(text.Mid(nameStart, nameEnd - nameStart), &value)) {
            out += value;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

wxString SettingsStore::EscapeReferences(const wxString& text) {
    wxString out;
    for (const wxUniChar c : text) {
        if (c == '$' || c == '%') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

SettingsStore::FileStamp SettingsStore::ReadStamp() const {
    FileStamp stamp;
    struct stat st {};
    if (::stat(m_userFile.fn_str(), &st) == 0) {
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
    }
    return stamp;
}

void SettingsStore::Load() const {
    const wxString path = m_file ? m_file->GetPath() : wxString("/");
    m_stamp = ReadStamp();
    // Lines that do not parse read as absent keys, whose defaults apply; the
    // toolkit's one message box per bad line would tell the user nothing more.
    wxLogNull quiet;
    // A group header given twice (a section appended by hand) parses as one
    // group, later values winning, but the toolkit asserts on it.
    const NoAssertions noAssertions;
    m_file = std::make_unique<wxFileConfig>(GetAppName(), GetVendorName(), m_userFile, m_systemFile,
                                            wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE,
                                            SettingsFileEncoding());
    m_file->SetExpandEnvVars(false);
    m_file->SetPath(path);
}

wxFileConfig& SettingsStore::File() const {
    if (!(ReadStamp() == m_stamp)) {
        Load();
    }
    return *m_file;
}

bool SettingsStore::Commit() {
    const bool ok = m_file->Flush();
    m_stamp = ReadStamp();
    return ok;
}

void SettingsStore::SetPath(const wxString& path) {
    File().SetPath(path);
}

const wxString& SettingsStore::GetPath() const {
    return m_file->GetPath();
}

bool SettingsStore::GetFirstGroup(wxString& str, long& index) const {
    return File().GetFirstGroup(str, index);
}

bool SettingsStore::GetNextGroup(wxString& str, long& index) const {
    return m_file->GetNextGroup(str, index);
}

bool SettingsStore::GetFirstEntry(wxString& str, long& index) const {
    return File().GetFirstEntry(str, index);
}

bool SettingsStore::GetNextEntry(wxString& str, long& index) const {
    return m_file->GetNextEntry(str, index);
}

size_t SettingsStore::GetNumberOfEntries(bool recursive) const {
    return File().GetNumberOfEntries(recursive);
}

size_t SettingsStore::GetNumberOfGroups(bool recursive) const {
    return File().GetNumberOfGroups(recursive);
}

bool SettingsStore::HasGroup(const wxString& name) const {
    return File().HasGroup(name);
}

bool SettingsStore::HasEntry(const wxString& name) const {
    return File().HasEntry(name);
}

bool SettingsStore::Flush(bool) {
    return Commit();
}

bool SettingsStore::RenameEntry(const wxString& oldName, const wxString& newName) {
    return File().RenameEntry(oldName, newName) && Commit();
}

bool SettingsStore::RenameGroup(const wxString& oldName, const wxString& newName) {
    return File().RenameGroup(oldName, newName) && Commit();
}

bool SettingsStore::DeleteEntry(const wxString& key, bool deleteGroupIfEmpty) {
    return File().DeleteEntry(key, deleteGroupIfEmpty) && Commit();
}

bool SettingsStore::DeleteGroup(const wxString& key) {
    return File().DeleteGroup(key) && Commit();
}

bool SettingsStore::DeleteAll() {
    // wxFileConfig removes the per-user file; keep it, as it was made at start.
    const bool ok = File().DeleteAll();
    EnsureUserFile(m_userFile);
    Load();
    return ok;
}

bool SettingsStore::ReadRaw(const wxString& key, wxString* value) const {
    return File().Read(key, value);
}

bool SettingsStore::DoReadString(const wxString& key, wxString* value) const {
    wxString raw;
    if (!ReadRaw(key, &raw)) {
        return false;
    }
    *value = ExpandReferences(raw);
    return true;
}

bool SettingsStore::DoReadLong(const wxString& key, long* value) const {
    wxString raw;
    long long parsed = 0;
    if (!ReadRaw(key, &raw) || !ParseInteger(raw, &parsed)) {
        return false;
    }
    // The toolkit's int reading asserts on INT_MAX itself, hence one below.
    if (parsed < INT_MIN) {
        parsed = INT_MIN;
    } else if (parsed > INT_MAX - 1) {
        parsed = INT_MAX - 1;
    }
    *value = static_cast<long>(parsed);
    return true;
}

bool SettingsStore::DoReadBool(const wxString& key, bool* value) const {
    long number = 0;
    if (!DoReadLong(key, &number)) {
        return false;
    }
    *value = number != 0;
    return true;
}

bool SettingsStore::DoReadBinary(const wxString& key, wxMemoryBuffer* buf) const {
    return File().Read(key, buf);
}

bool SettingsStore::DoWriteString(const wxString& key, const wxString& value) {
    return File().Write(key, EscapeReferences(value)) && Commit();
}

bool SettingsStore::DoWriteLong(const wxString& key, long value) {
    return File().Write(key, value) && Commit();
}

bool SettingsStore::DoWriteBinary(const wxString& key, const wxMemoryBuffer& buf) {
    return File().Write(key, buf) && Commit();
}
