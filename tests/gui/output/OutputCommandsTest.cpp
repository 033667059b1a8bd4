// The copy, export and print commands of a running window, sent as its
// menus, accelerators and tools send them.

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <boost/filesystem.hpp>

#include "core/barcode/QRCodeEncoder.h"
#include "core/output/PngSize.h"
#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/SimulatedPrinting.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/BarcodeWitness.h"
#include "support/CryptoWitness.h"
#include "support/DeviceOpeners.h"
#include "support/WxPixels.h"

using guitest::AnswerFileDialog;
using guitest::AnswerMessageBox;
using guitest::ClipboardBitmap;
using guitest::ClipboardText;
using guitest::DecodeImage;
using guitest::FileDialogSeen;
using guitest::GuiTest;
using guitest::MessageSeen;
using guitest::PrintJob;
using guitest::PrintJobs;
using guitest::PutTextOnClipboard;
using guitest::WaitFor;

namespace {

namespace fs = boost::filesystem;

// Compares colour only, not alpha. The size check comes before memcmp, so that neither buffer is
// read past its end, and the cast makes the byte count a size_t product from the first
// multiplication on.
bool SamePixels(const wxImage& a, const wxImage& b) {
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetData(), b.GetData(), std::size_t(a.GetWidth()) * a.GetHeight() * 3) ==
               0;
}

// As UTF-8, so that recorded messages compare directly with the std::string lists of the case
// tables.
std::vector<std::string> Strings(const std::vector<wxString>& texts) {
    std::vector<std::string> result;
    for (const wxString& t : texts) {
        result.push_back(t.utf8_string());
    }
    return result;
}

// PngPixelsPerMetre wants the file as bytes, not as a string.
std::vector<unsigned char> Bytes(const std::string& path) {
    const std::string bytes = testsupport::ReadFile(path);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

/// Regular files under `dir`, relative to it, sorted.
std::vector<std::string> FilesUnder(const fs::path& dir) {
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(dir), end; it != end; ++it) {
        // Directories are skipped, so an empty dump directory does not show up in the result.
        if (fs::is_regular_file(it->path())) {
            files.push_back(fs::relative(it->path(), dir).string());
        }
    }
    // Directory iteration has no defined order; the expected lists are written sorted.
    std::sort(files.begin(), files.end());
    return files;
}

/// Lowers ImageMagick's width limit below any barcode for its lifetime, so
/// that every composition fails inside ImageMagick.
class NarrowImageMagick {
public:
    // The old limit is read in the initializer list, before the body overwrites it. The destructor
    // puts it back even when a fatal assertion leaves the block early.
    NarrowImageMagick() : m_width(Magick::ResourceLimits::width()) {
        Magick::ResourceLimits::width(16);
    }
    ~NarrowImageMagick() { Magick::ResourceLimits::width(m_width); }
    // A copy would restore the limit when it dies, while the first object still counts on it being
    // low.
    NarrowImageMagick(const NarrowImageMagick&) = delete;
    NarrowImageMagick& operator=(const NarrowImageMagick&) = delete;

private:
    MagickCore::MagickSizeType m_width;
};

// Fixture for tests that open the window, send it a command by ID and look at what came out: the
// clipboard, the exported file, the dump or the recorded print jobs. Settings go into wxConfigBase
// before Open where the window reads them at its start. Helpers that assert fatally return void,
// and their callers wrap them in ASSERT_NO_FATAL_FAILURE, since a fatal failure ends only the
// helper.
class OutputCommandsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Jobs and printer are shared by all tests of the process, so each test starts with no
        // jobs and the default printer.
        PrintJobs().clear();
        guitest::Printer() = guitest::SimulatedPrinter();
    }
    void TearDown() override {
        PrintJobs().clear();
        GuiTest::TearDown();
    }

    // Needs an open window. The control is looked up on each call, since several tests close the
    // window and open another, which makes earlier pointers stale.
    wxTextCtrl* Field(int id) { return wxStaticCast(m_frame->FindWindow(id), wxTextCtrl); }

    /// Opens the window with a password and a caption typed in.
    void Open(const wxString& password, const wxString& caption) {
        OpenFrame();
        Field(ID_CAPTION)->SetValue(caption);
        Panel()->GetActivePasswordField()->SetValue(password);
        // Setting the password has to be enough to produce the barcode; nothing else here asks for
        // one.
        ASSERT_TRUE(Panel()->IsBarcodeAvailable());
    }

    void Export(const std::string& path, int answer = wxID_OK, FileDialogSeen* seen = nullptr) {
        // The hook answers the file dialog with `path` and `answer`. It also reports a dialog that
        // fails to appear or one too many, so a call to Export is itself a check that exactly one
        // dialog was shown.
        wxTEST_DIALOG(Command(ID_EXPORT_BARCODE), AnswerFileDialog(path, answer, seen));
        wxTheApp->ProcessIdle();  // the dialog goes at idle time
    }

    /// The sealed envelope the barcode carries; empty for a plain one.
    std::string Envelope() {
        const unsigned char* bytes = nullptr;
        std::uint32_t length = 0;
        if (!Panel()->GetEncoder().GetBinaryData(&bytes, &length)) {
            return std::string();
        }
        // A copy with an explicit length: the envelope is binary and may hold zero bytes, and
        // tests compare it with the one that follows after the barcode is generated again.
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }

    // The encoder's PNG as a copy, taken before a command and compared afterwards to show that the
    // command left the window's barcode alone.
    std::string ShownPng() {
        const QRCodeEncoder& encoder = Panel()->GetEncoder();
        return std::string(reinterpret_cast<const char*>(encoder.GetPngData()),
                           encoder.GetPngLength());
    }

    void Encrypt(const std::string& certificate = cryptotest::Fixture("rsa-cert.pem")) {
        // The certificate goes in first, so that switching encryption on finds a recipient to seal
        // for. On a second call encryption is already on, and it is the new certificate that has
        // to cause a new envelope.
        Field(ID_CERTIFICATE_FILE)->SetValue(certificate);
        SetEncrypt(true);
        ASSERT_FALSE(Envelope().empty());
    }

    /// The side of the square the display panel scales the barcode into.
    int DisplaySide() {
        const wxSize size = Panel()->GetBarcodePanel()->GetSize();
        return std::min(size.x, size.y);
    }

    std::string Decode(const wxImage& image) {
        // Each decoding gets a file of its own, decoded-1.png, decoded-2.png and so on, so no
        // result can come from an earlier image.
        return DecodeImage(image, m_dir.File("decoded-" + std::to_string(++m_decoded) + ".png"));
    }

    /// Pixels per module of the captioned barcode: the largest whole number
    /// that fits the display panel.
    int FittedModule() {
        const QRCodeEncoder& encoder = Panel()->GetEncoder();
        std::uint32_t side = 0;
        std::uint32_t unused = 0;
        EXPECT_TRUE(ReadPngSize(encoder.GetPngData(), encoder.GetPngLength(), &side, &unused));
        // Side over module size is the number of modules, quiet zone included: 232 / 8 = 29. A
        // display of 500 pixels would then give 500 / 29 = 17 pixels a module, the remainder being
        // dropped.
        return DisplaySide() / static_cast<int>(side / encoder.GetModuleSize());
    }

    /// Expects the barcode at the top of `image`, centred, in modules of
    /// `module` pixels: each pixel pure black or white, its module's colour
    /// in the encoder's image.
    void ExpectWholeModules(const wxImage& image, int module) {
        const QRCodeEncoder& encoder = Panel()->GetEncoder();
        wxMemoryInputStream stream(encoder.GetPngData(), encoder.GetPngLength());
        const wxImage plain(stream, wxBITMAP_TYPE_PNG);
        const int from = encoder.GetModuleSize();
        const int side = plain.GetWidth() / from * module;
        // The image may be wider than the barcode, when the caption is, but it has to be higher:
        // this check is meant for captioned images, which have a strip below.
        ASSERT_GE(image.GetWidth(), side);
        ASSERT_GT(image.GetHeight(), side);
        // An odd surplus width puts the spare pixel on the right.
        const int x0 = (image.GetWidth() - side) / 2;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const unsigned char r = image.GetRed(x0 + x, y);
                // Smoothing while scaling would leave greys or colour fringes along the module
                // edges, which these three channels would show.
                ASSERT_TRUE((r == 0 || r == 255) && image.GetGreen(x0 + x, y) == r &&
                            image.GetBlue(x0 + x, y) == r)
                    << x << "," << y;
                // With `module` 17 and `from` 8, x = 40 lies in module 2 and is compared with
                // column 16 of the encoder's image.
                ASSERT_EQ(r, plain.GetRed(x / module * from, y / module * from)) << x << "," << y;
            }
        }
    }

private:
    // Number of the last file written by Decode.
    int m_decoded = 0;
};

TEST_F(OutputCommandsTest, CopyPutsTheCaptionedBarcodeOnTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(Open("hunter2", wxString::FromUTF8("Wi-Fi Caf\xC3\xA9")));
    Command(ID_COPY_BARCODE);
    const wxImage copied = ClipboardBitmap();
    ASSERT_TRUE(copied.IsOk());
    // Ties the clipboard to the panel's own composition; the checks that follow look at the
    // picture itself, so that both being wrong alike would still show.
    EXPECT_TRUE(SamePixels(copied, Panel()->BuildCaptionedImage(Panel()->GetEncoder(), true)));
    const int side = 29 * FittedModule();
    // The side is the largest multiple of 29 that fits, so less than 29 pixels stay unused. With a
    // display of 500 it would be 17 * 29 = 493, above 471.
    EXPECT_GT(side, DisplaySide() - 29) << "scaled to the display";
    EXPECT_EQ(copied.GetWidth(), side);
    ASSERT_NO_FATAL_FAILURE(ExpectWholeModules(copied, FittedModule()));
    EXPECT_EQ(Decode(copied), "hunter2");
    // The caption: in the strip under the barcode, centred.
    const GrayPixels pixels = ToGray(copied);
    GrayPixels::Box caption;
    // Only rows from `side` down are searched, so the barcode's own dark modules cannot pass for a
    // caption.
    ASSERT_TRUE(pixels.DarkBox(side, pixels.height, &caption));
    EXPECT_GT(caption.bottom - caption.top, 8u);
    EXPECT_NEAR((caption.left + caption.right) / 2.0, side / 2.0, 4);
    EXPECT_TRUE(m_log->Errors().empty());

    // Without a caption nothing is composed, and the size goes back from the fitted one to the
    // encoder's own.
    Field(ID_CAPTION)->SetValue("");
    Command(ID_COPY_BARCODE);
    const wxImage plain = ClipboardBitmap();
    EXPECT_EQ(plain.GetSize(), wxSize(232, 232)) << "the encoder's image: 29 modules of 8 pixels";
    EXPECT_EQ(Decode(plain), "hunter2");
}

TEST_F(OutputCommandsTest, ExportAsksWhereAndWritesThePng) {
    ASSERT_NO_FATAL_FAILURE(Open("hunter2", ""));
    FileDialogSeen seen;
    const std::string png = m_dir.File("password.png");
    Export(png, wxID_OK, &seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.message, "Export Barcode to file");
    EXPECT_EQ(seen.file, "password.png");
    EXPECT_EQ(seen.wildcard, "PNG (*.png)|*.png");
    // Both flags have to be set; others are left open.
    EXPECT_EQ(seen.style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(seen.parent, m_frame);
    EXPECT_EQ(testsupport::DecodeBarcode(png), "hunter2");
    wxImage written(png, wxBITMAP_TYPE_PNG);
    EXPECT_EQ(written.GetSize(), wxSize(232, 232)) << "no caption: the encoder's image";
    EXPECT_TRUE(m_log->Errors().empty());
    // 300 dots per inch are 300 / 0.0254 = 11811 pixels per metre; the bound leaves room for
    // rounding in the file.
    const double plainPpm = PngPixelsPerMetre(Bytes(png));
    ASSERT_GT(plainPpm, 11700) << "about 300 dpi";

    // With a caption, over the earlier file.
    Field(ID_CAPTION)->SetValue("Wi-Fi");
    Export(png);
    EXPECT_EQ(testsupport::DecodeBarcode(png), "hunter2");
    written.LoadFile(png, wxBITMAP_TYPE_PNG);
    const int module = FittedModule();
    // At 8 pixels a module the scaled barcode would be as wide as the unscaled one, 232 pixels,
    // and the width check could not tell them apart.
    ASSERT_NE(module, 8) << "the display's size makes no test of scaling";
    EXPECT_EQ(written.GetWidth(), 29 * module) << "scaled to the display";
    EXPECT_GT(written.GetHeight(), 29 * module) << "with the caption strip";
    ASSERT_NO_FATAL_FAILURE(ExpectWholeModules(written, module));
    EXPECT_TRUE(SamePixels(written, Panel()->BuildCaptionedImage(Panel()->GetEncoder(), true)));
    // A module as large on paper as in the plain export; the toolkit's PNG
    // handler keeps whole pixels per centimetre.
    const double ppm = PngPixelsPerMetre(Bytes(png));
    // Pixels over pixels per metre is a module's size on paper: 8 / 11811 is about 0.68 mm. With
    // modules of 17 pixels the same size needs about 25098 pixels per metre, which whole pixels
    // per centimetre turn into 25100. The tolerance is what a step of 100 pixels per metre changes
    // in module / ppm.
    EXPECT_NEAR(module / ppm, 8 / plainPpm, module * 100 / ppm / ppm)
        << ppm << " against " << plainPpm;
    EXPECT_TRUE(m_log->Errors().empty());
}

TEST_F(OutputCommandsTest, ExportOfASealedBarcodeDumpsTheEnvelope) {
    // Neither the directory nor its file exists yet; the export has to create both. The dump takes
    // the exported file's base name with the extension .bin.
    wxConfigBase::Get()->Write(Setting::kDumpCms.key, true);
    wxConfigBase::Get()->Write(Setting::kDumpCmsDirectory.key, wxString(m_dir.File("dumps")));
    ASSERT_NO_FATAL_FAILURE(Open("hunter2", "Wi-Fi"));
    ASSERT_NO_FATAL_FAILURE(Encrypt());
    const std::string envelope = Envelope();

    Export(m_dir.File("report.png"));
    EXPECT_TRUE(m_log->Errors().empty());
    const std::string dump = testsupport::ReadFile(m_dir.File("dumps/report.bin"));
    EXPECT_EQ(dump, envelope) << "the missing directory made, the envelope written exactly";
    // The picture carries the sealed bytes, not the password; the password appears only after
    // decrypting with the key that belongs to the certificate.
    EXPECT_EQ(testsupport::DecodeBarcode(m_dir.File("report.png")), envelope);
    EXPECT_EQ(cryptotest::WitnessDecrypt(dump, cryptotest::Fixture("rsa-key.pem")), "hunter2");

    // A fresh envelope, exported again, replaces the dump.
    Panel()->DoGenerateQRCode();
    // Sealing the same password again gives other bytes. Were the two envelopes equal, the checks
    // below could not tell a replaced dump from the old one.
    ASSERT_NE(Envelope(), envelope);
    Export(m_dir.File("report.png"));
    EXPECT_EQ(testsupport::ReadFile(m_dir.File("dumps/report.bin")), Envelope());
    EXPECT_EQ(testsupport::DecodeBarcode(m_dir.File("report.png")), Envelope());
}

// What the window exports is what a device reads: the dumped envelope opens
// in every device-side library with the device's key.
TEST_F(OutputCommandsTest, TheWindowsEnvelopeOpensInEveryDeviceLibrary) {
    wxConfigBase::Get()->Write(Setting::kDumpCms.key, true);
    wxConfigBase::Get()->Write(Setting::kDumpCmsDirectory.key, wxString(m_dir.File("dumps")));
    ASSERT_NO_FATAL_FAILURE(Open("hunter2", "Wi-Fi"));
    ASSERT_NO_FATAL_FAILURE(Encrypt());
    Export(m_dir.File("device.png"));
    EXPECT_TRUE(m_log->Errors().empty());
    const std::string dump = m_dir.File("dumps/device.bin");
    // Fatal, so that a failure in an opener speaks of the envelope and not of a dump that was
    // written badly.
    ASSERT_EQ(testsupport::ReadFile(dump), Envelope());
    deviceopeners::ExpectEveryOpenerGives(dump, cryptotest::Fixture("rsa-cert.pem"),
                                          cryptotest::Fixture("rsa-key.pem"), "hunter2");
}

TEST_F(OutputCommandsTest, TheWindowsEllipticCurveEnvelopesOpenInEveryDeviceLibrary) {
    wxConfigBase::Get()->Write(Setting::kDumpCms.key, true);
    wxConfigBase::Get()->Write(Setting::kDumpCmsDirectory.key, wxString(m_dir.File("dumps")));
    ASSERT_NO_FATAL_FAILURE(Open("hunter2", "Wi-Fi"));
    // One window serves both curves, so the second round also covers a change of certificate while
    // encryption is on.
    for (const std::string curve : {"P-256", "P-384"}) {
        SCOPED_TRACE(curve);
        // Elliptic curve recipients of a CMS envelope are reached by key agreement, hence the key
        // usage; the extension for the subject key identifier gives the certificate an identifier
        // to be named by. The private key is read below from the file named after the curve.
        const std::string cert = cryptotest::MakeCertificate(
            m_dir, curve,
            "-newkey ec -pkeyopt ec_paramgen_curve:" + curve +
                " -addext subjectKeyIdentifier=hash -addext keyUsage=keyAgreement");
        ASSERT_NO_FATAL_FAILURE(Encrypt(cert));
        Export(m_dir.File(curve + ".png"));
        EXPECT_TRUE(m_log->Errors().empty());
        const std::string dump = m_dir.File("dumps/" + curve + ".bin");
        ASSERT_EQ(testsupport::ReadFile(dump), Envelope());
        // In the second round the envelope left from P-256 would also be non-empty; that it opens
        // with the P-384 key shows that it was sealed anew.
        deviceopeners::ExpectEveryOpenerGives(dump, cert, m_dir.File(curve + "-key.pem"),
                                              "hunter2");
    }
}

TEST_F(OutputCommandsTest, ExportFailuresAreReportedAndLeaveTheRestAlone) {
    // Each message has the system's reason on a second line.
    const std::string noEntry = std::strerror(ENOENT);
    const std::string procRefusal = testsupport::CreateRefusal("/proc/self");
    // An empty refusal would mean there is no reason to expect in the messages, and the /proc
    // cases would test nothing.
    ASSERT_FALSE(procRefusal.empty());
    // Export and dump are expected to fail separately: a dump that cannot be written still leaves
    // the PNG, and a PNG that cannot be written still leaves the dump. Only cancelling stops both.
    // A missing dump directory is made, but not its missing parent.
    const struct {
        const char* name;
        bool encrypt;
        bool dump;
        std::string dumpDir;  // relative to the case's directory, or absolute
        std::string target;   // the same
        int answer;
        std::vector<std::string> errors;
        std::vector<std::string> files;  // what the case's directory holds afterwards
    } cases[] = {
        {"plain barcode: nothing to dump", false, true, "dumps", "a.png", wxID_OK, {}, {"a.png"}},
        {"dumping off", true, false, "dumps", "b.png", wxID_OK, {}, {"b.png"}},
        {"no dump directory set", true, true, "", "c.png", wxID_OK, {}, {"c.png"}},
        {"dump directory's parent missing",
         true,
         true,
         "missing/dumps",
         "d.png",
         wxID_OK,
         {"Unable to create a dump directory.\n" + noEntry},
         {"d.png"}},
        {"unwritable dump directory",
         true,
         true,
         "/proc/self",
         "e.png",
         wxID_OK,
         {"Unable to save to /proc/self/e.bin.\n" + procRefusal},
         {"e.png"}},
        {"unwritable target: the dump is still written",
         true,
         true,
         "dumps",
         "/proc/self/f.png",
         wxID_OK,
         {"Unable to save to /proc/self/f.png.\n" + procRefusal},
         {"dumps/f.bin"}},
        {"cancelled", true, true, "dumps", "g.png", wxID_CANCEL, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const auto place = [&dir](const std::string& p) {
            // "a.png" becomes a path in the case's own directory and "/proc/self" stays as it is.
            // Empty stays empty too, since it stands for no dump directory being set.
            return p.empty() || p[0] == '/' ? p : dir.File(p);
        };
        // A window starts with the last case's switch; its certificate is not kept.
        wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, false);
        wxConfigBase::Get()->Write(Setting::kDumpCms.key, c.dump);
        wxConfigBase::Get()->Write(Setting::kDumpCmsDirectory.key, wxString(place(c.dumpDir)));
        ASSERT_NO_FATAL_FAILURE(Open("hunter2", "Wi-Fi"));
        if (c.encrypt) {
            ASSERT_NO_FATAL_FAILURE(Encrypt());
        }
        // Drops what opening and encrypting may have logged, so that the comparison sees the
        // export's messages alone.
        m_log->Clear();
        Export(place(c.target), c.answer);
        EXPECT_EQ(Strings(m_log->Errors()), c.errors);
        EXPECT_EQ(FilesUnder(dir.Path()), c.files);
        // The next case needs a new window, as its settings are written before Open.
        CloseFrame();
    }
}

TEST_F(OutputCommandsTest, TheDumpNeverReplacesTheExport) {
    // In the refused rows the dump's path and the export's are one file under different spellings.
    // In the third, `link` points to the case's directory, so link/x.bin is x.bin itself;
    // comparing the names as text would miss that. In the last row x.png and x.bin lie side by
    // side and both are kept.
    const struct {
        const char* name;
        std::string dumpDir;  // relative to the case's directory
        std::string target;   // the same
        std::string link;     // made first, to the case's directory; empty: none
        bool refused;
    } cases[] = {
        {"exported as the dump's name", "dumps", "dumps/x.bin", "", true},
        {"the same folder spelled otherwise", "dumps/../dumps/", "dumps/x.bin", "", true},
        {"the same folder through a link", "link", "x.bin", "link", true},
        {"another extension, the same base name", "dumps", "dumps/x.png", "", false},
    };
    wxConfigBase::Get()->Write(Setting::kDumpCms.key, true);
    ASSERT_NO_FATAL_FAILURE(Open("hunter2", "Wi-Fi"));
    ASSERT_NO_FATAL_FAILURE(Encrypt());
    const std::string envelope = Envelope();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        // Made beforehand, since most targets lie inside it and the export is written there.
        fs::create_directory(dir.File("dumps"));
        if (!c.link.empty()) {
            fs::create_directory_symlink(dir.Path(), dir.File(c.link));
        }
        // Changed while the window stays open: the dump directory is read at each export, not once
        // at the start.
        wxConfigBase::Get()->Write(Setting::kDumpCmsDirectory.key, wxString(dir.File(c.dumpDir)));
        m_log->Clear();
        Export(dir.File(c.target));
        // The export is whole, whatever happened to the dump.
        EXPECT_EQ(testsupport::DecodeBarcode(dir.File(c.target)), envelope);
        if (c.refused) {
            EXPECT_EQ(Strings(m_log->Errors()),
                      std::vector<std::string>{"The CMS dump would replace the exported file " +
                                               dir.File(c.target) + "; it is not written."});
        } else {
            EXPECT_TRUE(m_log->Errors().empty());
            EXPECT_EQ(testsupport::ReadFile(dir.File("dumps/x.bin")), envelope);
        }
    }
}

TEST_F(OutputCommandsTest, CancellingIsRecordedForDebuggingAndShowsNoBox) {
    ASSERT_NO_FATAL_FAILURE(Open("hunter2", "Wi-Fi"));
    m_log->Clear();
    Export(m_dir.File("never.png"), wxID_CANCEL);
    // Fatal, since front() on an empty list is undefined. The single record also shows that
    // cancelling logs nothing besides the return code, 5101 being wxID_CANCEL.
    ASSERT_EQ(m_log->Records().size(), 1u);
    EXPECT_EQ(m_log->Records().front().message, "Return code: 5101");
    EXPECT_EQ(m_log->Records().front().level, wxLOG_Debug);

    // The toolkit's own log, as the application runs: an error would become a
    // message box here, which wxTEST_DIALOG would report as unexpected.
    wxLogGui shown;
    // The call hands back the recorder, which has to be active again before `shown` goes out of
    // scope, or the log would point to a destroyed target.
    wxLog* const recorder = wxLog::SetActiveTarget(&shown);
    // Idle processing and the flush belong inside the macro: wxLogGui holds messages back until it
    // is flushed, and a box is noticed only while the hook is in place.
    wxTEST_DIALOG(
        {
            Command(ID_EXPORT_BARCODE);
            wxTheApp->ProcessIdle();
            wxLog::FlushActive();
        },
        AnswerFileDialog(m_dir.File("never.png"), wxID_CANCEL));
    wxLog::SetActiveTarget(recorder);
    EXPECT_FALSE(fs::exists(m_dir.File("never.png")));
}

TEST_F(OutputCommandsTest, TheShownFailureHasTheReasonOnItsSecondLine) {
    ASSERT_NO_FATAL_FAILURE(Open("hunter2", "Wi-Fi"));
    // The toolkit's own log, as the application runs: an error becomes a message box.
    wxLogGui shown;
    wxLog* const recorder = wxLog::SetActiveTarget(&shown);
    MessageSeen box;
    // The answers are used up in order: the file dialog first, then the message box that the flush
    // brings up.
    wxTEST_DIALOG(
        {
            Command(ID_EXPORT_BARCODE);
            wxTheApp->ProcessIdle();
            wxLog::FlushActive();
        },
        AnswerFileDialog("/proc/self/shown.png"), AnswerMessageBox(wxID_OK, &box));
    wxLog::SetActiveTarget(recorder);
    EXPECT_EQ(box.message.utf8_string(), "Unable to save to /proc/self/shown.png.\n" +
                                             testsupport::CreateRefusal("/proc/self"));
}

TEST_F(OutputCommandsTest, NothingLeavesWithoutABarcode) {
    // Two ways of having no barcode: nothing to encode, and a password that must not go out in the
    // clear because there is no one to seal it for.
    const struct {
        const char* name;
        const char* password;
        bool encrypt;  // with no certificate chosen
    } cases[] = {
        {"empty password", "", false},
        {"encryption without a certificate", "hunter2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFrame();
        Field(ID_CAPTION)->SetValue("Wi-Fi");
        Panel()->GetActivePasswordField()->SetValue(c.password);
        if (c.encrypt) {
            SetEncrypt(true);
        }
        ASSERT_FALSE(Panel()->IsBarcodeAvailable());
        // A marker: if the copy command put anything on the clipboard, this text would be gone.
        ASSERT_NO_FATAL_FAILURE(PutTextOnClipboard("untouched"));
        {
            // Any dialog shown fails the test.
            wxTestingModalHook noDialog(__FILE__, __LINE__, "NothingLeavesWithoutABarcode");
            Command(ID_COPY_BARCODE);
            Command(ID_EXPORT_BARCODE);
            Command(ID_PRINT_BARCODE);
        }
        EXPECT_EQ(ClipboardText(), "untouched");
        EXPECT_TRUE(PrintJobs().empty());
        EXPECT_TRUE(m_log->Errors().empty());
        CloseFrame();
    }
}

TEST_F(OutputCommandsTest, AnImageMagickFailureIsReportedAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Open("hunter2", "Wi-Fi"));
    ASSERT_NO_FATAL_FAILURE(PutTextOnClipboard("untouched"));
    const std::string shown = ShownPng();
    {
        // Confined to this block, so that the limit is back before the checks below and the second
        // copy.
        const NarrowImageMagick narrow;
        // With no dialog allowed, the export has to compose its image before asking for a file
        // name, and give up when that fails.
        wxTestingModalHook noDialog(__FILE__, __LINE__, "AnImageMagickFailure");
        Command(ID_COPY_BARCODE);
        Command(ID_EXPORT_BARCODE);
        Command(ID_PRINT_BARCODE);
    }
    const std::vector<wxString> errors = m_log->Errors();
    // One from copying and one from exporting, in the order of the commands; printing adds none.
    ASSERT_EQ(errors.size(), 2u);
    // Each with ImageMagick's reason on a second line.
    EXPECT_TRUE(errors[0].StartsWith("Unable to add the caption to the barcode.\n")) << errors[0];
    EXPECT_TRUE(errors[1].StartsWith("Unable to add the caption to the barcode.\n")) << errors[1];
    for (const wxString& error : errors) {
        EXPECT_FALSE(error.AfterFirst('\n').empty()) << error;
    }
    EXPECT_EQ(ClipboardText(), "untouched");
    // Printing draws on the printer without ImageMagick.
    ASSERT_EQ(PrintJobs().size(), 1u);
    EXPECT_EQ(PrintJobs()[0].pagesPrinted, 1);
    EXPECT_EQ(Decode(PrintJobs()[0].page), "hunter2");
    EXPECT_EQ(ShownPng(), shown);

    // ImageMagick as it was: the same window copies again.
    m_log->Clear();
    // A failed composition must leave nothing behind in the window that would spoil the next one.
    Command(ID_COPY_BARCODE);
    EXPECT_EQ(Decode(ClipboardBitmap()), "hunter2");
    EXPECT_TRUE(m_log->Errors().empty());
}

TEST_F(OutputCommandsTest, PrintPrintsTheWindowsBarcodeAtItsSizeWithTheCaption) {
    const std::string version40(2953, '#');  // the most a version 40 symbol holds
    // Print sizes are tenths of an inch kept as text, so "25" is 2.5 inches. Each page is larger
    // than the square it has to hold, which leaves room to measure the centring.
    const struct {
        const char* name;
        std::string password;
        const char* caption;
        const char* printSize;  // null: the default, one inch
        int ppi;
        wxSize page;
        int modules;  // of the symbol, without its quiet zone
    } cases[] = {
        {"defaults at 300 dpi", "hunter2", "Wi-Fi", nullptr, 300, {1000, 1300}, 21},
        {"2.5 inches at 600 dpi, no caption", "hunter2", "", "25", 600, {2000, 1700}, 21},
        {"a version 40 symbol, 3 inches", version40, "Wi-Fi", "30", 600, {2100, 2300}, 177},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxConfigBase* config = wxConfigBase::Get();
        // An entry written by an earlier case would otherwise stand in for the default in a case
        // that gives no size.
        config->DeleteEntry(Setting::kPrintSize.key);
        if (c.printSize != nullptr) {
            config->Write(Setting::kPrintSize.key, c.printSize);
        }
        // The revealed field takes passwords longer than typing may make.
        config->Write(Setting::kPasswordRevealed.key, true);
        guitest::Printer() = {c.ppi, c.ppi, c.page};
        PrintJobs().clear();
        ASSERT_NO_FATAL_FAILURE(Open(c.password, c.caption));
        const std::string shown = ShownPng();

        Command(ID_PRINT_BARCODE);
        // Fatal, because the reference taken next needs the element to exist.
        ASSERT_EQ(PrintJobs().size(), 1u);
        const PrintJob& job = PrintJobs()[0];
        EXPECT_EQ(job.parent, m_frame);
        EXPECT_TRUE(job.prompt) << "the print dialog comes first";
        EXPECT_EQ(job.title, "QRCode Printout");
        ASSERT_EQ(job.pagesPrinted, 1);
        EXPECT_EQ(Decode(job.page), c.password);

        // The square, quiet zone included, is n/10 inches on a side; its
        // dark modules span `modules` of the modules + 16 of the print image.
        const int side = c.ppi * (c.printSize != nullptr ? std::atoi(c.printSize) : 10) / 10;
        // The 16 are the quiet zone, 8 modules a side. For 21 modules on 300 pixels the ink spans
        // 300 * 21 / 37, about 170 pixels, and the quiet zone 300 * 8 / 37, about 65.
        const double ink = side * c.modules / (c.modules + 16.0);
        const double quiet = side * 8 / (c.modules + 16.0);
        const GrayPixels pixels = ToGray(job.page);
        GrayPixels::Box top, code;
        ASSERT_TRUE(pixels.DarkBox(0, pixels.height, &top));
        // The first box covers all ink on the page, caption included, and only its top is used.
        // The second stops 2 rows past the expected end of the symbol, well inside the quiet zone,
        // so the caption cannot widen it.
        ASSERT_TRUE(pixels.DarkBox(top.top, top.top + std::lround(ink) + 2, &code));
        EXPECT_NEAR(code.right - code.left, ink, 3);
        EXPECT_NEAR(code.bottom - code.top, ink, 3);
        EXPECT_NEAR(code.left, c.page.x - code.right, 2) << "centred across";

        GrayPixels::Box caption;
        const bool captioned =
            pixels.DarkBox(code.bottom + std::lround(quiet / 2), pixels.height, &caption);
        EXPECT_EQ(captioned, std::strlen(c.caption) > 0);
        if (captioned) {
            // The integer division is meant to stay: 300 / 72 gives 4 whole pixels a point, so 12
            // points are 48 pixels, not 50.
            const double em = (c.ppi / 72) * 12;  // the default caption size in printer pixels
            EXPECT_GT(caption.top, code.bottom + quiet - 2) << "under the quiet zone";
            // The ink is lower than the em: capitals and ascenders reach about 0.7 of it, and
            // "Wi-Fi" has no descenders.
            EXPECT_NEAR(caption.bottom - caption.top, 0.7 * em, 0.2 * em);
            EXPECT_NEAR((caption.left + caption.right) / 2.0, c.page.x / 2.0, em / 4);
            // Centred down as one picture: the barcode above, the caption strip under it.
            EXPECT_NEAR(code.top - quiet, c.page.y - caption.bottom, em / 3);
        } else {
            EXPECT_NEAR(code.top, c.page.y - code.bottom, 2) << "centred down";
        }

        EXPECT_EQ(ShownPng(), shown) << "printing leaves the window's barcode alone";
        EXPECT_EQ(Panel()->GetPrintDialogData().GetNoCopies(), 1)
            << "the print dialog's choices do not carry over";
        EXPECT_TRUE(m_log->Errors().empty());
        CloseFrame();
    }
}

TEST_F(OutputCommandsTest, AcceleratorsCopyAndPrint) {
    ASSERT_NO_FATAL_FAILURE(Open("hunter2", "Wi-Fi"));
    // Text also makes the wait below meaningful: the clipboard yields no bitmap until the copy has
    // happened.
    ASSERT_NO_FATAL_FAILURE(PutTextOnClipboard("untouched"));
    // Brings the commands' enabled state up to date now, without waiting for idle time; a disabled
    // command would not answer to its key.
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxTextCtrl* password = Panel()->GetActivePasswordField();
    password->SetFocus();
    // Simulated keys go to whatever has the focus, and the focus may arrive only after further
    // events.
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == password; }));

    wxUIActionSimulator keyboard;
    keyboard.Char('C', wxMOD_CONTROL | wxMOD_SHIFT);
    // Key events pass through the event loop, so the result is polled for instead of being
    // expected at once.
    ASSERT_TRUE(WaitFor([] { return ClipboardBitmap().IsOk(); }));
    EXPECT_EQ(Decode(ClipboardBitmap()), "hunter2");

    keyboard.Char('P', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([] { return !PrintJobs().empty(); }));
    EXPECT_EQ(PrintJobs()[0].pagesPrinted, 1);
    EXPECT_EQ(Decode(PrintJobs()[0].page), "hunter2");
    EXPECT_EQ(password->GetValue(), "hunter2") << "the keys did not reach the field";
}

// Modules under 0.3 mm may not scan: before the print dialog the window
// asks whether to go on, naming the module size and the smallest print
// size that would do. The printed square counts its quiet zone: version
// 40 is 177 modules, and 8 a side by default. Each question is answered
// Cancel (nothing prints), then Print Anyway, and the page's modules are
// measured against the size the question named.
TEST_F(OutputCommandsTest, PrintAsksFirstWhenModulesWouldBeTooSmallToScan) {
    const std::string version40(2953, '#');
    // A module measures inches * 25.4 / (symbol + 2 * margin) mm. Version 40 at one inch gives
    // 25.4 / 193 = 0.1316, shown as 0.13; at 2.3 inches it gives 0.3027, which is enough. With a
    // margin of 16 the divisor is 209: 2.4 inches give 0.2917 and 2.5 give 0.3038, so the question
    // has to name 2.5.
    const struct {
        const char* name;
        std::string password;
        const char* printSize;  // tenths of an inch
        const char* margin;     // quiet zone, modules a side
        int symbol;             // modules across, without the quiet zone
        const char* module;     // as the question names it; null: no question
        const char* enough;     // the print size the question names
    } cases[] = {
        {"version 1 at an inch: 0.68 mm", "hunter2", "10", "8", 21, nullptr, nullptr},
        {"version 40 at an inch", version40, "10", "8", 177, "0.13 mm", "2.3"},
        // 0.2895 mm is cut, not rounded up to the minimum.
        {"a tenth of an inch short", version40, "22", "8", 177, "0.28 mm", "2.3"},
        {"the size it names", version40, "23", "8", 177, nullptr, nullptr},
        {"the widest quiet zone", version40, "10", "16", 177, "0.12 mm", "2.5"},
        {"the widest quiet zone at the size it names", version40, "25", "16", 177, nullptr,
         nullptr},
    };
    wxConfigBase* config = wxConfigBase::Get();
    config->Write(Setting::kPasswordRevealed.key, true);
    const int ppi = 600;
    // Wide enough for the largest case, 2.5 inches or 1500 pixels.
    guitest::Printer() = {ppi, ppi, {1600, 1700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config->Write(Setting::kPrintSize.key, c.printSize);
        config->Write(Setting::kPrintBarcodeMarginDots.key, c.margin);
        PrintJobs().clear();
        // No caption, so all the ink on the page is the symbol's and can be measured as one box.
        ASSERT_NO_FATAL_FAILURE(Open(c.password, ""));

        if (c.module == nullptr) {
            // Here even one question would be wrong, and the hook reports it.
            wxTestingModalHook noDialog(__FILE__, __LINE__, c.name);
            Command(ID_PRINT_BARCODE);
        } else {
            MessageSeen cancelled;
            // The button labelled Cancel is the dialog's No button, hence wxID_NO.
            wxTEST_DIALOG(Command(ID_PRINT_BARCODE), AnswerMessageBox(wxID_NO, &cancelled));
            EXPECT_TRUE(PrintJobs().empty()) << "Cancel prints nothing";
            EXPECT_EQ(cancelled.message, wxString::Format("The printed modules would be %s across, "
                                                          "smaller than 0.30 mm: a scanner may "
                                                          "not read them.",
                                                          c.module));
            EXPECT_EQ(cancelled.extended,
                      wxString::Format("A printed barcode size of %s inches or more would do; it "
                                       "is set in the preferences.",
                                       c.enough));
            EXPECT_EQ(cancelled.caption, "Print Barcode");
            // GTK's own mnemonic marks.
            EXPECT_EQ(cancelled.yes, "_Print Anyway");
            EXPECT_EQ(cancelled.no, "_Cancel");
            EXPECT_TRUE(cancelled.style & wxNO_DEFAULT) << "Enter does not print";
            EXPECT_TRUE(cancelled.style & wxICON_WARNING);

            MessageSeen printed;
            // Sent a second time to show that the earlier refusal is not remembered and that the
            // answer alone decides.
            wxTEST_DIALOG(Command(ID_PRINT_BARCODE), AnswerMessageBox(wxID_YES, &printed));
            EXPECT_EQ(printed.message, cancelled.message) << "the same question again";
        }
        // Exactly one job, also after a question: the cancelled attempt must not have left one.
        ASSERT_EQ(PrintJobs().size(), 1u);
        ASSERT_EQ(PrintJobs()[0].pagesPrinted, 1);
        EXPECT_TRUE(m_log->Errors().empty());

        // The printed modules, from the ink's width on the page.
        const GrayPixels page = ToGray(PrintJobs()[0].page);
        GrayPixels::Box code;
        ASSERT_TRUE(page.DarkBox(0, page.height, &code));
        // Ink width over modules gives pixels a module, over `ppi` inches, times 25.4 millimetres.
        // At 2.3 inches the square is 1380 pixels and the ink about 1266, so a module has about
        // 7.15 pixels or 0.303 mm.
        const double module = (code.right - code.left) / double(c.symbol) / ppi * 25.4;
        if (c.module != nullptr) {
            EXPECT_LT(module, 0.3);
            // atof stops at the unit and reads "0.28 mm" as 0.28. The tolerance covers the digits
            // the question cuts off: 0.2895 is less than 0.01 away.
            EXPECT_NEAR(module, std::atof(c.module), 0.01);
        } else {
            EXPECT_GE(module, 0.3);
        }
        CloseFrame();
    }
}

}  // namespace
