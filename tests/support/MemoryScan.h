#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace testsupport {

/// A password made for a test, in a page of its own that scans skip: what
/// a scan finds are the copies the code under test made. Freed heap blocks
/// get allocator links over their first 16 bytes, so copies are looked for
/// by the password's second half, which survives a free.
class SecretNeedle {
public:
    static constexpr std::size_t kLength = 40;
    static constexpr std::size_t kTail = 20;

    SecretNeedle();
    ~SecretNeedle();
    SecretNeedle(const SecretNeedle&) = delete;
    SecretNeedle& operator=(const SecretNeedle&) = delete;

    /// kLength letters and digits, NUL-terminated.
    const char* Password() const { return m_page; }
    /// The second half, as UTF-8 and as the toolkit's wide characters; both
    /// in the page, so the patterns are no copies of their own.
    std::string_view Utf8Tail() const { return {m_page + kLength - kTail, kTail}; }
    std::string_view WideTail() const;
    bool Holds(unsigned long address) const;

    /// Reads the file at `path` straight into the needle's own pages, after
    /// what they hold, so that a scan skips it too: a key's bytes to look
    /// for without the test making a copy of them. The bytes, or empty when
    /// the file cannot be read or does not fit.
    std::string_view HoldFile(const std::string& path);

private:
    char* m_page = nullptr;
    std::size_t m_size = 0;
    std::size_t m_filled = 0;
};

/// Copies found, by kind of mapping: "anon", "[heap]", "[stack]" or the file mapped.
using Copies = std::map<std::string, int>;

/// Why a scan of this process could not tell the copies the code under test
/// left behind, or empty when it can.
std::string WhyLeftoversCannotBeSeen();

/// Counts `pattern` in every readable mapping of this process but the needle's.
Copies ScanMemory(std::string_view pattern, const SecretNeedle& needle);
int Total(const Copies& copies);
std::string Describe(const Copies& copies);

}  // namespace testsupport
