/*
 * Clears memory with a write the compiler may not drop, and grows a string without leaving its old
 * bytes behind.
 */
#include "core/util/SecureWipe.h"

#include <string.h>

#include <algorithm>

void SecureWipe(void* data, std::size_t size) {
    if (data != nullptr && size > 0) {
        explicit_bzero(data, size);
    }
}

void AppendWiping(std::string& text, std::string_view more) {
    if (text.size() + more.size() > text.capacity()) {
        std::string grown;
        grown.reserve(std::max(2 * text.capacity(), text.size() + more.size()));
        grown.append(text);
        // Wiped before the swap, since grown then frees this old buffer.
        SecureWipe(text);
        text.swap(grown);
    }
    text.append(more);
}
