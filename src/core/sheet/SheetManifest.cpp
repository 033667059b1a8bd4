/*
 * Turns a CSV manifest into a list of devices, refusing the whole file at the first thing wrong
 * with it. Read() loads the text together with the file's mode, has Parse() check and convert it,
 * and calls CheckPrivate() once a device turns out to carry a password. In Parse() the first line
 * fixes which column holds what, and the later lines are read by that map. Since the text may hold
 * passwords, it is wiped when Read() returns, and each device wipes its own.
 */
#include "core/sheet/SheetManifest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/sheet/CsvFile.h"
#include "core/util/Printable.h"
#include "core/util/SecureWipe.h"

namespace {

std::string At(int line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// True for a field of no characters as well as for one of spaces and tabs.
bool IsEmpty(const std::string& field) {
    return std::all_of(field.begin(), field.end(), IsBlank);
}

}  // namespace

// Declaring a destructor leaves the struct without an implicit move, so the std::move() in Parse()
// copies. The source keeps its password and wipes it here when it goes out of scope.
ManifestDevice::~ManifestDevice() {
    if (password) {
        SecureWipe(*password);
    }
}

Result<std::vector<ManifestDevice>> SheetManifest::Parse(const std::string& text) {
    using R = Result<std::vector<ManifestDevice>>;
    // Text saved as UTF-16 ends up here too, as its ASCII characters each contain a zero byte.
    if (text.find('\0') != std::string::npos) {
        return R::Failure("not a text file: it contains a NUL byte");
    }
    std::vector<ManifestDevice> devices;
    // Column name to field index: the header "certificate,name" gives certificate 0 and name 1.
    // While it is empty, the header has not been read yet.
    std::map<std::string, int> columns;
    // Spreadsheets save "CSV UTF-8" with a byte-order mark.
    const std::size_t bom = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    std::map<std::string, int> seen;
    // Starting after the byte-order mark matters for the header: with the mark left in front, the
    // first column's name would match none of the three.
    const Status lines =
        CsvFile::ForEachLine(text, bom, [&](int number, const std::vector<std::string>& f) {
            if (columns.empty()) {
                for (std::size_t i = 0; i < f.size(); ++i) {
                    const std::string& name = f[i];
                    if (name != "name" && name != "certificate" && name != "password") {
                        // Not echoed: a manifest without its header starts with a password.
                        return Status::Failure(
                            At(number, "column " + std::to_string(i + 1) +
                                           " is not name, certificate or password; "
                                           "the header is name,certificate and "
                                           "optionally password"));
                    }
                    // With repeats refused, the map has as many entries as the header has fields,
                    // which the field count check on the later lines relies on.
                    if (!columns.emplace(name, static_cast<int>(i)).second) {
                        return Status::Failure(At(number, "column '" + name + "' appears twice"));
                    }
                }
                for (const char* needed : {"name", "certificate"}) {
                    if (columns.count(needed) == 0) {
                        return Status::Failure(
                            At(number, std::string("the header has no '") + needed + "' column"));
                    }
                }
                return Status::Ok();
            }
            // This has to come before the lookups below, which index `f` without a bounds check.
            // An unquoted comma in a name is one way to get here: it splits the name into two
            // fields.
            if (f.size() != columns.size()) {
                return Status::Failure(At(number, "expected " + std::to_string(columns.size()) +
                                                      " fields, found " +
                                                      std::to_string(f.size())));
            }
            ManifestDevice device;
            device.line = number;
            device.name = f[columns.at("name")];
            device.certificate = f[columns.at("certificate")];
            if (IsEmpty(device.name)) {
                return Status::Failure(At(number, "the name is empty"));
            }
            if (IsEmpty(device.certificate)) {
                return Status::Failure(At(number, "the certificate is empty"));
            }
            // emplace() leaves an existing entry alone, so on a repeat first.first points at the
            // earlier device and its line. Names are compared exactly: "Lobby" and "lobby" are two
            // devices.
            const auto first = seen.emplace(device.name, number);
            if (!first.second) {
                return Status::Failure(At(number, "the name " + Quoted(device.name) +
                                                      " is already on line " +
                                                      std::to_string(first.first->second)));
            }
            // Blanks alone, quoted or not, ask for a generated password.
            const auto password = columns.find("password");
            // Devices with and without a password may be mixed in one manifest. A password that is
            // not blank is taken as the field gives it, with any spaces around it.
            if (password != columns.end() && !IsEmpty(f[password->second])) {
                device.password = f[password->second];
            }
            devices.push_back(std::move(device));
            return Status::Ok();
        });
    if (!lines) {
        return lines;
    }
    // No columns means that not even a header was found; a header with nothing after it is
    // reported separately below.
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
    // The mask drops the file type bits, so a regular file's 0100640 is shown as 0640. Four digits
    // at most are left, which fit the buffer.
    std::snprintf(octal, sizeof octal, "%04o", mode & 07777);
    const std::string shown = Printable(path);
    return Status::Failure("'" + shown +
                           "' holds passwords but others may read or change it (mode " + octal +
                           "); run: chmod go-rwx '" + shown + "'");
}

Result<std::vector<ManifestDevice>> SheetManifest::Read(const std::string& path, bool pipeToo) {
    using R = Result<std::vector<ManifestDevice>>;
    const std::string shown = Printable(path);
    unsigned mode = 0;
    // The mode comes from the same call as the text and is kept until it is known whether the
    // manifest holds a password.
    Result<std::string> text = CsvFile::Read(path, kMaxFileSize, "manifest", &mode, pipeToo);
    if (!text) {
        return text.GetStatus();
    }
    // Covers every return below, the failures included. It refers to the string inside `text` and
    // is declared after it, so it is destroyed first, while the string still exists.
    const ScopedWipe<std::string> wipeText(text.Value());
    R devices = Parse(text.Value());
    if (!devices) {
        return R::Failure("manifest '" + shown + "': " + devices.Reason());
    }
    for (const ManifestDevice& device : devices.Value()) {
        // One password is enough to require a private file, and the mode is the same for all
        // devices, so the loop stops at the first. A manifest without passwords may be readable by
        // anyone.
        if (device.password) {
            const Status mine = CheckPrivate(path, mode);
            if (!mine) {
                return mine;
            }
            break;
        }
    }
    return devices;
}
