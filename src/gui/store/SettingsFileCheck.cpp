/*
 * Decides whether a settings file may be used, cheapest test first: type and size by name, then
 * the opened descriptor, then the whole content and its nesting. The first test to fail returns
 * its reason as text for the user. Nothing is kept between calls, so an answer describes the file
 * only as it was then.
 */
#include "gui/store/SettingsFileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/log.h>

#include "core/util/Descriptor.h"
#include "gui/store/SettingsStore.h"

wxString SettingsFileCheck::UnfitReason(const wxString& path) {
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
    // The name may lead to another file since the stat; the open descriptor cannot change, so its
    // type is the one that counts.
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
        // Counted again while reading, as the file may have grown since the stat: 1048576 bytes
        // pass, one more is refused.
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
