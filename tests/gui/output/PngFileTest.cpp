/*
 * Checks that WritePngFile stores a barcode image as a PNG that decodes to the same pixels,
 * replaces an earlier file, refuses places it cannot write and leaves them as they were, and
 * writes to a pipe while a reader holds it open. The tests share Barcode(), which turns a password
 * into a QR code and reads its PNG bytes back into a wxImage. That image is the input of the write
 * and also the reference for the gray pixels decoded from the result.
 */
#include "gui/output/PngFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/mstream.h>

#include <gtest/gtest.h>

#include "core/barcode/QRCodeEncoder.h"
#include "support/BarcodeWitness.h"
#include "support/GrayPixels.h"
#include "support/TestSupport.h"
#include "support/WxPixels.h"

namespace {

namespace fs = boost::filesystem;
using testsupport::TempDir;

wxImage Barcode() {
    QRCodeEncoder encoder;
    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = 8;
    EXPECT_TRUE(encoder.Encode("hunter2", rendering));
    // The stream reads the encoder's own buffer and makes no copy, so the encoder has to live
    // until the image is decoded.
    wxMemoryInputStream stream(encoder.GetPngData(), encoder.GetPngLength());
    return wxImage(stream, wxBITMAP_TYPE_PNG);
}

TEST(PngFile, WritesTheImageOverAnyEarlierFile) {
    TempDir dir;
    const std::string path = dir.File("password.png");
    testsupport::WriteFile(path, "earlier");
    const wxImage image = Barcode();
    const Status saved = WritePngFile(image, path);
    ASSERT_TRUE(saved) << saved.Reason();
    const std::string written = testsupport::ReadFile(path);
    const GrayPixels pixels =
        DecodeGray(reinterpret_cast<const unsigned char*>(written.data()), written.size());
    EXPECT_EQ(pixels.pixels, ToGray(image).pixels);
    EXPECT_EQ(testsupport::DecodeBarcode(path), "hunter2");
    // A count of one means that no temporary or backup file stays beside the PNG.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(PngFile, AnUnwritablePlaceChangesNothing) {
    TempDir dir;
    fs::create_directory(dir.File("taken"));
    const std::string cases[] = {
        dir.File("missing/password.png"),
        dir.File("taken"),          // a directory in the way
        "/proc/self/password.png",  // not even root may write here
    };
    for (const std::string& path : cases) {
        const Status written = WritePngFile(Barcode(), path);
        EXPECT_FALSE(written) << path;
        EXPECT_FALSE(written.Reason().empty()) << path;
    }
    EXPECT_TRUE(fs::is_directory(dir.File("taken")));
    // Only "taken" may remain: the failed writes must not create "missing" or leave a partial
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(PngFile, APipeIsWrittenOnlyWhileAProgramReadsIt) {
    TempDir dir;
    const std::string path = dir.File("password.png");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const wxImage image = Barcode();
    // The window's thread must not wait for a reader that may never come.
    Status refused = Status::Ok();
    EXPECT_TRUE(
        testsupport::ReturnsWithoutAReader(path, [&] { refused = WritePngFile(image, path); }));
    // The status started as Ok, so a failure here can only come from the call itself.
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.Reason(), "no program reads this pipe");

    // Without O_NONBLOCK this open would wait for a writer, and the writer is this same thread a
    // few lines on.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const Status written = WritePngFile(image, path);
    EXPECT_TRUE(written) << written.Reason();
    std::string got(1 << 16, '\0');
    // The write has finished by now, so the whole image sits in the pipe and one read of up to
    // 65536 bytes can fetch it.
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_GT(n, 0);
    got.resize(static_cast<std::size_t>(n));
    const GrayPixels pixels =
        DecodeGray(reinterpret_cast<const unsigned char*>(got.data()), got.size());
    EXPECT_EQ(pixels.pixels, ToGray(image).pixels);
    // Replacing the path by a renamed temporary file would leave a regular file here and cut off
    // the reader.
    EXPECT_EQ(fs::status(path).type(), fs::fifo_file);
}

}  // namespace
