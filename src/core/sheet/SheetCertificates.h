#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/crypto/EncryptionStatus.h"

/// A certificate file as read once for every device that names it.
struct SheetCertificate {
    std::once_flag once;
    std::string fault;  // why it cannot be sealed for, after the path
    std::string bytes;  // the file, for each thread's own parse
    std::string thumbprint;
    std::vector<EncryptionStatus::Warning> warnings;  // sealed for all the same
};

/// The certificates of one sheet, each file read and checked once,
/// whichever thread asks first.
class SheetCertificates {
public:
    /// Relative paths are taken from `folder`, which ends in a slash.
    explicit SheetCertificates(std::string folder) : m_folder(std::move(folder)) {}

    /// The folder the manifest at `manifest` really is in, links resolved,
    /// with a slash: where its relative paths start.
    static std::string FolderOf(const std::string& manifest);
    /// Where the manifest's `certificate` is.
    static std::string PathOf(const std::string& folder, const std::string& certificate);
    const SheetCertificate& Get(const std::string& certificate);

private:
    const std::string m_folder;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<SheetCertificate>> m_certs;
};
