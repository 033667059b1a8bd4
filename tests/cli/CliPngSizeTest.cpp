// quorell-cli png against qrencode, the tool scripts would use instead: the
// same pixels, the resolution kept, and a file no bigger.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/TestSupport.h"

namespace {

using testsupport::Quote;
using testsupport::TempDir;

std::size_t FileSize(const std::string& path) {
    return testsupport::ReadFile(path).size();
}

/// `payload` as quorell-cli's PNG at `ours` and as qrencode's of the same
/// pixels (8-bit mode, level L, 8-pixel modules, 4 of margin, 300 dpi) at `theirs`.
bool WriteBoth(const std::string& payload, const std::string& ours, const std::string& theirs) {
    return testsupport::Run(std::string(QUORELL_CLI) + " png -o " + Quote(ours), payload)
                   .exitCode == 0 &&
           testsupport::Run("qrencode -8 -l L -s 8 -m 4 -d 300 -o " + Quote(theirs), payload)
                   .exitCode == 0;
}

TEST(CliPng, FilesAreNoBiggerThanQrencodesOfTheSamePixels) {
    ASSERT_EQ(testsupport::Run("command -v qrencode >/dev/null").exitCode, 0)
        << "qrencode is the witness (scripts/install-deps.sh installs it)";
    const TempDir dir;
    const std::string ours = dir.File("ours.png");
    const std::string theirs = dir.File("theirs.png");
    // Lowercase letters take 8-bit mode in either tool; versions 1, 10 and 40.
    for (const std::size_t length : {10u, 200u, 2900u}) {
        std::string payload;
        for (std::size_t i = 0; i < length; ++i) {
            payload += static_cast<char>('a' + (i * 7 + 3) % 26);
        }
        ASSERT_TRUE(WriteBoth(payload, ours, theirs)) << Quote(payload);
        EXPECT_EQ(testsupport::Run("compare -metric AE " + Quote(ours) + " " + Quote(theirs) +
                                   " null: 2>&1")
                      .out,
                  "0")
            << length << " characters";
        // The resolution as ImageMagick reads it from each file's pHYs.
        const auto resolution = [](const std::string& png) {
            return testsupport::Run("identify -format '%x %y %U' " + Quote(png)).out;
        };
        EXPECT_EQ(resolution(ours), resolution(theirs)) << length << " characters";
        EXPECT_NE(resolution(ours).find("PixelsPerCentimeter"), std::string::npos);
        EXPECT_LE(FileSize(ours), FileSize(theirs)) << length << " characters";
    }
}

// The deflate level is chosen so that no password makes a file bigger than
// zlib's default level would: random passwords of every kind of length.
TEST(CliPng, NoPasswordMakesAFileBiggerThanQrencodes) {
    ASSERT_EQ(testsupport::Run("command -v qrencode >/dev/null").exitCode, 0)
        << "qrencode is the witness (scripts/install-deps.sh installs it)";
    const TempDir dir;
    const std::string ours = dir.File("ours.png");
    const std::string theirs = dir.File("theirs.png");
    std::mt19937 rng(20240611);
    const std::size_t limits[] = {40, 400, 2900};
    for (int i = 0; i < 90; ++i) {
        const std::size_t length =
            std::uniform_int_distribution<std::size_t>(1, limits[i % 3])(rng);
        std::string payload;
        for (std::size_t j = 0; j < length; ++j) {
            payload += static_cast<char>(std::uniform_int_distribution<int>('!', '~')(rng));
        }
        ASSERT_TRUE(WriteBoth(payload, ours, theirs)) << Quote(payload);
        EXPECT_LE(FileSize(ours), FileSize(theirs)) << Quote(payload);
    }
}

}  // namespace
