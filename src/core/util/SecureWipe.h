#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Overwrites `size` bytes at `data` with zeros; the compiler may not drop
/// the stores as dead, as it may a memset before a free.
void SecureWipe(void* data, std::size_t size);

/// Wipes the string's whole buffer (its capacity, which may hold an older,
/// longer text, not only its length), then empties it.
template <typename Char>
void SecureWipe(std::basic_string<Char>& text) {
    SecureWipe(&text[0], text.capacity() * sizeof(Char));
    text.clear();
}

/// Appends `more` to `text`, which may hold a secret: a buffer the text
/// outgrows is wiped before it goes, where a plain append would free it
/// with the secret in it.
void AppendWiping(std::string& text, std::string_view more);

/// Wipes the vector's whole buffer, then empties it.
inline void SecureWipe(std::vector<unsigned char>& bytes) {
    SecureWipe(bytes.data(), bytes.capacity());
    bytes.clear();
}

/// Wipes every string's buffer, then empties the vector.
template <typename Char>
void SecureWipe(std::vector<std::basic_string<Char>>& texts) {
    for (std::basic_string<Char>& text : texts) {
        SecureWipe(text);
    }
    texts.clear();
}

/// Wipes a secret when the scope ends, also when an exception passes.
/// Anything with a SecureWipe overload for it can be held.
template <typename Secret>
class ScopedWipe {
public:
    explicit ScopedWipe(Secret& secret) : m_secret(secret) {}
    ~ScopedWipe() { SecureWipe(m_secret); }
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

private:
    Secret& m_secret;
};
