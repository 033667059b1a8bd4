// A hand-edited settings file with the same bad value under every key: the
// window starts and every command works, each with the key's default or
// the nearest value its reader allows.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <boost/filesystem.hpp>

#include "core/barcode/QRCodeEncoder.h"
#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/SimulatedPrinting.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/dialogs/PasswordGenerationDialog.h"
#include "gui/dialogs/PasswordGenerationDialogLayout.h"
#include "gui/dialogs/PreferencesDialog.h"
#include "gui/dialogs/PreferencesDialogLayout.h"
#include "gui/output/BarcodePrintout.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "gui/store/SettingsStore.h"
#include "support/BarcodeWitness.h"
#include "support/CryptoWitness.h"
#include "support/ValueOf.h"
#include "support/WxPixels.h"

using guitest::AnswerFileDialog;
using guitest::AnswerMessageBox;
using guitest::Click;
using guitest::ClipboardBitmap;
using guitest::ClipboardText;
using guitest::DecodeImage;
using guitest::GuiTest;
using guitest::PrintJobs;
using guitest::PutTextOnClipboard;

namespace {

namespace fs = boost::filesystem;

const char* const kKeys[] = {
    Setting::kCopyToClipboard.key,
    Setting::kPasswordLength.key,
    Setting::kPrintSize.key,
    Setting::kPrintPixelsPerBarcodeDot.key,
    Setting::kPrintBarcodeMarginDots.key,
    Setting::kPrintBarcodeDpi.key,
    Setting::kPrintPointSize.key,
    Setting::kUseUppercase.key,
    Setting::kUseLowercase.key,
    Setting::kUseNumbers.key,
    Setting::kUsePunctuation.key,
    Setting::kCharactersExcludedFromPasswordGeneration.key,
    Setting::kDumpCms.key,
    Setting::kDumpCmsDirectory.key,
    Setting::kClearClipboardSeconds.key,
    Setting::kPasswordRevealed.key,
    Setting::kLastCertificateFile.key,
    Setting::kPasswordEncrypted.key,
};

const std::string kFullPool =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"
    "!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/?";

/// What every reader makes of the stored value: each key's default unless
/// a case says otherwise.
struct Used {
    bool revealed = false;
    bool encrypted = false;
    bool copyToClipboard = true;
    int passwordLength = 64;
    const char* lengthReport = nullptr;  // null: none
    int printSize = 10;
    int pixelsPerDot = 64;
    int margin = 8;
    int pointSize = 12;
    bool characterClasses = true;
    bool dump = false;

    Used& Revealed(bool on) {
        revealed = on;
        return *this;
    }
    Used& Encrypted(bool on) {
        encrypted = on;
        return *this;
    }
    Used& CopyToClipboard(bool on) {
        copyToClipboard = on;
        return *this;
    }
    Used& PasswordLength(int length, const char* report) {
        passwordLength = length;
        lengthReport = report;
        return *this;
    }
    Used& PrintSize(int size) {
        printSize = size;
        return *this;
    }
    Used& PixelsPerDot(int pixels) {
        pixelsPerDot = pixels;
        return *this;
    }
    Used& Margin(int modules) {
        margin = modules;
        return *this;
    }
    Used& PointSize(int points) {
        pointSize = points;
        return *this;
    }
    Used& CharacterClasses(bool on) {
        characterClasses = on;
        return *this;
    }
    Used& Dump(bool on) {
        dump = on;
        return *this;
    }
};

struct GarbageCase {
    const char* name;
    std::string value;  // under every key; the string keys take it as it is
    Used used;
};

const char* const kTooSmall = "The minimum value allowed is 8";
const char* const kTooLarge = "The maximum value allowed is 255";

const GarbageCase kCases[] = {
    {"NotANumber", "banana", Used()},
    {"Blank", "", Used()},
    {"Zero", "0",
     Used()
         .CopyToClipboard(false)
         .PasswordLength(8, kTooSmall)
         .PrintSize(5)
         .PixelsPerDot(1)
         .Margin(1)
         .PointSize(1)
         .CharacterClasses(false)},
    {"Negative", "-99999999999999999999",
     Used()
         .Revealed(true)
         .Encrypted(true)
         .PasswordLength(8, kTooSmall)
         .PrintSize(5)
         .PixelsPerDot(1)
         .Margin(1)
         .PointSize(1)
         .Dump(true)},
    {"Huge", "99999999999999999999",
     Used()
         .Revealed(true)
         .Encrypted(true)
         .PasswordLength(255, kTooLarge)
         .PrintSize(80)
         .PixelsPerDot(255)
         .Margin(16)
         .PointSize(144)
         .Dump(true)},
    {"HugeText", std::string(100000, 'x'), Used()},
};

void PrintTo(const GarbageCase& c, std::ostream* os) {
    *os << c.name;
}

// GTK's single-line fields hold at most this many characters.
constexpr std::size_t kFieldHolds = 65534;

/// The stored text as a field shows it: whole, or cut where the field ends.
/// A difference is told by lengths and position, as the texts may be long.
testing::AssertionResult ShownAsStored(const wxString& shown, const std::string& stored) {
    const std::string text = shown.utf8_string();
    const std::string expected = stored.substr(0, kFieldHolds);
    if (text == expected) {
        return testing::AssertionSuccess();
    }
    const auto diff = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
    return testing::AssertionFailure()
           << "shown " << text.size() << " bytes, stored " << stored.size()
           << " bytes, first difference at " << (diff.first - text.begin());
}

/// Every key holding `value`, as a hand edit would leave it.
std::string FileWithEveryKey(const std::string& value) {
    // A text too long for every key to hold within the settings file's limit
    // goes to the text keys only: the others read any long text as absent.
    const bool textKeysOnly = value.size() * std::size(kKeys) > SettingsStore::kMaxFileSize;
    const std::set<std::string> textKeys = {Setting::kCharactersExcludedFromPasswordGeneration.key,
                                            Setting::kDumpCmsDirectory.key,
                                            Setting::kLastCertificateFile.key};
    std::string file;
    for (const char* key : kKeys) {
        const std::string path = key;
        if (textKeysOnly && textKeys.count(path) == 0) {
            continue;
        }
        const std::size_t slash = path.find('/');
        file += "[" + path.substr(0, slash) + "]\n" + path.substr(slash + 1) + "=" + value + "\n";
    }
    return file;
}

/// Runs the test inside a folder of its own: a relative dump folder is
/// taken relative to the working folder.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : m_old(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(m_old); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path m_old;
};

/// What the password generation dialog showed; it is confirmed as shown.
struct GenerationShown {
    int length = 0;
    bool copyToClipboard = false;
};

class ConfirmGeneration : public wxExpectModalBase<PasswordGenerationDialog, ConfirmGeneration> {
public:
    explicit ConfirmGeneration(GenerationShown* shown) : m_shown(shown) {}

protected:
    int OnInvoked(PasswordGenerationDialog* dialog) const override {
        m_shown->length = dialog->GetPasswordLength();
        m_shown->copyToClipboard = dialog->GetCopyToClipboard();
        Click(dialog->FindWindow(wxID_OK));
        return wxID_OK;
    }

private:
    GenerationShown* m_shown;
};

/// What the preferences dialog showed; it is confirmed as shown.
struct PreferencesShown {
    int printSize = 0, pixelsPerDot = 0, margin = 0;
    std::vector<bool> classes;
    wxString excluded;
};

class ConfirmPreferences : public wxExpectModalBase<PreferencesDialog, ConfirmPreferences> {
public:
    explicit ConfirmPreferences(PreferencesShown* shown) : m_shown(shown) {}

protected:
    int OnInvoked(PreferencesDialog* dialog) const override {
        m_shown->printSize =
            wxStaticCast(dialog->FindWindow(ID_PRINT_SIZE_SLIDER), wxSlider)->GetValue();
        m_shown->pixelsPerDot =
            wxStaticCast(dialog->FindWindow(ID_PIXELS_PER_DOT), wxSpinCtrl)->GetValue();
        m_shown->margin = wxStaticCast(dialog->FindWindow(ID_MARGIN_DOTS), wxSpinCtrl)->GetValue();
        for (int id : {ID_USE_UPPERCASE, ID_USE_LOWERCASE, ID_USE_NUMBERS, ID_USE_PUNCTUATION}) {
            m_shown->classes.push_back(
                wxStaticCast(dialog->FindWindow(id), wxCheckBox)->GetValue());
        }
        m_shown->excluded =
            wxStaticCast(dialog->FindWindow(ID_EXCLUDED_CHARACTERS), wxTextCtrl)->GetValue();
        Click(dialog->FindWindow(wxID_OK));
        if (std::find(m_shown->classes.begin(), m_shown->classes.end(), true) ==
            m_shown->classes.end()) {
            // Refused, since nothing could be generated: one class makes it acceptable.
            auto* lowercase = wxStaticCast(dialog->FindWindow(ID_USE_LOWERCASE), wxCheckBox);
            lowercase->SetValue(true);
            Click(lowercase);
            wxStaticCast(dialog->FindWindow(ID_EXCLUDED_CHARACTERS), wxTextCtrl)->SetValue("");
            Click(dialog->FindWindow(wxID_OK));
        }
        return wxID_OK;
    }

private:
    PreferencesShown* m_shown;
};

/// The window started on a settings file with the case's value under every
/// key. Each test runs one command; the log must then hold exactly what that
/// command reports.
class GarbageInEveryKey : public GuiTest, public testing::WithParamInterface<GarbageCase> {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        PrintJobs().clear();
        // Room for the largest print size (8 inches) and caption (144 points).
        guitest::Printer() = {300, 300, {2600, 3400}};
        m_folder.emplace(m_dir.Path());
        testsupport::WriteFile(UserFile(), FileWithEveryKey(GetParam().value));
        InstallStore();
        OpenFrame();
    }
    void TearDown() override {
        EXPECT_EQ(m_log->Errors(), m_reported);
        CloseFrame();
        m_folder.reset();
        PrintJobs().clear();
        guitest::Printer() = guitest::SimulatedPrinter();
        GuiTest::TearDown();
    }

    const GarbageCase& Case() const { return GetParam(); }
    const Used& Uses() const { return GetParam().used; }

    wxTextCtrl* Field(int id) { return wxStaticCast(m_frame->FindWindow(id), wxTextCtrl); }
    wxCheckBox* EncryptSwitch() {
        return wxStaticCast(m_frame->FindWindow(ID_ENCRYPT_CHECK), wxCheckBox);
    }
    wxString StatusLabel() {
        return wxStaticCast(m_frame->FindWindow(ID_ENCRYPTION_STATUS), wxStaticText)->GetLabel();
    }
    /// A caption and "hunter2" typed; a barcode once encryption is off.
    void TypePassword() {
        Field(ID_CAPTION)->SetValue("Wi-Fi");
        Panel()->GetActivePasswordField()->SetValue("hunter2");
    }
    void TypePasswordUnencrypted() {
        TypePassword();
        if (Uses().encrypted) {
            SetEncrypt(false);
        }
        ASSERT_TRUE(Panel()->IsBarcodeAvailable());
    }
    void Export(const std::string& path) {
        wxTEST_DIALOG(Command(ID_EXPORT_BARCODE), AnswerFileDialog(path));
        wxTheApp->ProcessIdle();  // the dialog goes at idle time
    }
    std::string Decode(const wxImage& image) {
        return DecodeImage(image, m_dir.File("decoded-" + std::to_string(++m_decoded) + ".png"));
    }

    std::vector<wxString> m_reported;  // what the command puts in the log

private:
    std::optional<WorkingFolder> m_folder;
    int m_decoded = 0;
};

TEST_P(GarbageInEveryKey, StartsWithThePanelsThreeKeys) {
    EXPECT_EQ(Field(ID_REVEALED_PASSWORD)->IsShown(), Uses().revealed);
    EXPECT_EQ(Field(ID_MASKED_PASSWORD)->IsShown(), !Uses().revealed);
    EXPECT_EQ(EncryptSwitch()->GetValue(), Uses().encrypted);
    EXPECT_TRUE(ShownAsStored(Field(ID_CERTIFICATE_FILE)->GetValue(), Case().value));
    // Under the request, the reason the stored path gives no certificate.
    EXPECT_EQ(StatusLabel().BeforeFirst('\n'),
              Uses().encrypted ? "Choose a valid certificate to encrypt the password."
                               : "Password WILL NOT be encrypted.");
}

TEST_P(GarbageInEveryKey, TypingShowsABarcodeOnceEncryptionIsOff) {
    TypePassword();
    EXPECT_EQ(Panel()->IsBarcodeAvailable(), !Uses().encrypted);
    if (Uses().encrypted) {
        SetEncrypt(false);
    }
    ASSERT_TRUE(Panel()->IsBarcodeAvailable());
    EXPECT_EQ(DecodeDisplay(), "hunter2");
    EXPECT_EQ(StatusText(), "Unencrypted Password: 7 characters");
}

TEST_P(GarbageInEveryKey, RevealAndHideGoBackToWhereItStarted) {
    ASSERT_NO_FATAL_FAILURE(TypePasswordUnencrypted());
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    EXPECT_EQ(Field(ID_REVEALED_PASSWORD)->IsShown(), !Uses().revealed);
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    EXPECT_EQ(Field(ID_REVEALED_PASSWORD)->IsShown(), Uses().revealed);
    EXPECT_EQ(Panel()->GetActivePasswordField()->GetValue(), "hunter2");
}

TEST_P(GarbageInEveryKey, CopyPutsTheBarcodeOnTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(TypePasswordUnencrypted());
    Command(ID_COPY_BARCODE);
    EXPECT_EQ(Decode(ClipboardBitmap()), "hunter2");
}

TEST_P(GarbageInEveryKey, ExportWritesTheBarcode) {
    ASSERT_NO_FATAL_FAILURE(TypePasswordUnencrypted());
    Export(m_dir.File("plain.png"));
    EXPECT_EQ(testsupport::DecodeBarcode(m_dir.File("plain.png")), "hunter2");
}

// The size, margin and caption size in their ranges (the module size and
// resolution are kept but no longer shape the page). "hunter2" is a symbol
// of 21 modules.
TEST_P(GarbageInEveryKey, PrintKeepsSizeMarginAndCaptionInTheirRanges) {
    ASSERT_NO_FATAL_FAILURE(TypePasswordUnencrypted());
    const std::uint32_t modules = 21 + 2 * Uses().margin;
    const QRCodeEncoder print =
        testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(Panel()->GetEncoder()));
    EXPECT_EQ(DecodeGray(print.GetPngData(), print.GetPngLength()).width, modules)
        << "one pixel a module";
    Command(ID_PRINT_BARCODE);
    ASSERT_EQ(PrintJobs().size(), 1u);
    ASSERT_EQ(PrintJobs()[0].pagesPrinted, 1);
    EXPECT_EQ(Decode(PrintJobs()[0].page), "hunter2");
    const GrayPixels page = ToGray(PrintJobs()[0].page);
    const double square = Uses().printSize * 300 / 10.0;
    const double ink = square * 21 / modules;
    GrayPixels::Box top, code, caption;
    ASSERT_TRUE(page.DarkBox(0, page.height, &top));
    ASSERT_TRUE(page.DarkBox(top.top, top.top + std::lround(ink) + 2, &code));
    EXPECT_NEAR(code.right - code.left, ink, 3);
    const double em = (300 / 72) * Uses().pointSize;
    const double quiet = square * Uses().margin / modules;
    if (em >= 24) {  // smaller captions are too few pixels to measure
        ASSERT_TRUE(page.DarkBox(code.bottom + std::lround(quiet / 2), page.height, &caption));
        EXPECT_NEAR(caption.bottom - caption.top, 0.7 * em, 0.2 * em);
    }
}

TEST_P(GarbageInEveryKey, SealedExportWritesTheDumpWhereTheKeysSay) {
    ASSERT_NO_FATAL_FAILURE(TypePasswordUnencrypted());
    AnswerFileDialog certificate(cryptotest::Fixture("rsa-cert.pem"));
    wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)), certificate);
    SetEncrypt(true);
    ASSERT_TRUE(Panel()->IsBarcodeAvailable());
    const unsigned char* envelope = nullptr;
    std::uint32_t envelopeLength = 0;
    ASSERT_TRUE(Panel()->GetEncoder().GetBinaryData(&envelope, &envelopeLength));
    Export(m_dir.File("sealed.png"));
    const fs::path dump = m_dir.Path() / Case().value / "sealed.bin";
    boost::system::error_code tooLong;
    EXPECT_EQ(fs::exists(dump, tooLong), Uses().dump);
    if (Uses().dump) {
        EXPECT_EQ(testsupport::ReadFile(dump.string()),
                  std::string(reinterpret_cast<const char*>(envelope), envelopeLength));
    }
}

// The length and the clipboard choice the dialog offers, the character
// classes and exclusions of the preferences.
TEST_P(GarbageInEveryKey, GenerationUsesTheLengthClassesAndExclusions) {
    ASSERT_NO_FATAL_FAILURE(TypePasswordUnencrypted());
    ASSERT_NO_FATAL_FAILURE(PutTextOnClipboard("before"));
    GenerationShown shown;
    if (Uses().characterClasses) {
        wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), ConfirmGeneration(&shown));
        const std::string password = Panel()->GetActivePasswordField()->GetValue().utf8_string();
        EXPECT_EQ(password.size(), static_cast<std::size_t>(Uses().passwordLength));
        std::string pool = kFullPool;
        const std::string& value = Case().value;
        pool.erase(std::remove_if(pool.begin(), pool.end(),
                                  [&](char ch) { return value.find(ch) != std::string::npos; }),
                   pool.end());
        EXPECT_EQ(password.find_first_not_of(pool), std::string::npos) << password;
        EXPECT_EQ(DecodeDisplay(), password);
        EXPECT_EQ(ClipboardText(), Uses().copyToClipboard ? wxString(password) : "before");
    } else {
        // No class left: the failure message, and the password as it was.
        wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), ConfirmGeneration(&shown), AnswerMessageBox());
        EXPECT_EQ(Panel()->GetActivePasswordField()->GetValue(), "hunter2");
    }
    EXPECT_EQ(shown.length, Uses().passwordLength);
    EXPECT_EQ(shown.copyToClipboard, Uses().copyToClipboard);
    // A length out of range is reported when the dialog opens.
    if (Uses().lengthReport != nullptr) {
        m_reported.push_back(Uses().lengthReport);
    }
}

TEST_P(GarbageInEveryKey, PreferencesShowTheValuesInUseAndWriteOnlyWhatChanged) {
    // Confirming them as shown writes nothing; the readers go on holding
    // them in range.
    const std::string beforeOk = testsupport::ReadFile(UserFile());
    PreferencesShown prefs;
    wxTEST_DIALOG(Command(wxID_PREFERENCES), ConfirmPreferences(&prefs));
    EXPECT_EQ(prefs.printSize, Uses().printSize);
    EXPECT_EQ(prefs.pixelsPerDot, Uses().pixelsPerDot);
    EXPECT_EQ(prefs.margin, Uses().margin);
    EXPECT_EQ(prefs.classes, std::vector<bool>(4, Uses().characterClasses));
    EXPECT_TRUE(ShownAsStored(prefs.excluded, Case().value));
    if (Uses().characterClasses) {
        EXPECT_EQ(testsupport::ReadFile(UserFile()), beforeOk);
    } else {
        // The class ticked to make OK acceptable is the one change written.
        EXPECT_TRUE(wxConfigBase::Get()->ReadBool(Setting::kUseLowercase.key, false));
    }
    // No class ticked: confirming is refused until one is.
    if (!Uses().characterClasses) {
        m_reported.push_back(
            "No characters are left to generate from: every character of the chosen kinds is "
            "excluded.");
    }
}

INSTANTIATE_TEST_SUITE_P(Values, GarbageInEveryKey, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GarbageCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
