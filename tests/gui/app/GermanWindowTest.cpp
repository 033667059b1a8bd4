// The window in German, as a user with a German environment starts it, with
// the catalogs the build compiled: what typing a password shows in the status
// bar and the encryption label is German, with no English left in it.
#include <clocale>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/translation.h>
#include <wx/uiaction.h>

#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/app/Translations.h"
#include "gui/dialogs/PreferencesDialog.h"
#include "gui/dialogs/PreferencesDialogLayout.h"
#include "gui/dialogs/SmallModulesQuestion.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/CryptoWitness.h"
#include "support/ExpectDialog.h"

using cryptotest::Fixture;
using cryptotest::WitnessThumbprint;
using guitest::GuiTest;
using guitest::WaitFor;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::WriteFile;

namespace {

// One state of the window with the German texts it must show; sealed chooses whether a certificate
// is set up and encryption switched on.
struct GermanCase {
    const char* name;
    bool sealed;
    const char* status;  // format: characters, then the envelope's bytes
    const char* label;   // followed by the thumbprint when sealed
};

void PrintTo(const GermanCase& c, std::ostream* os) {
    *os << c.name;
}

// Words of the English texts these places show.
const char* const kEnglish[] = {"Password",  "Unencrypted", "characters", "Data", "bytes",
                                "encrypted", "Choose",      "Thumbprint", "WILL"};

// Starts the window in German. The order matters: environment first, then the catalogs chosen from
// it, then the base set-up; TearDown goes the opposite way, so later tests do not inherit the
// language.
class GermanWindow : public GuiTest {
protected:
    void SetUp() override {
        // These variables outrank LANG when the message language is chosen, so a value from the
        // outer environment would defeat the German setting below.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
            m_env.emplace_back(std::make_unique<ScopedEnv>(name, nullptr));
        }
        m_env.emplace_back(std::make_unique<ScopedEnv>("LANG", "de_DE.UTF-8"));
        // The catalogs as the program finds them: beside its own folder.
        SetUpTranslations(InstalledCatalogDirectory());
        GuiTest::SetUp();
    }
    void TearDown() override {
        GuiTest::TearDown();
        // Deletes the global translations object, so that texts looked up later are no longer
        // translated.
        wxTranslations::Set(nullptr);
        std::setlocale(LC_ALL, "C");
        // Destroying the guards ends the changed environment, after the window and the catalogs
        // that depended on it are gone.
        m_env.clear();
    }

    // Held by pointer, so the guards stay in place when the vector grows. A derived fixture may
    // add its own before calling this SetUp.
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

class GermanWindowTest : public GermanWindow, public testing::WithParamInterface<GermanCase> {};

TEST_P(GermanWindowTest, TypingShowsGermanStatusTexts) {
    const GermanCase& c = GetParam();
    const std::string certificate = m_dir.File("device.pem");
    if (c.sealed) {
        // The certificate and the settings naming it are in place before OpenFrame, so the window
        // starts with encryption on.
        WriteFile(certificate, ReadFile(Fixture("rsa-cert.pem")));
        wxConfigBase::Get()->Write(Setting::kLastCertificateFile.key, wxString(certificate));
        wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    }
    OpenFrame();
    auto* field = wxStaticCast(m_frame->FindWindow(ID_MASKED_PASSWORD), wxTextCtrl);
    m_frame->Raise();
    field->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == field; }));
    const std::string typed = "Geheim7";
    wxUIActionSimulator keyboard;
    keyboard.Text(typed.c_str());
    // Simulated keys arrive as events, so the texts are read only once the field holds the whole
    // password.
    ASSERT_TRUE(WaitFor([&] { return field->GetValue() == typed; }));

    // The decoded barcode is the envelope itself when sealed, so its size is the byte count the
    // status must name. For the plain case the 0 goes unused, because that format has a single
    // placeholder.
    const int bytes = c.sealed ? static_cast<int>(DecodeDisplay().size()) : 0;
    if (c.sealed) {
        EXPECT_GT(bytes, 0);
    }
    const wxString status = StatusText();
    // The casts matter because %d takes an int and not a size_t. With the 7 characters of
    // "Geheim7" the plain case becomes "Unverschlüsseltes Passwort: 7 Zeichen".
    EXPECT_EQ(
        status.utf8_string(),
        wxString::Format(wxString::FromUTF8(c.status), int(typed.size()), bytes).utf8_string());
    const wxString label =
        wxStaticCast(m_frame->FindWindow(ID_ENCRYPTION_STATUS), wxStaticText)->GetLabel();
    // The thumbprint is computed independently of the window by WitnessThumbprint and appended
    // only when sealed.
    EXPECT_EQ(label.utf8_string(),
              std::string(c.label) + (c.sealed ? WitnessThumbprint(certificate) : std::string()));
    // Find is case-sensitive and matches parts of words, yet the German texts stay clear of the
    // list: "Passwort" does not contain "Password", "Daten" does not contain "Data", and "Bytes"
    // differs from "bytes" in its capital.
    for (const char* word : kEnglish) {
        EXPECT_EQ(status.Find(word), wxNOT_FOUND) << word << " in " << status.utf8_string();
        EXPECT_EQ(label.Find(word), wxNOT_FOUND) << word << " in " << label.utf8_string();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Typing, GermanWindowTest,
    testing::Values(GermanCase{"Plain", false, "Unverschlüsseltes Passwort: %d Zeichen",
                               "Das Passwort wird NICHT verschlüsselt."},
                    GermanCase{"Sealed", true, "Passwort: %d Zeichen, CMS-Daten: %d Bytes",
                               "Das Passwort wird verschlüsselt. Fingerabdruck des "
                               "Verschlüsselungszertifikats:\n"}),
    [](const testing::TestParamInfo<GermanCase>& info) { return info.param.name; });

// A warning that names the certificate used is German around the name and
// the thumbprint it fills in.
TEST_F(GermanWindow, TheCertificateUsedOfSeveralIsNamedInGerman) {
    const std::string first = cryptotest::MakeCertificate(
        m_dir, "first", "-newkey rsa:2048 -addext subjectKeyIdentifier=hash");
    const std::string chain = m_dir.File("chain.pem");
    // The order in the file decides the outcome: the certificate made here comes first and is the
    // one the label must name, ahead of the fixture's.
    WriteFile(chain, ReadFile(first) + ReadFile(Fixture("rsa-cert.pem")));
    wxConfigBase::Get()->Write(Setting::kLastCertificateFile.key, wxString(chain));
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    const std::string thumbprint = WitnessThumbprint(first);
    std::string oneLine = thumbprint;
    // The label shows the thumbprint across a line break, but the warning runs it on in one line.
    // There has to be a break to remove, since erase throws std::out_of_range when find returns
    // npos.
    oneLine.erase(oneLine.find('\n'), 1);
    EXPECT_EQ(wxStaticCast(m_frame->FindWindow(ID_ENCRYPTION_STATUS), wxStaticText)
                  ->GetLabel()
                  .utf8_string(),
              "Das Passwort wird verschlüsselt. Fingerabdruck des Verschlüsselungszertifikats:\n" +
                  thumbprint +
                  "\nWarnung: Diese Datei enthält mehr als ein Zertifikat; verwendet wird "
                  "CN=first, Fingerabdruck " +
                  oneLine + ".");
}

TEST_F(GermanWindow, EveryMenuItemHasALetterOfItsOwn) {
    OpenFrame();
    EXPECT_EQ(m_frame->GetMenuBar()->GetMenuLabelText(0), wxString::FromUTF8("Datei"));
    // Comparing with an empty list makes a failure print the items that lack a letter of their
    // own.
    EXPECT_EQ(guitest::ItemsWithoutOwnMnemonic(m_frame->GetMenuBar()), std::vector<std::string>());
}

// The longest reason the label gives, at the window's smallest size: the
// label wraps it and is as tall as the wrapped lines, all of it above the
// barcode, so "oder P-521 haben." is on screen.
TEST_F(GermanWindow, LongReasonWrapsWholeAtTheSmallestSize) {
    const std::string certificate = m_dir.File("device.pem");
    // A certificate on a curve outside the three the message lists, which brings up this long
    // reason.
    WriteFile(certificate, ReadFile(Fixture("ec-k1-cert.pem")));
    wxConfigBase::Get()->Write(Setting::kLastCertificateFile.key, wxString(certificate));
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    m_frame->SetSize(m_frame->GetMinSize());
    auto* label = wxStaticCast(m_frame->FindWindow(ID_ENCRYPTION_STATUS), wxStaticText);
    const wxString reason = wxString::FromUTF8(
        "Der Schlüssel dieses Zertifikats ist EC on secp256k1; das Gerätezertifikat muss einen "
        "RSA-Schlüssel oder einen Schlüssel auf den elliptischen Kurven P-256, P-384 oder P-521 "
        "haben.");
    // Stops here if the text is missing, since measuring another text would prove nothing about
    // this one.
    ASSERT_NE(label->GetLabel().Find(reason), wxNOT_FOUND) << label->GetLabel().utf8_string();

    // The layout belongs to the label and must not be released here.
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label->GetHandle()));
    // Reads the allocation anew on each call, because GTK changes it while the wait below runs.
    const auto allocated = [&] {
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(label->GetHandle()), &a);
        return a;
    };
    PangoRectangle ink, logical;
    // GTK applies the new window size later, in its event loop. The wait ends once the label spans
    // the client width and its allocated height holds the wrapped text.
    ASSERT_TRUE(WaitFor([&] {
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        return allocated().width == m_frame->GetClientSize().x &&
               logical.height <= allocated().height;
    }));
    EXPECT_TRUE(pango_layout_is_wrapped(layout));
    EXPECT_FALSE(pango_layout_is_ellipsized(layout));
    EXPECT_LE(logical.width, allocated().width);
    EXPECT_LE(logical.height, allocated().height);
    // The layout's text is the complete label, so nothing was cut off to make it fit.
    EXPECT_EQ(wxString::FromUTF8(pango_layout_get_text(layout)), label->GetLabel());
    // Nothing of it under the barcode area or out of the window.
    const wxRect labelRect = label->GetRect();
    EXPECT_LE(labelRect.GetBottom(), Panel()->GetClientSize().y);
    const wxWindow* barcode = Panel()->GetBarcodePanel();
    EXPECT_LE(labelRect.GetBottom(), barcode->GetRect().GetTop());
    // Keeps the comparison above meaningful: a barcode area squeezed to no height would satisfy it
    // without leaving room for a barcode.
    EXPECT_GT(barcode->GetSize().y, 0);
}

struct MeasurementCase {
    const char* name;
    const char* measurement;  // LC_MEASUREMENT's locale
    const char* size;         // the preferences' size label at the default size
    // Searched for as part of the question's extended text, not compared with the whole of it.
    const char* enough;       // the small modules question's size that would do
};

void PrintTo(const MeasurementCase& c, std::ostream* os) {
    *os << c.name;
}

/// The German window in a locale generated for the test (LOCPATH): sizes are
/// shown in the unit its measurement says, in its number format.
class GermanMeasurement : public GermanWindow, public testing::WithParamInterface<MeasurementCase> {
protected:
    // Runs once for the suite, so both locales are built a single time and shared by the cases.
    static void SetUpTestSuite() {
        s_locales = std::make_unique<testsupport::TempDir>();
        for (const char* name : {"de_DE", "en_US"}) {
            // Error output is dropped and the result is not looked at here; SetUp decides by
            // whether the locale's directory exists.
            testsupport::Run("localedef -i " + std::string(name) + " -f UTF-8 " +
                             s_locales->File(std::string(name) + ".UTF-8") + " 2>/dev/null");
        }
    }
    static void TearDownTestSuite() { s_locales.reset(); }

    // Skips before changing the environment if a locale is missing. Otherwise LOCPATH and
    // LC_MEASUREMENT have to be set before the base SetUp, which chooses the locale from them.
    void SetUp() override {
        for (const char* name : {"de_DE", "en_US"}) {
            if (!wxFileName::DirExists(s_locales->File(std::string(name) + ".UTF-8"))) {
                GTEST_SKIP() << "localedef could not make " << name << ".UTF-8";
            }
        }
        m_env.emplace_back(
            std::make_unique<ScopedEnv>("LOCPATH", s_locales->Path().string().c_str()));
        m_env.emplace_back(std::make_unique<ScopedEnv>("LC_MEASUREMENT", GetParam().measurement));
        GermanWindow::SetUp();
    }

    // Static because SetUpTestSuite is, and because it has to outlive the fixture object created
    // for each case.
    static std::unique_ptr<testsupport::TempDir> s_locales;
};

std::unique_ptr<testsupport::TempDir> GermanMeasurement::s_locales;

TEST_P(GermanMeasurement, SizesAreInTheLocalesUnit) {
    OpenFrame();
    // Only reads the label and cancels, so the default print size stays in force.
    wxTEST_DIALOG(Command(wxID_PREFERENCES),
                  testsupport::ExpectDialog<PreferencesDialog>([](PreferencesDialog* d) {
                      EXPECT_EQ(wxStaticCast(d->FindWindow(ID_PRINT_SIZE_LABEL), wxStaticText)
                                    ->GetLabel()
                                    .utf8_string(),
                                GetParam().size);
                      return wxID_CANCEL;
                  }));
    guitest::MessageSeen seen;
    // Called directly with made-up figures instead of going through printing; answering No ends it
    // there.
    wxTEST_DIALOG(AskToPrintSmallModules(m_frame, PrintedModules::Shortfall{0.295, 11}),
                  guitest::AnswerMessageBox(wxID_NO, &seen));
    // The module size is expected in millimetres in both cases, whatever the measurement locale,
    // and 0.295 must appear as 0,29 and not be rounded up to 0,30.
    EXPECT_NE(seen.message.Find(wxString::FromUTF8("0,29 mm")), wxNOT_FOUND) << seen.message;
    EXPECT_NE(seen.extended.Find(wxString::FromUTF8(GetParam().enough)), wxNOT_FOUND)
        << seen.extended;
}

// Both rows describe the same lengths: 1 inch is 25.4 mm, and 1.1 inches are 27.94 mm, shown as
// 27,9. The inch row keeps the decimal comma and the German words, because only LC_MEASUREMENT is
// American there.
INSTANTIATE_TEST_SUITE_P(
    Locales, GermanMeasurement,
    testing::Values(MeasurementCase{"Metric", "de_DE.UTF-8", "25,4 mm mal 25,4 mm", "von 27,9 mm"},
                    MeasurementCase{"Inches", "en_US.UTF-8", "1,0 Zoll mal 1,0 Zoll",
                                    "von 1,1 Zoll"}),
    [](const testing::TestParamInfo<MeasurementCase>& info) { return info.param.name; });

}  // namespace
