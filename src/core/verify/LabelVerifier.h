#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/Result.h"

/// Checks what a label's QR code carries against what the provisioning
/// team holds: which device it is sealed for (the manifest's
/// certificates), whether it opens with one of the device keys, and
/// whether the password inside is the record's for that device. Nothing it
/// says holds the password. Set up first, then Check from any thread.
class LabelVerifier {
public:
    /// What a path of "-" reads.
    static constexpr const char* kStandardInput = "/dev/stdin";

    LabelVerifier();
    ~LabelVerifier();
    LabelVerifier(const LabelVerifier&) = delete;
    LabelVerifier& operator=(const LabelVerifier&) = delete;

    /// The devices of the manifest at `path`, each known by its
    /// certificate's subject key identifier; its passwords, if any, are
    /// expected where the record has none. Codes must then be sealed for
    /// one of them.
    /// For each of these, a path of "-" is standard input.
    Status UseManifest(const std::string& path);
    /// The record at `path`: each device's password is expected inside its
    /// code, and a code no manifest names must carry one of them.
    Status UseRecord(const std::string& path);
    /// A device's private key (RSA or EC, PEM or DER, unencrypted); codes
    /// must then open with one of the keys given.
    Status UseKey(const std::string& path);

    struct Verdict {
        bool held = false;
        /// "<device>: <what the code is>", then ": FAILED: <why>" unless it
        /// held; the device is "unknown device" when nothing names it.
        std::string line;
    };
    /// What one code carrying `code` is and whether it holds.
    Verdict Check(const std::vector<unsigned char>& code) const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
