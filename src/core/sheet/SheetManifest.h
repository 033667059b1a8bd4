#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/util/Result.h"

/// One device of a label sheet, as its manifest line gives it.
struct ManifestDevice {
    int line = 0;             // 1-based line number in the manifest
    std::string name;         // the label's caption
    std::string certificate;  // path as written, relative to the manifest's folder
    /// The password given in the manifest; none when one is to be generated.
    std::optional<std::string> password;

    /// Wipes the password, here and in every copy left behind as a vector
    /// of devices grows.
    ~ManifestDevice();
};

/// The devices of a label sheet, read from a CSV manifest: a header naming
/// the columns `name` and `certificate`, optionally `password`, in any
/// order, then one device a line. Fields may be quoted ("a, b", "say ""hi""").
class SheetManifest {
public:
    /// Parses manifest text. Reasons name the line and what is wrong:
    /// "line 3: expected 2 fields, found 3".
    static Result<std::vector<ManifestDevice>> Parse(const std::string& text);

    /// Reads the manifest at `path` and parses it. A manifest that carries
    /// any password must not be readable by group or others: like a private
    /// key, it is refused until its mode says so. `pipeToo`: a pipe is read
    /// too (standard input), waiting for its writer.
    static Result<std::vector<ManifestDevice>> Read(const std::string& path, bool pipeToo = false);

    /// Whether a file of `mode` may hold passwords: no one but its owner may
    /// read or write it. The reason names the fix.
    static Status CheckPrivate(const std::string& path, unsigned mode);

    /// Manifests are a few hundred lines; anything larger is refused unread.
    static constexpr std::size_t kMaxFileSize = 4 << 20;
};
