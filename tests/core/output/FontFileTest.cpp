#include "core/output/FontFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>

#include <gtest/gtest.h>

#include "core/barcode/QRCodeEncoder.h"
#include "core/output/CaptionedImage.h"
#include "support/TestSupport.h"

namespace {

namespace fs = boost::filesystem;
using testsupport::TempDir;

const std::string kFont = QUORELL_TEST_FONT;
// An unprivileged user for the unreadable file: root reads any file.
constexpr uid_t kNobody = 65534;

/// Runs `check` with the permissions of an unprivileged user when the test
/// runs as root, and as it is otherwise. Effective ids only, restored after.
template <typename T>
T AsUnprivileged(const std::function<T()>& check) {
    if (::geteuid() != 0) {
        return check();
    }
    const gid_t group = ::getegid();
    EXPECT_EQ(::setegid(kNobody), 0);
    EXPECT_EQ(::seteuid(kNobody), 0);
    T result = check();
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(group), 0);
    return result;
}

struct FontCase {
    const char* name;
    std::string path;
    const char* reason;  // empty: a font to draw with
};

/// Every kind of font path a user can leave beside the program.
std::vector<FontCase> FontCases(const TempDir& dir) {
    // Readable by the unprivileged user too, but for the one file that is not.
    fs::permissions(dir.Path(), fs::owner_all | fs::others_read | fs::others_exe);
    testsupport::WriteFile(dir.File("empty.otf"), "");
    testsupport::WriteFile(dir.File("garbage.otf"), "OTTO not a font at all");
    testsupport::WriteFile(dir.File("unreadable.otf"), testsupport::ReadFile(kFont));
    fs::permissions(dir.File("unreadable.otf"), fs::no_perms);
    fs::copy_file(kFont, dir.File("copy.otf"));
    fs::permissions(dir.File("copy.otf"), fs::owner_read | fs::owner_write | fs::others_read);
    fs::create_symlink(dir.File("copy.otf"), dir.File("link.otf"));
    fs::create_symlink(dir.File("missing.otf"), dir.File("dangling.otf"));
    EXPECT_EQ(::mkfifo(dir.File("fifo.otf").c_str(), 0644), 0);
    fs::create_directory(dir.File("folder.otf"));
    return {
        {"missing", dir.File("missing.otf"), "no such file"},
        {"below a file", dir.File("garbage.otf") + "/x.otf", "no such file"},
        {"dangling link", dir.File("dangling.otf"), "no such file"},
        {"directory", dir.File("folder.otf"), "not a regular file"},
        // Never opened: reading a pipe would wait for a writer.
        {"pipe", dir.File("fifo.otf"), "not a regular file"},
        {"empty", dir.File("empty.otf"), "empty file"},
        {"garbage", dir.File("garbage.otf"), "not a font file"},
        {"unreadable", dir.File("unreadable.otf"), "cannot be read"},
        {"a real font", dir.File("copy.otf"), ""},
        {"a link to a real font", dir.File("link.otf"), ""},
    };
}

TEST(CaptionFont, OnlyAReadableFontFileIsAccepted) {
    TempDir dir;
    for (const FontCase& c : FontCases(dir)) {
        SCOPED_TRACE(c.name);
        const Status status = AsUnprivileged<Status>([&] { return CheckFontFile(c.path); });
        EXPECT_EQ(status.IsOk(), *c.reason == '\0') << status.Reason();
        EXPECT_EQ(status.Reason(), c.reason);
    }
}

// Where ImageMagick finds a substitute (gsfonts, fonts-urw-base35), it draws
// the caption in it for a font file it cannot read, and only warns.
TEST(CaptionFont, ACaptionIsDrawnInTheChosenFontOrNotAtAll) {
    TempDir dir;
    QRCodeEncoder encoder;
    ASSERT_TRUE(encoder.SetText("abc"));
    CaptionedImage::Options options;
    options.caption = "Wi-Fi";
    for (const FontCase& c : FontCases(dir)) {
        SCOPED_TRACE(c.name);
        options.fontPath = c.path;
        const auto out = AsUnprivileged<Result<std::vector<unsigned char>>>([&] {
            return CaptionedImage::Compose(encoder.GetPngData(), encoder.GetPngLength(), options);
        });
        if (*c.reason == '\0') {
            EXPECT_TRUE(out) << out.Reason();
        } else {
            EXPECT_FALSE(out);
            EXPECT_EQ(out.Reason(), "cannot use the font '" + c.path + "': " + c.reason);
        }
    }
}

/// Whether ImageMagick itself, given a font file that is not there, measures
/// a caption in some other font.
bool ImageMagickSubstitutesAFont() {
    Magick::Image image(Magick::Geometry(10, 10), Magick::Color("white"));
    const std::unique_ptr<MagickCore::DrawInfo, MagickCore::DrawInfo* (*)(MagickCore::DrawInfo*)>
        draw(MagickCore::AcquireDrawInfo(), MagickCore::DestroyDrawInfo);
    MagickCore::CloneString(&draw->font, "/nonexistent/caption-font.otf");
    MagickCore::CloneString(&draw->text, "Wi-Fi");
    MagickCore::TypeMetric metrics{};
    image.modifyImage();
    return MagickCore::GetTypeMetrics(image.image(), draw.get(), &metrics) != 0 &&
           metrics.width > 0;
}

// The table above is run again by the build's tests with the substitutes
// there for certain and with them hidden; this says which it got.
TEST(CaptionFont, TheEnvironmentHasTheSubstitutesItClaims) {
    const char* claim = std::getenv("QUORELL_SUBSTITUTE_FONTS");
    if (claim == nullptr) {
        GTEST_SKIP() << "run as the system has it";
    }
    EXPECT_EQ(ImageMagickSubstitutesAFont(), std::string(claim) == "present") << claim;
}

}  // namespace
