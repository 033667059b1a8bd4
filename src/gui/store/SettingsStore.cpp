#include "gui/store/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/convauto.h>
#include <wx/debug.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stream.h>
#include <wx/utils.h>
#include <wx/wxcrt.h>

#include "core/settings/SettingsKeys.h"
#include "core/util/AtomicFile.h"
#include "core/util/Descriptor.h"
#include "gui/text/NarrowPath.h"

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
        // The toolkit asks for the length, then for the text: decoded once.
        const std::string source(src, srcLen == wxNO_LEN ? std::strlen(src) + 1 : srcLen);
        if (!m_decoded || source != m_source) {
            // A fresh wxConvAuto each time: it keeps what it found in the first bytes.
            m_decoded = Decode(wxConvAuto(), src, srcLen);
            if (!m_decoded || !std::all_of(m_decoded->begin(), m_decoded->end(), [](wchar_t c) {
                    return static_cast<unsigned long>(c) <= 0x10FFFF;
                })) {
                m_decoded = Decode(wxConvISO8859_1, src, srcLen);
            }
            m_source = source;
        }
        if (!m_decoded) {
            return wxCONV_FAILED;
        }
        std::optional<std::vector<wchar_t>>& text = m_decoded;
        const size_t length = text->size();
        if (dst != nullptr) {
            if (dstLen < length) {
                return wxCONV_FAILED;
            }
            // The toolkit writes a line only up to a NUL, its line break
            // with it, so the next line would join it: a NUL byte in the
            // file reads as U+FFFD. The terminator of a C string stays.
            const size_t content = srcLen == wxNO_LEN && length > 0 ? length - 1 : length;
            std::replace_copy(text->begin(), text->begin() + content, dst, L'\0', L'\xFFFD');
            std::copy(text->begin() + content, text->end(), dst + content);
        }
        return length;
    }
    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                     size_t srcLen = wxNO_LEN) const override {
        return wxConvUTF8.FromWChar(dst, dstLen, src, srcLen);
    }
    // The toolkit owns the copy it asks for.
    wxMBConv* Clone() const override { return new SettingsFileEncoding; }

private:
    mutable std::string m_source;
    mutable std::optional<std::vector<wchar_t>> m_decoded;

    static std::optional<std::vector<wchar_t>> Decode(const wxMBConv& conv, const char* src,
                                                      size_t srcLen) {
        const size_t length = conv.ToWChar(nullptr, 0, src, srcLen);
        if (length == wxCONV_FAILED) {
            return std::nullopt;
        }
        std::vector<wchar_t> text(length);
        if (conv.ToWChar(text.data(), length, src, srcLen) == wxCONV_FAILED) {
            return std::nullopt;
        }
        return text;
    }
};

/// Collects what the toolkit saves, a line at a time: a memory stream would
/// grow its buffer by reallocating it for every line.
class TextOutputStream : public wxOutputStream {
public:
    explicit TextOutputStream(std::string& text) : m_text(text) {}

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override {
        m_text.append(static_cast<const char*>(buffer), size);
        return size;
    }

private:
    std::string& m_text;
};

/// How long a change waits for another Quorell's change to the same file:
/// one takes milliseconds, so a lock held longer belongs to a program that
/// keeps it, and the window must not wait for that.
constexpr std::chrono::milliseconds kLockWait(200);
/// At exit no window waits any more; a little longer gives a lock that is
/// about to go the chance to free.
constexpr std::chrono::milliseconds kExitLockWait(1000);

/// The file a path finally names, following symbolic links also to a target
/// that does not exist yet, so that a link is written through, not replaced.
std::string FollowLinks(std::string path) {
    // The system's own bound on links in a row; past it stat says ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::vector<char> target(PATH_MAX + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (length <= 0) {
            return path;
        }
        std::string next(target.data(), static_cast<std::size_t>(length));
        if (next[0] != '/') {
            next.insert(0, path.substr(0, path.rfind('/') + 1));
        }
        path = std::move(next);
    }
    return path;
}

/// A path with no name in the platform's encoding becomes empty, which opens
/// and locks nothing.
std::string Narrow(const wxString& path) {
    return NarrowPath(path).value_or(std::string());
}

bool IsLineEnd(wchar_t c) {
    return c == L'\n' || c == L'\r';
}

/// Why a settings file is not to be read (nor written): empty when it is
/// absent, or a readable regular file within the size and nesting limits.
wxString UnfitReason(const wxString& path) {
    struct stat st {};
    if (::stat(path.fn_str(), &st) != 0) {
        return errno == ENOENT ? wxString() : wxSysErrorMsgStr(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return _("not a regular file");
    }
    if (st.st_size > SettingsStore::kMaxFileSize) {
        return _("larger than 1 MiB");
    }
    // Non-blocking: a pipe put in the file's place after the stat must not hold the window.
    const Descriptor file(::open(path.fn_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Get() < 0) {
        return wxSysErrorMsgStr(errno);
    }
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return _("not a regular file");
    }
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return wxSysErrorMsgStr(errno);
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (bytes.size() > static_cast<std::size_t>(SettingsStore::kMaxFileSize)) {
            return _("larger than 1 MiB");
        }
    }
    if (SettingsStore::NestingDepth(bytes) > SettingsStore::kMaxNesting) {
        return wxString::Format(_("groups nested deeper than %d levels"),
                                static_cast<int>(SettingsStore::kMaxNesting));
    }
    return wxString();
}

void ReportUnfit(const wxString& path, const wxString& reason) {
    wxLogWarning(_("The settings file \"%s\" is not used (%s): Quorell starts with its default "
                   "settings and leaves that file as it is."),
                 path, reason);
}

/// Holds an advisory lock on the settings file for one read-merge-write.
/// Writers replace the file by a rename, so the lock is on the file the
/// name refers to once locked: a file replaced meanwhile is locked anew.
class StoreLock {
public:
    /// Empty when locked, or when there is no file yet to lock; else the
    /// reason. Tries for at most `wait`.
    wxString Acquire(const std::string& path, std::chrono::milliseconds wait) {
        m_busy = false;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // Non-blocking: a pipe put in the file's place must not hold the window.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            if (fd < 0) {
                return errno == ENOENT ? wxString() : wxSysErrorMsgStr(errno);
            }
            // Closing the file locked before releases its lock.
            m_file.emplace(fd);
            while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK && errno != EINTR) {
                    return wxSysErrorMsgStr(errno);
                }
                if (std::chrono::steady_clock::now() >= deadline) {
                    m_busy = true;
                    return _("another program keeps it locked");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            struct stat held {};
            struct stat named {};
            if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                return wxString();
            }
        }
    }

    /// Whether the last Acquire failed because another process held the lock.
    bool Busy() const { return m_busy; }

private:
    std::optional<Descriptor> m_file;  // closed, and so unlocked, when it goes
    bool m_busy = false;
};

void EnsureUserFile(const wxString& path) {
    const wxFileName name(path);
    if (!name.DirExists()) {
        // The freedesktop layout asks for 0700 on folders it creates.
        wxFileName::Mkdir(name.GetPath(), 0700, wxPATH_MKDIR_FULL);
    }
    // Through a link to its target: O_EXCL alone would not follow it.
    const int fd = ::open(FollowLinks(Narrow(path)).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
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

SettingsStore::SettingsStore(const InMemory& file)
    : wxConfigBase(SettingsKeys::kAppName, SettingsKeys::kVendorName, wxString(), wxString(),
                   wxCONFIG_USE_GLOBAL_FILE),
      m_memory(std::make_unique<Descriptor>(::memfd_create(kFileName, MFD_CLOEXEC))) {
    SetExpandEnvVars(false);
    const int fd = m_memory->Get();
    std::size_t done = 0;
    while (fd >= 0 && done < file.text.size()) {
        const ssize_t n = ::write(fd, file.text.data() + done, file.text.size() - done);
        if (n <= 0 && errno != EINTR) {
            break;
        }
        done += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    }
    // A file the toolkit opens by name, as it opens the one on disk.
    m_userFile = wxString::Format("/proc/self/fd/%d", fd);
    m_userFileRefused = fd < 0 || done != file.text.size();
    Load();
}

SettingsStore::~SettingsStore() {
    // Changes a held lock kept from the file are saved if it has freed by now.
    if (!m_unsaved.empty() && !m_userFileRefused) {
        TrySave(kExitLockWait);
    }
}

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

std::size_t SettingsStore::NestingDepth(const std::string& bytes) {
    // Decoded and cut into lines as the toolkit does it: a byte order mark
    // for UTF-16, or a lone CR, must not hide a group header.
    const std::wstring text =
        wxString(bytes.data(), SettingsFileEncoding(), bytes.size()).ToStdWstring();
    const std::size_t n = text.size();
    std::size_t deepest = 0;
    std::size_t i = 0;
    while (i < n) {
        while (i < n && wxIsspace(text[i])) {
            ++i;
        }
        const bool comment = i < n && (text[i] == L';' || text[i] == L'#');
        const bool header = i < n && text[i] == L'[';
        // A header's name ends at its bracket, a key's at its equals sign.
        const wchar_t end = header ? L']' : L'=';
        std::size_t levels = 1;
        for (i += header ? 1 : 0; i < n && !IsLineEnd(text[i]) && text[i] != end; ++i) {
            // An escaped character ends no name, but an escaped '/' still
            // parts it once the toolkit drops the backslash.
            if (text[i] == L'\\' && i + 1 < n && !IsLineEnd(text[i + 1])) {
                ++i;
            }
            levels += text[i] == L'/';
        }
        if (!comment) {
            deepest = std::max(deepest, levels);
        }
        while (i < n && !IsLineEnd(text[i])) {
            ++i;
        }
    }
    return deepest;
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

bool SettingsStore::Load() const {
    const wxString path = m_file ? m_file->GetPath() : wxString("/");
    m_stamp = ReadStamp();
    if (!m_userFileRefused) {
        const wxString reason = UnfitReason(m_userFile);
        if (!reason.empty()) {
            m_userFileRefused = true;
            ReportUnfit(m_userFile, reason);
        }
    }
    wxString systemFile = m_systemFile;
    const wxString systemReason = UnfitReason(m_systemFile);
    if (!systemReason.empty()) {
        systemFile.clear();
        if (!m_systemFileReported) {
            m_systemFileReported = true;
            ReportUnfit(m_systemFile, systemReason);
        }
    }
    long style = 0;
    wxString userFile;
    if (!m_userFileRefused) {
        userFile = m_userFile;
        style |= wxCONFIG_USE_LOCAL_FILE;
    }
    if (!systemFile.empty()) {
        style |= wxCONFIG_USE_GLOBAL_FILE;
    }
    // Lines that do not parse read as absent keys, whose defaults apply; the
    // toolkit's one message box per bad line would tell the user nothing more.
    wxLogNull quiet;
    // A group header given twice (a section appended by hand) parses as one
    // group, later values winning, but the toolkit asserts on it.
    const NoAssertions noAssertions;
    m_file = std::make_unique<wxFileConfig>(GetAppName(), GetVendorName(), userFile, systemFile,
                                            style, SettingsFileEncoding());
    // The store saves it through AtomicFile: the toolkit's own flush when it
    // goes would replace a link, or leave a temporary file behind.
    m_file->DisableAutoSave();
    m_file->SetExpandEnvVars(false);
    const bool applied = Replay();
    m_file->SetPath(path);
    return applied;
}

bool SettingsStore::Replay() const {
    bool applied = true;
    for (const Change& change : m_unsaved) {
        m_file->SetPath(change.path);
        applied = change.apply(*m_file);
    }
    return applied;
}

wxFileConfig& SettingsStore::File() const {
    if (!m_memory && !m_userFileRefused && !(ReadStamp() == m_stamp)) {
        Load();
    }
    return *m_file;
}

bool SettingsStore::Commit(std::function<bool(wxFileConfig&)> apply) {
    const wxString path = File().GetPath();
    m_unsaved.push_back({path, std::move(apply)});
    if (m_userFileRefused) {
        // Held for this session only; the file was reported when found unfit.
        m_unsaved.back().apply(*m_file);
        m_file->SetPath(path);
        return false;
    }
    if (m_memory) {
        // Nothing is saved: the parsed file itself holds the change.
        const bool applied = m_unsaved.back().apply(*m_file);
        m_unsaved.clear();
        m_file->SetPath(path);
        return applied;
    }
    // While another program keeps the lock, each change tries once without
    // waiting: a window that writes a key per click must not stall on it.
    return TrySave(m_lockBusy ? std::chrono::milliseconds(0) : kLockWait);
}

bool SettingsStore::TrySave(std::chrono::milliseconds wait) {
    const wxString path = m_file->GetPath();
    StoreLock lock;
    const wxString lockFailure = lock.Acquire(FollowLinks(Narrow(m_userFile)), wait);
    m_lockBusy = lock.Busy();
    if (!lockFailure.empty()) {
        // Kept in memory, and replayed onto the file by the next save.
        m_unsaved.back().apply(*m_file);
        m_file->SetPath(path);
        if (m_lockBusy) {
            ReportLockHeld();
        } else {
            ReportSaveFailure(lockFailure);
        }
        return false;
    }
    // The file as the other windows left it, with this store's changes on top.
    const bool applied = Load();
    if (m_userFileRefused) {
        return false;
    }
    BetweenReadAndWrite();
    return Save() && applied;
}

std::string SettingsStore::Text() const {
    std::string text;
    {
        wxLogNull quiet;
        TextOutputStream out(text);
        m_file->Save(out, SettingsFileEncoding());
    }
    return text;
}

bool SettingsStore::Save() {
    const std::string text = Text();
    return SaveBytes(text.data(), text.size());
}

bool SettingsStore::SaveBytes(const void* data, std::size_t length) {
    const std::string target = FollowLinks(Narrow(m_userFile));
    wxString reason;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            reason = _("not a regular file");
        } else if ((st.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0) {
            // A file its owner may not write is one the user keeps as it is,
            // even where the system would let root replace it.
            reason = wxSysErrorMsgStr(EACCES);
        }
    }
    if (reason.empty()) {
        const Status written = AtomicFile::Write(target, data, length);
        reason = wxString(written.Reason());
    }
    if (!reason.empty()) {
        ReportSaveFailure(reason);
        return false;
    }
    m_unsaved.clear();
    m_stamp = ReadStamp();
    m_saveFailureReported = false;
    m_lockHeldReported = false;
    return true;
}

void SettingsStore::ReportLockHeld() {
    if (m_lockHeldReported || m_saveFailureReported) {
        return;
    }
    m_lockHeldReported = true;
    wxLogError(_("Settings are not saved yet: another program keeps \"%s\" locked. Quorell keeps "
                 "the changes and saves them with a later change, or when it is closed, once "
                 "the file is free."),
               m_userFile);
}

void SettingsStore::ReportSaveFailure(const wxString& reason) {
    if (m_saveFailureReported) {
        return;
    }
    m_saveFailureReported = true;
    wxLogError(_("Settings cannot be saved to \"%s\" (%s); changes hold until Quorell is "
                 "closed."),
               m_userFile, reason);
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
    // Every change is saved at once; what is left is a failed save to retry.
    if (m_unsaved.empty()) {
        return true;
    }
    if (m_userFileRefused) {
        return false;
    }
    m_unsaved.push_back({m_file->GetPath(), [](wxFileConfig&) { return true; }});
    return TrySave(m_lockBusy ? std::chrono::milliseconds(0) : kLockWait);
}

bool SettingsStore::RenameEntry(const wxString& oldName, const wxString& newName) {
    return Commit([=](wxFileConfig& file) { return file.RenameEntry(oldName, newName); });
}

bool SettingsStore::RenameGroup(const wxString& oldName, const wxString& newName) {
    return Commit([=](wxFileConfig& file) { return file.RenameGroup(oldName, newName); });
}

bool SettingsStore::DeleteEntry(const wxString& key, bool deleteGroupIfEmpty) {
    return Commit([=](wxFileConfig& file) { return file.DeleteEntry(key, deleteGroupIfEmpty); });
}

bool SettingsStore::DeleteGroup(const wxString& key) {
    return Commit([=](wxFileConfig& file) { return file.DeleteGroup(key); });
}

bool SettingsStore::DeleteAll() {
    // The toolkit's own DeleteAll removes the file by name, a link with it:
    // the file is emptied instead.
    m_unsaved.clear();
    bool saved = false;
    if (m_memory) {
        saved = ::ftruncate(m_memory->Get(), 0) == 0;
    } else if (!m_userFileRefused) {
        StoreLock lock;
        const wxString lockFailure = lock.Acquire(FollowLinks(Narrow(m_userFile)), kLockWait);
        if (lockFailure.empty()) {
            saved = SaveBytes("", 0);
        } else {
            ReportSaveFailure(lockFailure);
        }
    }
    Load();
    return saved;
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
    const wxString escaped = EscapeReferences(value);
    return Commit([=](wxFileConfig& file) { return file.Write(key, escaped); });
}

bool SettingsStore::DoWriteLong(const wxString& key, long value) {
    return Commit([=](wxFileConfig& file) { return file.Write(key, value); });
}

bool SettingsStore::DoWriteBinary(const wxString& key, const wxMemoryBuffer& buf) {
    return Commit([=](wxFileConfig& file) { return file.Write(key, buf); });
}
