#include "gui/store/SettingsFileTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/intl.h>

#include "core/util/PathResolver.h"
#include "gui/text/NarrowPath.h"

Result<std::string> SettingsFileTarget::Of(const wxString& path) {
    const std::string narrow = NarrowPath(path).value_or(std::string());
    const Result<PathResolver::Target> target = PathResolver::Resolve(narrow);
    if (!target) {
        return target.GetStatus();
    }
    // A descriptor the program was started with is written as it stands.
    return target.Value().descriptor >= 0 ? narrow : target.Value().path;
}

wxString SettingsFileTarget::Lock(const wxString& path, std::chrono::milliseconds wait,
                                  std::optional<FileLock>& lock) {
    const Result<std::string> target = Of(path);
    if (!target) {
        return wxString(target.Reason());
    }
    lock.emplace(target.Value(), FileLock::Kind::kTheFile);
    const Status taken = lock->Take(wait);
    return lock->Busy() ? _("another program keeps it locked") : wxString(taken.Reason());
}

void SettingsFileTarget::Create(const wxString& path) {
    const wxFileName name(path);
    if (!name.DirExists()) {
        // The freedesktop layout asks for 0700 on folders it creates.
        wxFileName::Mkdir(name.GetPath(), 0700, wxPATH_MKDIR_FULL);
    }
    // Through a link to its target: O_EXCL alone would not follow it.
    const Result<std::string> target = Of(path);
    const int fd = target ? ::open(target.Value().c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600)
                          : -1;
    if (fd >= 0) {
        ::close(fd);
    }
}
