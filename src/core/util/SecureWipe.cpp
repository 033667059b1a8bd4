/*
 * Zeroes memory through explicit_bzero, doing nothing for null or zero size.
 */
#include "core/util/SecureWipe.h"

#include <string.h>

void SecureWipe(void* data, std::size_t size) {
    if (data != nullptr && size > 0) {
        explicit_bzero(data, size);
    }
}
