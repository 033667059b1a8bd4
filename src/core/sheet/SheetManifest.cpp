#include "core/sheet/SheetManifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/util/Descriptor.h"
#include "core/util/Printable.h"
#include "core/util/SecureWipe.h"

namespace {

std::string At(int line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

/// Splits one line into `fields`, RFC 4180 style: an unquoted field loses
/// the spaces and tabs around it, a quoted one keeps what its quotes hold;
/// blanks around the quotes are dropped. A field may be a password: each
/// is built in one buffer and copied out at its exact size, so no outgrown
/// buffer is freed with part of it.
Status SplitFields(const std::string& line, int number, std::vector<std::string>& fields) {
    fields.clear();
    fields.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1);
    std::string field;
    const ScopedWipe<std::string> wipeField(field);
    field.reserve(line.size());
    bool quoted = false;
    bool wasQuoted = false;
    const auto finish = [&]() {
        fields.push_back(wasQuoted ? field : Trimmed(field));
        field.clear();
        wasQuoted = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
                wasQuoted = true;
            }
        } else if (c == ',') {
            finish();
        } else if (c == '"' && !wasQuoted && std::all_of(field.begin(), field.end(), IsBlank)) {
            field.clear();
            quoted = true;
        } else if (wasQuoted && !IsBlank(c)) {
            return Status::Failure(At(number, "text after a closing quote in field " +
                                                  std::to_string(fields.size() + 1)));
        } else if (!wasQuoted) {
            field += c;
        }
    }
    if (quoted) {
        // A field over several lines would put a line break into a caption.
        return Status::Failure(At(number, "a quote is not closed"));
    }
    finish();
    return Status::Ok();
}

bool IsEmpty(const std::string& field) {
    return std::all_of(field.begin(), field.end(), IsBlank);
}

}  // namespace

ManifestDevice::~ManifestDevice() {
    if (password) {
        SecureWipe(*password);
    }
}

Result<std::vector<ManifestDevice>> SheetManifest::Parse(const std::string& text) {
    using R = Result<std::vector<ManifestDevice>>;
    if (text.find('\0') != std::string::npos) {
        return R::Failure("not a text file: it contains a NUL byte");
    }
    std::vector<ManifestDevice> devices;
    std::map<std::string, int> columns;
    // Spreadsheets save "CSV UTF-8" with a byte-order mark.
    const std::size_t bom = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    std::map<std::string, int> seen;
    int number = 0;
    std::size_t start = bom;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        const ScopedWipe<std::string> wipeLine(line);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        std::vector<std::string> f;
        const ScopedWipe<std::vector<std::string>> wipeFields(f);
        const Status split = SplitFields(line, number, f);
        if (!split) {
            return split;
        }
        if (columns.empty()) {
            for (std::size_t i = 0; i < f.size(); ++i) {
                const std::string& name = f[i];
                if (name != "name" && name != "certificate" && name != "password") {
                    // Not echoed: a manifest without its header starts with a password.
                    return R::Failure(At(number, "column " + std::to_string(i + 1) +
                                                     " is not name, certificate or password; "
                                                     "the header is name,certificate and "
                                                     "optionally password"));
                }
                if (!columns.emplace(name, static_cast<int>(i)).second) {
                    return R::Failure(At(number, "column '" + name + "' appears twice"));
                }
            }
            for (const char* needed : {"name", "certificate"}) {
                if (columns.count(needed) == 0) {
                    return R::Failure(
                        At(number, std::string("the header has no '") + needed + "' column"));
                }
            }
            continue;
        }
        if (f.size() != columns.size()) {
            return R::Failure(At(number, "expected " + std::to_string(columns.size()) +
                                             " fields, found " + std::to_string(f.size())));
        }
        ManifestDevice device;
        device.line = number;
        device.name = f[columns.at("name")];
        device.certificate = f[columns.at("certificate")];
        if (IsEmpty(device.name)) {
            return R::Failure(At(number, "the name is empty"));
        }
        if (IsEmpty(device.certificate)) {
            return R::Failure(At(number, "the certificate is empty"));
        }
        const auto first = seen.emplace(device.name, number);
        if (!first.second) {
            return R::Failure(At(number, "the name " + Quoted(device.name) +
                                             " is already on line " +
                                             std::to_string(first.first->second)));
        }
        // Blanks alone, quoted or not, ask for a generated password.
        const auto password = columns.find("password");
        if (password != columns.end() && !IsEmpty(f[password->second])) {
            device.password = f[password->second];
        }
        devices.push_back(std::move(device));
    }
    if (columns.empty()) {
        return R::Failure("the manifest is empty; it needs the header name,certificate");
    }
    if (devices.empty()) {
        return R::Failure("the manifest lists no device");
    }
    return devices;
}

Status SheetManifest::CheckPrivate(const std::string& path, unsigned mode) {
    // Others who may write could put their own passwords in.
    if ((mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) == 0) {
        return Status::Ok();
    }
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", mode & 07777);
    const std::string shown = Printable(path);
    return Status::Failure("'" + shown +
                           "' holds passwords but others may read or change it (mode " + octal +
                           "); run: chmod go-rwx '" + shown + "'");
}

Result<std::vector<ManifestDevice>> SheetManifest::Read(const std::string& path, bool pipeToo) {
    using R = Result<std::vector<ManifestDevice>>;
    const std::string shown = Printable(path);
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        return R::Failure("cannot read '" + shown + "': " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        return R::Failure("cannot read '" + shown + "': " + std::strerror(errno));
    }
    const bool pipe = pipeToo && S_ISFIFO(st.st_mode);
    if (!S_ISREG(st.st_mode) && !pipe) {
        return R::Failure("cannot read '" + shown + "': not a regular file");
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (pipe && (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        return R::Failure("cannot read '" + shown + "': " + std::strerror(errno));
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxFileSize) {
        return R::Failure("'" + shown + "' is too large for a manifest");
    }
    // Read straight into a buffer of the file's size; should the file grow
    // meanwhile, the outgrown buffer is wiped before it goes.
    std::string text;
    const ScopedWipe<std::string> wipeText(text);
    text.reserve(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        if (text.size() == text.capacity()) {
            std::string larger;
            larger.reserve(2 * text.capacity());
            larger.append(text);
            SecureWipe(text);
            text.swap(larger);
        }
        const std::size_t had = text.size();
        text.resize(text.capacity());
        const ssize_t n = ::read(fd.Get(), &text[had], text.size() - had);
        const int error = errno;
        text.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && error == EINTR) {
            continue;
        }
        if (n < 0) {
            return R::Failure("cannot read '" + shown + "': " + std::strerror(error));
        }
        if (n == 0) {
            break;
        }
        if (text.size() > kMaxFileSize) {
            return R::Failure("'" + shown + "' is too large for a manifest");
        }
    }
    R devices = Parse(text);
    if (!devices) {
        return R::Failure("manifest '" + shown + "': " + devices.Reason());
    }
    for (const ManifestDevice& device : devices.Value()) {
        if (device.password) {
            const Status mine = CheckPrivate(path, st.st_mode);
            if (!mine) {
                return mine;
            }
            break;
        }
    }
    return devices;
}
