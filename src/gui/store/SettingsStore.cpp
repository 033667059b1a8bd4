#include "gui/store/SettingsStore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/debug.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "core/settings/SettingsKeys.h"
#include "core/settings/SettingsText.h"
#include "core/util/AtomicFile.h"
#include "core/util/Descriptor.h"
#include "core/util/FileLock.h"
#include "gui/store/NoAssertions.h"
#include "gui/store/SettingsFileCheck.h"
#include "gui/store/SettingsFileEncoding.h"
#include "gui/store/SettingsFileTarget.h"
#include "gui/store/TextOutputStream.h"
#include "gui/text/NarrowPath.h"

namespace {

const char* const kFileName = "Quorell.conf";

/// How long a change waits for another Quorell's change to the same file:
/// one takes milliseconds, so a lock held longer belongs to a program that
/// keeps it, and the window must not wait for that.
constexpr std::chrono::milliseconds kLockWait(200);
/// At exit no window waits any more; a little longer gives a lock that is
/// about to go the chance to free.
constexpr std::chrono::milliseconds kExitLockWait(1000);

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
    SettingsFileTarget::Create(m_userFile);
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
    return wxString(
        SettingsText::ExpandReferences(text.ToStdWstring(), [](const std::wstring& name) {
            wxString value;
            return wxGetEnv(wxString(name), &value) ? std::optional(value.ToStdWstring())
                                                    : std::nullopt;
        }));
}

wxString SettingsStore::EscapeReferences(const wxString& text) {
    return wxString(SettingsText::EscapeReferences(text.ToStdWstring()));
}

std::size_t SettingsStore::NestingDepth(const std::string& bytes) {
    // Decoded as the toolkit decodes it: a byte order mark for UTF-16 must
    // not hide a group header.
    return SettingsText::NestingDepth(SettingsFileEncoding::Decoded(bytes));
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
        const wxString reason = SettingsFileCheck::UnfitReason(m_userFile);
        if (!reason.empty()) {
            m_userFileRefused = true;
            SettingsReports::Unfit(m_userFile, reason);
        }
    }
    wxString systemFile = m_systemFile;
    const wxString systemReason = SettingsFileCheck::UnfitReason(m_systemFile);
    if (!systemReason.empty()) {
        systemFile.clear();
        if (!m_systemFileReported) {
            m_systemFileReported = true;
            SettingsReports::Unfit(m_systemFile, systemReason);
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
    std::optional<FileLock> lock;
    const wxString lockFailure = SettingsFileTarget::Lock(m_userFile, wait, lock);
    m_lockBusy = lock && lock->Busy();
    if (!lockFailure.empty()) {
        // Kept in memory, and replayed onto the file by the next save.
        m_unsaved.back().apply(*m_file);
        m_file->SetPath(path);
        if (m_lockBusy) {
            m_reports.LockHeld(m_userFile);
        } else {
            m_reports.SaveFailure(m_userFile, lockFailure);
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
    const Result<std::string> target = SettingsFileTarget::Of(m_userFile);
    wxString reason(target.Reason());
    struct stat st {};
    if (target && ::stat(target.Value().c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            reason = _("not a regular file");
        } else if ((st.st_mode & S_IWUSR) == 0 || ::access(target.Value().c_str(), W_OK) != 0) {
            // A file its owner may not write is one the user keeps as it is,
            // even where the system would let root replace it.
            reason = wxSysErrorMsgStr(EACCES);
        }
    }
    if (reason.empty()) {
        const Status written = AtomicFile::Write(target.Value(), data, length);
        reason = wxString(written.Reason());
    }
    if (!reason.empty()) {
        m_reports.SaveFailure(m_userFile, reason);
        return false;
    }
    m_unsaved.clear();
    m_stamp = ReadStamp();
    m_reports.Saved();
    return true;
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
        std::optional<FileLock> lock;
        const wxString lockFailure = SettingsFileTarget::Lock(m_userFile, kLockWait, lock);
        if (lockFailure.empty()) {
            saved = SaveBytes("", 0);
        } else {
            m_reports.SaveFailure(m_userFile, lockFailure);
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
    if (!ReadRaw(key, &raw)) {
        return false;
    }
    const std::optional<long> number = SettingsText::ReadInteger(raw.ToStdWstring());
    if (!number) {
        return false;
    }
    *value = *number;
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
