#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/confbase.h>
#include <wx/string.h>

#include "gui/store/SettingsReports.h"

class Descriptor;
class wxFileConfig;

/// The program's settings store, installed as the toolkit's global
/// configuration object: the toolkit's file-based store in the freedesktop
/// layout. Per-user values live in $XDG_CONFIG_HOME/Quorell.conf and every
/// write is stored there at once; machine-wide values in /etc/Quorell.conf are
/// consulted, read-only, for keys the user's file lacks.
///
/// Differences from a bare wxFileConfig, each for a reason:
/// - A file changed by another running instance is read again before the
///   next access, so instances share the store and the last writer of a key
///   wins instead of the last writer of the whole file.
/// - String values expand $NAME, ${NAME}, $(NAME) and %NAME% (the toolkit
///   knows %NAME% only on Windows); a reference to an unknown variable stays.
///   Strings written here are escaped, so what is written is read back as is.
/// - Every change is a read-merge-write under an advisory lock on the file:
///   the file is read again, this store's changes are applied to it, and it
///   is written whole (a temporary file renamed over it). Two windows then
///   keep each other's keys.
/// - A lock another program keeps is waited for only a moment: the change
///   holds in memory, the user is told once that it is not saved yet, and
///   it is saved with the next change, Flush or the store's end once the
///   lock is free.
/// - A symbolic link stays a link: its target is the file written. Another
///   user's link in a sticky folder anyone may write (/tmp) is not followed
///   to write, as the shell's `>` would not follow it there.
/// - A file that is not a regular file, cannot be read, is larger than
///   kMaxFileSize or nests deeper than kMaxNesting is neither read nor
///   written: the store starts from the defaults and logs that once. A file
///   that cannot be written is read, and the first failed save is logged;
///   changes then hold in memory.
/// - Integers are signed 32-bit: out-of-range values are clamped, values that
///   are not numbers count as absent (the reader's default), and booleans are
///   read without the toolkit's warning box for values other than 0 and 1.
class SettingsStore : public wxConfigBase {
public:
    /// The per-user file of the current user and the machine-wide file. The
    /// per-user folder and an empty file are created when missing.
    SettingsStore();
    /// Explicit files; the per-user one and its folder are created when missing.
    SettingsStore(const wxString& userFile, const wxString& systemFile);
    /// A per-user file of `text` held in memory, without a machine-wide one.
    struct InMemory {
        std::string text;
    };
    /// A store over `file.text`, read by the same parser as a file on disk
    /// and never written: changes stay in memory and Text() is what a save
    /// would write. Where the parser and the writer are checked alone.
    explicit SettingsStore(const InMemory& file);
    ~SettingsStore() override;

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// $XDG_CONFIG_HOME/Quorell.conf, or ~/.config/Quorell.conf when the
    /// variable is unset, empty or not an absolute path.
    static wxString DefaultUserFile();
    /// /etc/Quorell.conf.
    static wxString DefaultSystemFile();

    /// Replaces environment references ($NAME, ${NAME}, $(NAME), %NAME%) by
    /// the variables' values; unknown or unterminated references are kept,
    /// and a backslash before '$' or '%' keeps that character literal.
    static wxString ExpandReferences(const wxString& text);
    /// The inverse for literal text: ExpandReferences(EscapeReferences(s)) == s.
    static wxString EscapeReferences(const wxString& text);

    const wxString& GetUserFile() const { return m_userFile; }
    const wxString& GetSystemFile() const { return m_systemFile; }
    /// Whether the machine-wide file locks `key` ("!Name=value"): its value
    /// there holds, and changes to it are not saved.
    bool IsLocked(const wxString& key) const;
    /// What a save writes to the per-user file now.
    std::string Text() const;

    /// Settings files larger than this are neither read nor written.
    static constexpr off_t kMaxFileSize = 1 << 20;
    /// Nor are files with a group header or key name of more levels than
    /// this: the toolkit frees its tree of groups recursively, and one a
    /// hundred thousand levels deep overflows the stack. Quorell's own keys
    /// are two levels deep.
    static constexpr std::size_t kMaxNesting = 64;
    /// The most levels ('/'-separated parts) of any group header or key name
    /// in a settings file's bytes, read as the toolkit reads them.
    static std::size_t NestingDepth(const std::string& bytes);

    void SetPath(const wxString& path) override;
    const wxString& GetPath() const override;
    bool GetFirstGroup(wxString& str, long& index) const override;
    bool GetNextGroup(wxString& str, long& index) const override;
    bool GetFirstEntry(wxString& str, long& index) const override;
    bool GetNextEntry(wxString& str, long& index) const override;
    size_t GetNumberOfEntries(bool recursive = false) const override;
    size_t GetNumberOfGroups(bool recursive = false) const override;
    bool HasGroup(const wxString& name) const override;
    bool HasEntry(const wxString& name) const override;
    bool Flush(bool currentOnly = false) override;
    bool RenameEntry(const wxString& oldName, const wxString& newName) override;
    bool RenameGroup(const wxString& oldName, const wxString& newName) override;
    bool DeleteEntry(const wxString& key, bool deleteGroupIfEmpty = true) override;
    bool DeleteGroup(const wxString& key) override;
    bool DeleteAll() override;

protected:
    bool DoReadString(const wxString& key, wxString* value) const override;
    bool DoReadLong(const wxString& key, long* value) const override;
    bool DoReadBool(const wxString& key, bool* value) const override;
    bool DoReadBinary(const wxString& key, wxMemoryBuffer* buf) const override;
    bool DoWriteString(const wxString& key, const wxString& value) override;
    bool DoWriteLong(const wxString& key, long value) override;
    bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& buf) override;

    /// Runs while a change holds the lock, after the file is read again and
    /// before it is written: where a test holds one writer.
    virtual void BetweenReadAndWrite() {}

private:
    /// One change of this store's, applied again to the file as it is on
    /// disk until it is saved.
    struct Change {
        wxString path;  // the path the key was given relative to
        std::function<bool(wxFileConfig&)> apply;
    };

    /// What identifies one version of the per-user file on disk.
    struct FileStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::timespec modified{};
        bool operator==(const FileStamp& other) const;
    };

    FileStamp ReadStamp() const;
    /// Reads the files again and applies the changes not yet saved; returns
    /// whether the newest of them applied.
    bool Load() const;
    bool Replay() const;
    /// Reloads the files when another process has replaced the per-user one.
    wxFileConfig& File() const;
    /// Applies a change and stores it at once, as the registry-backed store
    /// would; false when it did not apply or was not saved.
    bool Commit(std::function<bool(wxFileConfig&)> apply);
    /// Saves the changes not yet saved, waiting at most `wait` for the lock;
    /// the newest change, m_unsaved's last, is applied in memory when it fails.
    bool TrySave(std::chrono::milliseconds wait);
    /// Writes the in-memory file whole over the per-user file's target.
    bool Save();
    bool SaveBytes(const void* data, std::size_t length);
    bool ReadRaw(const wxString& key, wxString* value) const;

    wxString m_userFile;
    wxString m_systemFile;
    /// The in-memory per-user file; null for a store on disk.
    std::unique_ptr<Descriptor> m_memory;
    mutable std::unique_ptr<wxFileConfig> m_file;
    mutable FileStamp m_stamp;
    mutable std::vector<Change> m_unsaved;
    /// Set once the per-user file is found unfit: it is never read or written again.
    mutable bool m_userFileRefused = false;
    mutable bool m_systemFileReported = false;
    SettingsReports m_reports;
    /// The last save found the lock held by another program.
    bool m_lockBusy = false;
};
