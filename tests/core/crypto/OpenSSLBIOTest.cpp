/*
 * Exercises the exception type and the two BIO holders, in memory and on a file, through OpenSSL's
 * own BIO calls. Both holders own a BIO from construction, give it up on Free and get a new one on
 * Create or on the next open. The tests write or open through the holder, then drain the raw BIO
 * and compare bytes, so any translation, truncation or leftover read position shows.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/crypto/OpenSSLException.h"
#include "core/crypto/OpenSSLFileBIO.h"
#include "core/crypto/OpenSSLMemBIO.h"
#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using cryptotest::Fixture;
using cryptotest::ToString;

/// Reads everything left in a BIO.
std::string Drain(BIO* bio) {
    std::string bytes;
    char buffer[256];
    int n = 0;
    // At its end a memory BIO may return -1 and a file BIO 0, so anything not positive ends the
    // loop.
    while ((n = BIO_read(bio, buffer, sizeof buffer)) > 0) {
        // Appends by count, because the bytes may hold NULs.
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

TEST(OpenSSLException, CarriesItsMessageAndCopies) {
    const OpenSSLException original("Unable to allocate new BIO");
    const OpenSSLException copy = original;
    EXPECT_STREQ(original.what(), "Unable to allocate new BIO");
    EXPECT_STREQ(copy.what(), "Unable to allocate new BIO");
    // Reading through the base class shows that what() is overridden and that a handler for
    // std::exception gets the same message.
    const std::exception& base = copy;
    EXPECT_STREQ(base.what(), "Unable to allocate new BIO");
}

TEST(OpenSSLMemBIO, HoldsAMemoryBIOFromConstruction) {
    OpenSSLMemBIO bio;
    ASSERT_NE(bio.GetBIO(), nullptr);
    EXPECT_EQ(BIO_method_type(bio.GetBIO()), BIO_TYPE_MEM);
    EXPECT_TRUE(bio.GetContents().empty());
}

TEST(OpenSSLMemBIO, ContentsAreTheBytesWrittenIncludingNulAndLineEnds) {
    OpenSSLMemBIO bio;
    // The explicit length keeps the NUL: a, NUL, b, CR, LF, c, LF make 7 bytes, where a plain
    // literal would end after the first.
    const std::string bytes("a\0b\r\nc\n", 7);
    ASSERT_EQ(BIO_write(bio.GetBIO(), bytes.data(), static_cast<int>(bytes.size())), 7);
    EXPECT_EQ(ToString(bio.GetContents()), bytes);
    // Reading does not happen behind the caller's back: the bytes are still there.
    EXPECT_EQ(Drain(bio.GetBIO()), bytes);
}

TEST(OpenSSLMemBIO, FreeEmptiesTheHolderAndASecondFreeDoesNothing) {
    OpenSSLMemBIO bio;
    EXPECT_EQ(bio.Free(), 1);
    EXPECT_EQ(bio.GetBIO(), nullptr);
    EXPECT_EQ(bio.Free(), 0);
    // Destroying the emptied holder must not free again (ASan would tell).
}

TEST(OpenSSLMemBIO, CreateReplacesTheHeldBIO) {
    OpenSSLMemBIO bio;
    ASSERT_EQ(BIO_write(bio.GetBIO(), "xyz", 3), 3);
    bio.Create();
    ASSERT_NE(bio.GetBIO(), nullptr);
    EXPECT_TRUE(bio.GetContents().empty());
}

TEST(OpenSSLFileBIO, HoldsAnUnopenedFileBIOFromConstruction) {
    OpenSSLFileBIO bio;
    ASSERT_NE(bio.GetBIO(), nullptr);
    EXPECT_EQ(BIO_method_type(bio.GetBIO()), BIO_TYPE_FILE);
}

TEST(OpenSSLFileBIO, ReadsTheFileAsRawBytes) {
    testsupport::TempDir dir;
    const std::string path = dir.File("raw.bin");
    // Counts 4 + 2 + 4 + 1 + 1 + 1 = 13 bytes. The CR LF pair, the NUL and the 0xff would each
    // show a text-mode or string-based read.
    const std::string bytes("line\r\nnext\n\0\xff", 13);
    testsupport::WriteFile(path, bytes);

    OpenSSLFileBIO bio;
    ASSERT_TRUE(bio.OpenForReading(path));
    EXPECT_EQ(Drain(bio.GetBIO()), bytes);
}

TEST(OpenSSLFileBIO, MissingFileIsFalseAndLeavesAFreshBIO) {
    testsupport::TempDir dir;
    OpenSSLFileBIO bio;
    EXPECT_FALSE(bio.OpenForReading(dir.File("missing.pem")));
    ASSERT_NE(bio.GetBIO(), nullptr);
    EXPECT_EQ(BIO_method_type(bio.GetBIO()), BIO_TYPE_FILE);
}

TEST(OpenSSLFileBIO, EachOpenStartsAFreshBIOFromTheStart) {
    testsupport::TempDir dir;
    OpenSSLFileBIO bio;

    // A failed first open does not spoil the second.
    EXPECT_FALSE(bio.OpenForReading(dir.File("missing.pem")));
    ASSERT_TRUE(bio.OpenForReading(Fixture("rsa-cert.pem")));
    BIO* first = bio.GetBIO();
    char head[5] = {};
    // Moves the read position to 5, so a second open that kept the old BIO's position would lose
    // the first five bytes in the comparison below.
    ASSERT_EQ(BIO_read(first, head, 5), 5);

    // The second open reads from the start again, not from where the first stopped.
    ASSERT_TRUE(bio.OpenForReading(Fixture("rsa-cert.pem")));
    EXPECT_EQ(Drain(bio.GetBIO()), testsupport::ReadFile(Fixture("rsa-cert.pem")));
}

TEST(OpenSSLFileBIO, FreeThenDestroyDoesNothingMore) {
    OpenSSLFileBIO bio;
    ASSERT_TRUE(bio.OpenForReading(Fixture("rsa-cert.der")));
    EXPECT_EQ(bio.Free(), 1);
    EXPECT_EQ(bio.Free(), 0);
    EXPECT_EQ(bio.GetBIO(), nullptr);
}

}  // namespace
