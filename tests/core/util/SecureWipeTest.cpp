/*
 * Checks that SecureWipe zeroes a container's whole allocation, not just the part in use, and
 * leaves the container empty. The tests note the buffer's address and size before the wipe and
 * read the same memory afterwards, so they rely on the container keeping that buffer.
 */
#include "core/util/SecureWipe.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace {

bool AllZero(const char* data, std::size_t size) {
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

// A longer text first leaves bytes past the current length in the buffer;
// the short case lives inside the string object itself.
TEST(SecureWipe, WipesTheWholeBufferOfAString) {
    for (const std::size_t length : {std::size_t{5}, std::size_t{100}}) {
        std::string text(length * 2, 'x');
        text.resize(length);
        const char* buffer = text.data();
        const std::size_t capacity = text.capacity();
        ASSERT_GE(capacity, length * 2 - 1);
        SecureWipe(text);
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(text.data(), buffer) << "the buffer stays where it was";
        EXPECT_TRUE(AllZero(buffer, capacity)) << length;
    }
}

TEST(SecureWipe, WipesWideStringsAndVectors) {
    std::wstring wide(40, L'\x20AC');
    const auto* wideBuffer = reinterpret_cast<const char*>(wide.data());
    // Capacity counts wide characters, so it is scaled to bytes for AllZero.
    const std::size_t wideBytes = wide.capacity() * sizeof(wchar_t);
    SecureWipe(wide);
    EXPECT_TRUE(AllZero(wideBuffer, wideBytes));

    std::vector<unsigned char> bytes(64, 0xA5);
    // Shrinking keeps the allocation: 61 of the 64 bytes now lie past the size and still hold
    // 0xA5.
    bytes.resize(3);
    const auto* byteBuffer = reinterpret_cast<const char*>(bytes.data());
    SecureWipe(bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(AllZero(byteBuffer, 64));
}

TEST(SecureWipe, ScopedWipeActsWhenAnExceptionPasses) {
    std::string secret(50, 's');
    const char* buffer = secret.data();
    try {
        // Unwinding destroys the guard before the handler runs; secret is declared outside the try
        // block, so it can still be inspected.
        const ScopedWipe<std::string> wipe(secret);
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(secret.empty());
    EXPECT_TRUE(AllZero(buffer, 50));
}

}  // namespace
