// The certificate as the window offers it to a person who seals for
// devices: whom it seals for and until when, shown under the status; the
// details on request, as openssl tells them; the chooser that finds
// certificates whatever the case of their names, in the folder of the last
// one; and a file dropped on the window chosen as the chooser chooses.
#include <clocale>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/app/Translations.h"
#include "gui/dialogs/CertificateDetailsDialog.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/CertificateSummary.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/CryptoWitness.h"

using cryptotest::Fixture;
using cryptotest::WitnessDecrypt;
using cryptotest::WitnessThumbprint;
using guitest::AnswerFileDialog;
using guitest::Click;
using guitest::FileDialogSeen;
using guitest::GuiTest;
using guitest::kEncryptingHeading;
using guitest::kStatusGreen;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

/// Trimmed standard output of a shell command.
std::string Output(const std::string& command) {
    std::string out = testsupport::Run(command).out;
    // Only the end is trimmed, so leading spaces stay and output made of nothing but newlines and
    // spaces becomes empty.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

/// What `openssl x509 -noout OPTION` prints after "LABEL=".
std::string OpenSSLSays(const std::string& cert, const std::string& option,
                        const std::string& label) {
    // RFC2253 puts a name on one line with its last part first, and -esc_msb keeps non-ASCII bytes
    // as they are instead of escaping them. The option goes in unquoted, so one string may carry
    // two options for the shell to split.
    const std::string out = Output("openssl x509 -noout " + option +
                                   " -nameopt RFC2253 -nameopt -esc_msb -in " + Quote(cert));
    const std::size_t at = out.find(label + "=");
    EXPECT_NE(at, std::string::npos) << out;
    // The 1 skips the equals sign: for "notBefore=Dec 15" the label has 9 characters, so the value
    // starts 10 after the match. A missing label fails the test above and gives an empty string.
    return at == std::string::npos ? std::string() : out.substr(at + label.size() + 1);
}

/// openssl's date ("Nov 21 19:18:18 2126 GMT") as `date` writes it in UTC.
std::string OpenSSLDate(const std::string& cert, const std::string& which) {
    // "start" selects -startdate and the notBefore label; any other value is read as the end, so
    // callers pass "start" or "end".
    const std::string date =
        OpenSSLSays(cert, "-" + which + "date", which == "start" ? "notBefore" : "notAfter");
    return Output("date -u -d " + Quote(date) + " '+%Y-%m-%d %H:%M:%S UTC'");
}

/// The values the details dialog shows, by field name.
using Fields = std::map<std::string, std::string>;

// Stands in for the person at the details dialog: wxTEST_DIALOG hands it the dialog when that is
// shown modally, and it copies the contents out before the dialog ends. OnInvoked is const, so the
// results go through a pointer to the caller's map, which must outlive the call.
class ReadDetails : public wxExpectModalBase<CertificateDetailsDialog, ReadDetails> {
public:
    explicit ReadDetails(Fields* seen) : m_seen(seen) {}

protected:
    int OnInvoked(CertificateDetailsDialog* dialog) const override {
        (*m_seen)["title"] = dialog->GetTitle().utf8_string();
        // The labels, in the order shown.
        for (const wxWindow* child : dialog->GetChildren()) {
            // Each label is followed by "|", so that a single string comparison checks wording,
            // number and order together, as in "Inhaber:|Aussteller:|". The values are text
            // controls and do not get in.
            if (child->IsKindOf(wxCLASSINFO(wxStaticText))) {
                (*m_seen)["labels"] += child->GetLabel().utf8_string() + "|";
            }
        }
        // The search is limited to this dialog. A control that is absent gives "<missing>", which
        // shows up as a readable mismatch instead of a null dereference.
        for (const char* name : CertificateDetailsDialog::kFields) {
            auto* field = wxDynamicCast(wxWindow::FindWindowByName(name, dialog), wxTextCtrl);
            (*m_seen)[name] = field != nullptr ? field->GetValue().utf8_string() : "<missing>";
        }
        // Becomes the result of ShowModal(), as if the person had closed the dialog.
        return wxID_CLOSE;
    }

private:
    Fields* m_seen;
};

/// Which of `names` the chooser's current filter lets through, read from
/// GTK's own filter as the chooser applies it, and its folder.
struct ChooserSeen {
    std::vector<std::string> listed;
    std::string folder;
};

// Takes the place of the person at the file chooser, notes what the chooser would list and where
// it opened, then cancels, so that the inspection chooses no file.
class InspectChooser : public wxExpectModalBase<wxFileDialog, InspectChooser> {
public:
    InspectChooser(std::vector<std::string> names, ChooserSeen* seen)
        : m_names(std::move(names)), m_seen(seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog->GetHandle());
        GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
        EXPECT_NE(filter, nullptr);
        for (const std::string& name : m_names) {
            // The filter is asked about names alone, and `contains` tells GTK that only the
            // display name is filled in. The files therefore need not exist.
            GtkFileFilterInfo info{};
            info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
            info.display_name = name.c_str();
            if (filter != nullptr && gtk_file_filter_filter(filter, &info)) {
                // Names are kept in the order they were given, so the test can compare with an
                // ordered list.
                m_seen->listed.push_back(name);
            }
        }
        m_seen->folder = dialog->GetDirectory().utf8_string();
        return wxID_CANCEL;
    }

private:
    std::vector<std::string> m_names;
    ChooserSeen* m_seen;
};

// Shared ground for the certificate tests. The tests write settings first, then call OpenFrame(),
// then act through Choose() or Drop() and read the window back. The helpers that look up controls
// search m_frame, so they need the window open; Stored() reads only the settings.
class CertificateChoice : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Dates in the window are local: make local UTC, as openssl speaks.
        m_tz.emplace("TZ", "UTC");
        // Makes the C library read TZ again, since a changed variable alone need not reach later
        // local time conversions.
        tzset();
    }
    void TearDown() override {
        GuiTest::TearDown();
        // The window is gone by now, so nothing in it sees the zone change. The variable has to be
        // put back before tzset(), or the library would keep UTC for the tests that follow.
        m_tz.reset();
        tzset();
    }

    wxStaticText* Summary() {
        // Gives null if there is no such window, which Shown() accepts and ExpectSummaryShown()
        // reports as a failure.
        return wxDynamicCast(wxWindow::FindWindowByName(CertificateSummary::kLabelName, m_frame),
                             wxStaticText);
    }
    wxButton* DetailsButton() {
        return wxDynamicCast(wxWindow::FindWindowByName(CertificateSummary::kButtonName, m_frame),
                             wxButton);
    }
    wxString Label() {
        return wxStaticCast(m_frame->FindWindow(ID_ENCRYPTION_STATUS), wxStaticText)->GetLabel();
    }
    wxString Field() {
        return wxStaticCast(m_frame->FindWindow(ID_CERTIFICATE_FILE), wxTextCtrl)->GetValue();
    }
    wxString Stored() { return wxConfigBase::Get()->Read(Setting::kLastCertificateFile.key, ""); }

    void Choose(const std::string& path) {
        // The click does not return until the modal chooser has ended, so the answer has to be
        // registered around it and not after it.
        wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)), AnswerFileDialog(path));
    }
    /// Drops `paths` on the window as a file manager does; whether it took them.
    bool Drop(const std::vector<std::string>& paths) {
        // Calls the panel's drop target directly, so the test needs no real drag. The result is
        // what the target tells the source of the drag: true if it took the files.
        auto* target = dynamic_cast<wxFileDropTarget*>(Panel()->GetDropTarget());
        EXPECT_NE(target, nullptr);
        if (target == nullptr) {
            return false;
        }
        wxArrayString files;
        for (const std::string& path : paths) {
            files.push_back(path);
        }
        return target->OnDropFiles(10, 10, files);
    }
    static bool Shown(const wxWindow* window) {
        // A missing window counts as not shown, so a test passes whether the summary is hidden or
        // was never made. A window inside a hidden parent is not shown either.
        return window != nullptr && window->IsShownOnScreen();
    }
    /// The summary is on screen, between the status and the barcode.
    void ExpectSummaryShown() {
        // A fatal failure here leaves only this helper, not the test that called it. Tests that go
        // on to use the summary check HasFatalFailure() or assert again before they touch a
        // pointer.
        ASSERT_NE(Summary(), nullptr);
        ASSERT_NE(DetailsButton(), nullptr);
        ASSERT_TRUE(Summary()->IsShownOnScreen());
        EXPECT_TRUE(DetailsButton()->IsShownOnScreen());
        const wxRect summary = Summary()->GetRect();
        EXPECT_GT(summary.height, 0);
        // Rectangles are relative to the parent window, so these comparisons count on the status,
        // the summary, the button and the barcode being placed in the same parent.
        EXPECT_GE(summary.GetTop(),
                  m_frame->FindWindow(ID_ENCRYPTION_STATUS)->GetRect().GetBottom());
        EXPECT_LE(summary.GetBottom(), Panel()->GetBarcodePanel()->GetRect().GetTop());
        EXPECT_LE(DetailsButton()->GetRect().GetRight(), Panel()->GetClientSize().x);
    }

    // Optional so that the zone starts in SetUp() and ends in TearDown() at a chosen point, not
    // when the fixture is destroyed.
    std::optional<testsupport::ScopedEnv> m_tz;
};

// One validity state and the sentence expected for it. Either `fixture` names a stored certificate
// and the offsets are not read, or it is null and a certificate is made with them.
struct SummaryCase {
    const char* name;
    // A fixture, or a certificate dated `start` to `end` seconds from now.
    const char* fixture;
    // A negative start lies in the past, so the certificate is already valid; a positive one makes
    // it not yet valid.
    long start, end;
    const char* text;  // "%s": the date `date -u` gives for the end (start when negative end)
};

// GoogleTest finds this by argument type and prints the case name; otherwise a failure would show
// the raw bytes of the struct.
void PrintTo(const SummaryCase& c, std::ostream* os) {
    *os << c.name;
}

class SummaryOf : public CertificateChoice, public testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryOf, NamesTheDeviceAndItsExpiryUnderTheStatus) {
    const SummaryCase& c = GetParam();
    std::string certificate = m_dir.File("device.pem");
    std::string date;
    if (c.fixture != nullptr) {
        WriteFile(certificate, ReadFile(Fixture(c.fixture)));
    } else {
        // Taken once, so that start, end and the expected date are all counted from the same
        // instant.
        const long now = static_cast<long>(std::time(nullptr));
        // Lets `date` do the formatting in UTC: the same second gives the form openssl takes, such
        // as 20300105120000Z, or the plain day, 2030-01-05.
        const auto stamp = [](long at, const char* format) {
            return Output("date -u -d @" + std::to_string(at) + " " + Quote(format));
        };
        certificate = cryptotest::MakeDatedCertificate(m_dir, "door-7",
                                                       stamp(now + c.start, "+%Y%m%d%H%M%SZ"),
                                                       stamp(now + c.end, "+%Y%m%d%H%M%SZ"));
        // The sentence names the start only for a certificate that is not valid yet. With a start
        // of 40 days the date is that of day 40, and with a start of -1 day it is that of the end.
        date = stamp(now + (c.start > 0 ? c.start : c.end), "+%Y-%m-%d");
    }
    // Written before OpenFrame(), so the window already finds encryption switched on when it
    // opens.
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    Panel()->GetActivePasswordField()->SetValue("p4ss");
    Choose(certificate);

    ExpectSummaryShown();
    // The next lines dereference Summary(), which may be null if the helper failed.
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(Summary()->GetLabel().utf8_string(), wxString::Format(c.text, date).utf8_string());
    // The status keeps its own texts above it.
    EXPECT_TRUE(Label().StartsWith(kEncryptingHeading + WitnessThumbprint(certificate)))
        << Label().utf8_string();
    // Holds for the expired and the not yet valid cases too: the summary warns about the dates,
    // but a barcode is still made.
    EXPECT_FALSE(DecodeDisplay().empty());

    // Not sealing, no summary.
    SetEncrypt(false);
    EXPECT_FALSE(Shown(Summary()));
    EXPECT_FALSE(Shown(DetailsButton()));
    SetEncrypt(true);
    // Switching back must bring the summary up again without another choice of file.
    ExpectSummaryShown();
}

// Seconds in a day. The made certificates end half a day past a whole number of days, so the
// seconds a test takes cannot tip the count: 10 * 86400 + 43200 = 907200 seconds is 10 whole days
// and a half, and is shown as 10. In the same way 129600 gives 1 day and 43200 gives none, which
// reads TODAY.
constexpr long kDay = 86400;

INSTANTIATE_TEST_SUITE_P(
    Validity, SummaryOf,
    testing::Values(SummaryCase{"Valid", "rsa-cert.pem", 0, 0,
                                "Device: Quorell test device, valid until 2126-11-21."},
                    SummaryCase{"EllipticCurve", "ec-cert.pem", 0, 0,
                                "Device: Quorell test EC device, valid until 2126-11-21."},
                    SummaryCase{"Expired", "rsa-expired-cert.pem", 0, 0,
                                "Device: Quorell test expired device, EXPIRED on 2020-02-01."},
                    SummaryCase{"TenDaysLeft", nullptr, -kDay, 10 * kDay + kDay / 2,
                                "Device: door-7, expires in 10 days, on %s."},
                    SummaryCase{"OneDayLeft", nullptr, -kDay, kDay + kDay / 2,
                                "Device: door-7, expires in 1 day, on %s."},
                    SummaryCase{"LastDay", nullptr, -kDay, kDay / 2,
                                "Device: door-7, expires TODAY (%s)."},
                    SummaryCase{"NotYetValid", nullptr, 40 * kDay, 400 * kDay,
                                "Device: door-7, NOT VALID before %s."}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return info.param.name; });

TEST_F(CertificateChoice, NoSummaryWithoutACertificateToSealFor) {
    const std::string key = m_dir.File("device.pem");
    // The name looks like a certificate's but the content is a private key, so the summary has to
    // go by the content.
    WriteFile(key, ReadFile(Fixture("rsa-key.pem")));
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    // Encryption is on but nothing has been chosen yet, which must also show no summary.
    EXPECT_FALSE(Shown(Summary()));
    Choose(key);
    EXPECT_FALSE(Shown(Summary()));
    EXPECT_FALSE(Shown(DetailsButton()));
}

TEST_F(CertificateChoice, LongSubjectIsCutShortNotWideningTheWindow) {
    const std::string certificate = m_dir.File("device.pem");
    WriteFile(certificate, ReadFile(Fixture("rsa-cert.pem")));
    std::string subject;
    // Builds a subject of twelve units, from "Building 0" to "Building 11", and no common name, so
    // the summary has to fall back on the long subject.
    for (int unit = 0; unit < 12; ++unit) {
        subject += "/OU=Building " + std::to_string(unit) + " of the northern campus";
    }
    const std::string name = m_dir.File("long.pem");
    // An empty configuration keeps the machine's openssl settings out, so the key identifier has
    // to be asked for explicitly. The exit code is checked because the error output is thrown
    // away.
    ASSERT_EQ(testsupport::Run("openssl req -config /dev/null -x509 -nodes -days 30 -newkey "
                               "rsa:2048 -addext subjectKeyIdentifier=hash -subj " +
                               Quote(subject) + " -keyout " + Quote(m_dir.File("long-key.pem")) +
                               " -out " + Quote(name) + " 2>/dev/null")
                  .exitCode,
              0);
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    Choose(certificate);
    // Measured with a short subject already on show, so that the later comparison sees only the
    // effect of the longer text and not that of the summary appearing.
    const int width = Panel()->GetBestSize().x;
    Choose(name);
    ExpectSummaryShown();
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(Panel()->GetBestSize().x, width);
    const wxString text = Summary()->GetLabel();
    // The last unit comes first because the subject is written in RFC2253 order, the reverse of
    // the order in the certificate.
    EXPECT_TRUE(text.StartsWith("Device: OU=Building 11 of the northern campus,")) << text;
    // The label keeps the full text and the tooltip repeats it, so what is cut on screen can still
    // be read.
    EXPECT_EQ(Summary()->GetToolTipText(), text);
    // Cut short where the user sees it, as GTK lays it out.
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(Summary()->GetHandle()));
    // GTK may lay out the label only after Choose() has returned, hence the wait.
    EXPECT_TRUE(guitest::WaitFor([&] { return pango_layout_is_ellipsized(layout) != FALSE; }));
    EXPECT_LE(Summary()->GetRect().GetRight(), Panel()->GetClientSize().x);
}

struct DetailsCase {
    const char* name;
    const char* fixture;
    const char* key;  // as the dialog names it
};

void PrintTo(const DetailsCase& c, std::ostream* os) {
    *os << c.name;
}

class DetailsOf : public CertificateChoice, public testing::WithParamInterface<DetailsCase> {};

TEST_P(DetailsOf, DialogShowsWhatOpenSSLSays) {
    const DetailsCase& c = GetParam();
    const std::string certificate = m_dir.File("device.pem");
    WriteFile(certificate, ReadFile(Fixture(c.fixture)));
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    Choose(certificate);
    ExpectSummaryShown();

    Fields seen;
    ASSERT_NE(DetailsButton(), nullptr);
    // The dialog is read while the click is still running, so `seen` is complete on the next line.
    wxTEST_DIALOG(Click(DetailsButton()), ReadDetails(&seen));
    EXPECT_EQ(seen["title"], "Device Certificate");
    EXPECT_EQ(seen["subject"], OpenSSLSays(certificate, "-subject", "subject"));
    EXPECT_EQ(seen["issuer"], OpenSSLSays(certificate, "-issuer", "issuer"));
    EXPECT_EQ(seen["notBefore"], OpenSSLDate(certificate, "start"));
    EXPECT_EQ(seen["notAfter"], OpenSSLDate(certificate, "end"));
    EXPECT_EQ(seen["key"], c.key);
    // openssl prints a heading and then the identifier, indented, on the second line. The sed
    // command strips the indent and prints that line only.
    EXPECT_EQ(seen["keyIdentifier"], Output("openssl x509 -noout -ext subjectKeyIdentifier -in " +
                                            Quote(certificate) + " | sed -n 's/^ *//;2p'"));
    // The label is matched with its case, so openssl has to write the digest name in small letters
    // for the value to be found.
    EXPECT_EQ(seen["sha1"], OpenSSLSays(certificate, "-fingerprint -sha1", "sha1 Fingerprint"));
    EXPECT_EQ(seen["sha256"],
              OpenSSLSays(certificate, "-fingerprint -sha256", "sha256 Fingerprint"));
    EXPECT_TRUE(m_log->Records().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, DetailsOf,
                         testing::Values(DetailsCase{"Rsa", "rsa-cert.pem", "RSA 2048"},
                                         DetailsCase{"EcP384", "ec384-cert.pem", "EC P-384"}),
                         [](const testing::TestParamInfo<DetailsCase>& info) {
                             // Names the instances after the case, as in
                             // Keys/DetailsOf.DialogShowsWhatOpenSSLSays/Rsa.
                             return info.param.name;
                         });

TEST_F(CertificateChoice, ChooserListsCertificatesWhateverTheCaseInTheLastFolder) {
    const std::string folder = m_dir.File("devices");
    ASSERT_EQ(testsupport::Run("mkdir " + Quote(folder)).exitCode, 0);
    // old.pem is never created: the folder is taken from the stored path, and only the folder has
    // to exist.
    wxConfigBase::Get()->Write(Setting::kLastCertificateFile.key, wxString(folder + "/old.pem"));
    OpenFrame();
    ChooserSeen seen;
    wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)),
                  InspectChooser({"DEVICE2.PEM", "lobby.CER", "door.Crt", "gate.der", "hall.pem",
                                  "notes.txt", "pem", "device.pem.bak", "key.PEMX"},
                                 &seen));
    // The endings count in any mix of case, but they must be whole and last: "pem" has no dot,
    // "device.pem.bak" ends in something else, and "key.PEMX" goes on after the ending.
    EXPECT_EQ(seen.listed, (std::vector<std::string>{"DEVICE2.PEM", "lobby.CER", "door.Crt",
                                                     "gate.der", "hall.pem"}));
    // The folder comes from the setting alone, as no file has been chosen in this window.
    EXPECT_EQ(seen.folder, folder);
}

TEST_F(CertificateChoice, ChooserOpensWhereTheLastChosenOrDroppedFileIs) {
    const std::string first = m_dir.File("first.pem");
    WriteFile(first, ReadFile(Fixture("rsa-cert.pem")));
    ASSERT_EQ(testsupport::Run("mkdir " + Quote(m_dir.File("lobby"))).exitCode, 0);
    const std::string dropped = m_dir.File("lobby/LOBBY.CER");
    WriteFile(dropped, ReadFile(Fixture("ec-cert.pem")));
    OpenFrame();
    FileDialogSeen seen;
    Choose(first);
    // The chooser is cancelled, so it reports its folder and leaves the earlier choice in place.
    wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)),
                  AnswerFileDialog(first, wxID_CANCEL, &seen));
    EXPECT_EQ(seen.directory, m_dir.Path().string());
    // The dropped file lies in another folder than the first one, so the next chooser shows
    // whether a drop also moves the starting folder.
    ASSERT_TRUE(Drop({dropped}));
    wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)),
                  AnswerFileDialog(first, wxID_CANCEL, &seen));
    EXPECT_EQ(seen.directory, m_dir.File("lobby"));

    // The last folder gone: the dialog's own choice, not an error.
    ASSERT_EQ(testsupport::Run("rm -r " + Quote(m_dir.File("lobby"))).exitCode, 0);
    // Cleared so that `shown` and `directory` cannot be left over from the chooser before.
    seen = FileDialogSeen();
    wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)),
                  AnswerFileDialog(first, wxID_CANCEL, &seen));
    EXPECT_TRUE(seen.shown);
    EXPECT_NE(seen.directory, m_dir.File("lobby"));
    // A folder that has gone must not leave a record in the log either.
    EXPECT_TRUE(m_log->Records().empty());
}

TEST_F(CertificateChoice, DroppedFileIsChosenAsTheChooserChooses) {
    const std::string certificate = m_dir.File("DEVICE2.PEM");
    WriteFile(certificate, ReadFile(Fixture("rsa-cert.pem")));
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    Panel()->GetActivePasswordField()->SetValue("dropped");

    EXPECT_TRUE(Drop({certificate}));
    EXPECT_EQ(Field(), certificate);
    // A drop is remembered in the settings just as a choice is, so the next chooser can start from
    // it.
    EXPECT_EQ(Stored(), certificate);
    EXPECT_EQ(Label(), kEncryptingHeading + WitnessThumbprint(certificate));
    EXPECT_EQ(wxStaticCast(m_frame->FindWindow(ID_ENCRYPTION_STATUS), wxStaticText)
                  ->GetBackgroundColour(),
              kStatusGreen);
    ExpectSummaryShown();
    // Goes the whole way: the barcode on display is decoded and decrypted with the private key
    // that belongs to the certificate, and has to give the password typed above.
    EXPECT_EQ(WitnessDecrypt(DecodeDisplay(), Fixture("rsa-key.pem")), "dropped");
    EXPECT_TRUE(m_log->Records().empty());
}

TEST_F(CertificateChoice, DroppedKeyIsRefusedWithTheChoosersMessage) {
    const std::string key = m_dir.File("device-key.pem");
    WriteFile(key, ReadFile(Fixture("rsa-key.pem")));
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    Panel()->GetActivePasswordField()->SetValue("secret");
    Choose(key);
    // The status after the chooser's refusal is kept as the reference for the drop below.
    const wxString chosen = Label();
    EXPECT_NE(chosen.Find("this is a private key, not a certificate"), wxNOT_FOUND)
        << chosen.utf8_string();

    const std::string certificate = m_dir.File("device.pem");
    WriteFile(certificate, ReadFile(Fixture("rsa-cert.pem")));
    // A good certificate comes in between, so that the status has to change again. Without it the
    // comparison would also hold if the drop did nothing.
    Choose(certificate);
    ASSERT_EQ(Label(), kEncryptingHeading + WitnessThumbprint(certificate));
    // Taken as a choice, and refused as the chooser refuses it.
    EXPECT_TRUE(Drop({key}));
    EXPECT_EQ(Label(), chosen);
    // A refused file is still the current choice: its path stays in the field and in the settings.
    EXPECT_EQ(Field(), key);
    EXPECT_EQ(Stored(), key);
    // The barcode sealed for the earlier certificate must not stay on display under the refusal.
    EXPECT_EQ(DecodeDisplay(), "");
    EXPECT_FALSE(Shown(Summary()));
}

TEST_F(CertificateChoice, SeveralDroppedFilesAreRefusedAndChangeNothing) {
    const std::string certificate = m_dir.File("device.pem");
    WriteFile(certificate, ReadFile(Fixture("rsa-cert.pem")));
    const std::string other = m_dir.File("other.pem");
    WriteFile(other, ReadFile(Fixture("ec-cert.pem")));
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    Choose(certificate);
    const wxString label = Label();

    // The new file comes first and the current one second, so taking the first of the two would
    // show in the field and in the settings.
    EXPECT_FALSE(Drop({other, certificate}));
    // Compares the whole list, so exactly one error may be logged for the drop, not one for each
    // file.
    EXPECT_EQ(m_log->Errors(),
              std::vector<wxString>{"Drop one certificate file at a time: 2 files were dropped."});
    EXPECT_EQ(Field(), certificate);
    EXPECT_EQ(Stored(), certificate);
    EXPECT_EQ(Label(), label);
}

// A German user with a metric, day-first locale: the summary and the
// details in German, the dates as that locale writes them.
class GermanCertificateChoice : public CertificateChoice {
protected:
    // The order matters: first the locale is compiled, then the environment points to it, then the
    // translations are loaded, and only then does the base class set up, so that the window later
    // opens in German.
    void SetUp() override {
        // Compiled for the test from glibc's sources: the machine may have
        // generated none but C.
        if (testsupport::Run("localedef -i de_DE -f UTF-8 " + Quote(m_dir.File("de_DE.UTF-8")) +
                             " 2>/dev/null")
                .exitCode > 1) {
            // GoogleTest runs TearDown() even after a skip, so the base has to be set up here for
            // its TearDown() to have something to undo. An exit code of 1 from localedef means
            // warnings with the locale still written, so only higher codes skip.
            CertificateChoice::SetUp();
            GTEST_SKIP() << "localedef cannot compile de_DE here";
        }
        // Tells glibc to look for locales in the test's folder, where de_DE.UTF-8 was just
        // written.
        m_env.emplace_back(
            std::make_unique<testsupport::ScopedEnv>("LOCPATH", m_dir.Path().c_str()));
        // These take precedence over LANG, so a value from the machine's environment would win
        // over the German set below.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME"}) {
            m_env.emplace_back(std::make_unique<testsupport::ScopedEnv>(name, nullptr));
        }
        m_env.emplace_back(std::make_unique<testsupport::ScopedEnv>("LANG", "de_DE.UTF-8"));
        SetUpTranslations(InstalledCatalogDirectory());
        CertificateChoice::SetUp();
    }
    void TearDown() override {
        // Undoes SetUp() in reverse: the window goes while its translations still exist, then the
        // catalogue and the locale, and the environment that led to them comes last.
        CertificateChoice::TearDown();
        wxTranslations::Set(nullptr);
        std::setlocale(LC_ALL, "C");
        m_env.clear();
    }

    // Held by pointer, so a growing vector moves the pointers and leaves the scoped variables
    // where they are.
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> m_env;
};

TEST_F(GermanCertificateChoice, SummaryAndDetailsSpeakGermanWithGermanDates) {
    // A null argument only asks for the current locale. If it were still C, the date checks below
    // would fail for a reason that is hard to see.
    ASSERT_NE(std::setlocale(LC_TIME, nullptr), std::string("C"));
    const std::string certificate = m_dir.File("device.pem");
    WriteFile(certificate, ReadFile(Fixture("rsa-cert.pem")));
    const std::string expired = m_dir.File("expired.pem");
    WriteFile(expired, ReadFile(Fixture("rsa-expired-cert.pem")));
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);
    OpenFrame();
    Choose(certificate);
    ExpectSummaryShown();
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(Summary()->GetLabel().utf8_string(),
              "Gerät: Quorell test device, gültig bis 21.11.2126.");
    // Alt+D is the German File menu's.
    EXPECT_EQ(DetailsButton()->GetLabel().utf8_string(), "De&tails...");

    Fields seen;
    wxTEST_DIALOG(Click(DetailsButton()), ReadDetails(&seen));
    EXPECT_EQ(seen["title"], "Gerätezertifikat");
    EXPECT_EQ(seen["labels"],
              "Inhaber:|Aussteller:|Gültig ab:|Gültig bis:|Schlüssel:|Schlüsselkennung:|"
              "SHA-1-Fingerabdruck:|SHA-256-Fingerabdruck:|");
    // The zone reads UTC because the base class sets TZ, even though the date has the German order
    // of day, month and year.
    EXPECT_EQ(seen["notBefore"], "15.12.2026 19:18:18 UTC");
    EXPECT_EQ(seen["notAfter"], "21.11.2126 19:18:18 UTC");

    // Chosen in the same open window, so the summary has to replace its text and not just fill it
    // once.
    Choose(expired);
    EXPECT_EQ(Summary()->GetLabel().utf8_string(),
              "Gerät: Quorell test expired device, ABGELAUFEN am 01.02.2020.");
}

}  // namespace
