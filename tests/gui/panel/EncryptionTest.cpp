/*
 * Drives the password encryption part of the main window and checks what it really puts on the
 * display. The tests copy a certificate into the test directory, open the frame, pick the file
 * through the dialog and tick the switch. They then scan the barcode and open the envelope with
 * the matching private key, so a barcode counts as sealed only when its content comes back. The
 * status label, the status bar and the saved settings are compared along the way. Other tests feed
 * in files that cannot be used and expect a red label with no barcode at all, not a plain one.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/display/BarcodePanel.h"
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
using guitest::kStatusRed;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Controls are looked up through m_frame on each call, so no pointer to an old window is kept when
// a test calls Restart().
class EncryptionTest : public GuiTest {
protected:
    wxCheckBox* Switch() { return wxStaticCast(m_frame->FindWindow(ID_ENCRYPT_CHECK), wxCheckBox); }
    wxStaticText* Label() {
        return wxStaticCast(m_frame->FindWindow(ID_ENCRYPTION_STATUS), wxStaticText);
    }
    wxTextCtrl* CertificateField() {
        return wxStaticCast(m_frame->FindWindow(ID_CERTIFICATE_FILE), wxTextCtrl);
    }
    wxTextCtrl* Password() { return Panel()->GetActivePasswordField(); }

    /// Chooses the file through the certificate dialog.
    void Choose(const std::string& path) {
        // Filled in while the dialog is answered, so the checks on it have to follow the click.
        FileDialogSeen seen;
        wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)),
                      AnswerFileDialog(path, wxID_OK, &seen));
        EXPECT_EQ(seen.message, "Choose a device's encryption certificate");
        // The bracketed patterns accept either case of each letter, so device.CER is listed as
        // well as device.cer.
        EXPECT_EQ(seen.wildcard,
                  "Certificate Files (*.cer;*.crt;*.der;*.pem)|"
                  "*.[cC][eE][rR];*.[cC][rR][tT];*.[dD][eE][rR];*.[pP][eE][mM]|"
                  "All Files (*.*)|*.*");
        EXPECT_EQ(seen.parent, m_frame);
    }

    /// Scans the display and opens the envelope with the device's key.
    std::string OpenScannedEnvelope(const std::string& key, std::string* scanned = nullptr) {
        const std::string envelope = DecodeDisplay();
        // Handed over before decrypting, so the caller has the raw bytes to measure or compare
        // even when opening them fails.
        if (scanned != nullptr) {
            *scanned = envelope;
        }
        // A failed decryption is recorded here and comes back as an empty string, so the test goes
        // on to its own comparison instead of reading an empty optional.
        const std::optional<std::string> content = WitnessDecrypt(envelope, key);
        EXPECT_TRUE(content.has_value());
        return content.value_or(std::string());
    }

    // The two numbers count different things: characters of the password as typed, and bytes of
    // the sealed envelope as scanned. The cast is there because %d takes an int, not a size_t.
    wxString SealedSummary(int characters, size_t bytes) {
        return wxString::Format("Password: %d characters, CMS Data: %d bytes", characters,
                                static_cast<int>(bytes));
    }
};

// Content and file name are given separately, so a row can store DER under a .pem name and show
// that the extension does not decide how the file is read.
struct CertificateForm {
    const char* name;
    const char* fixture;
    const char* savedAs;
    // Rows with the RSA certificate leave this out; the elliptic-curve rows name the key that
    // belongs to theirs.
    const char* key = "rsa-key.pem";
};

class SealedBarcode : public EncryptionTest, public testing::WithParamInterface<CertificateForm> {};

TEST_P(SealedBarcode, OpensWithTheDeviceKeyOnly) {
    const CertificateForm& c = GetParam();
    const std::string certificate = m_dir.File(c.savedAs);
    WriteFile(certificate, ReadFile(Fixture(c.fixture)));
    const std::string key = Fixture(c.key);
    OpenFrame();
    // Taken before the switch is first ticked, as the label turns green after that and must get
    // this colour back at the end.
    const wxColour initialBackground = Label()->GetBackgroundColour();
    Password()->SetValue("p4ss");

    // Chosen with the switch off: the barcode stays plain.
    Choose(certificate);
    EXPECT_EQ(CertificateField()->GetValue(), certificate);
    EXPECT_EQ(wxConfigBase::Get()->Read(Setting::kLastCertificateFile.key, ""), certificate);
    EXPECT_EQ(Label()->GetLabel(), "Password WILL NOT be encrypted.");
    EXPECT_EQ(DecodeDisplay(), "p4ss");

    SetEncrypt(true);
    // The setting is stored as soon as the switch is ticked, without waiting for the window to
    // close.
    EXPECT_TRUE(wxConfigBase::Get()->ReadBool(Setting::kPasswordEncrypted.key, false));
    EXPECT_EQ(Label()->GetLabel(), kEncryptingHeading + WitnessThumbprint(certificate));
    EXPECT_EQ(Label()->GetBackgroundColour(), kStatusGreen);
    EXPECT_TRUE(Label()->HasFlag(wxALIGN_CENTRE_HORIZONTAL));
    std::string first;
    EXPECT_EQ(OpenScannedEnvelope(key, &first), "p4ss");
    EXPECT_EQ(StatusText(), SealedSummary(4, first.size()));
    EXPECT_TRUE(Panel()->IsBarcodeAvailable());

    // Every change seals afresh: the same password gives new bytes.
    Panel()->DoGenerateQRCode();
    std::string second;
    EXPECT_EQ(OpenScannedEnvelope(key, &second), "p4ss");
    EXPECT_NE(second, first);
    // The added letter is two bytes in UTF-8, so the password is six bytes long but five
    // characters. The summaries below must say 5.
    Password()->SetValue(wxString::FromUTF8("p4ss\xC3\xA9"));
    EXPECT_EQ(OpenScannedEnvelope(key, &second), "p4ss\xC3\xA9");
    EXPECT_EQ(StatusText(), SealedSummary(5, second.size()));

    // Unticking gives back the label as it was created, and the plain barcode.
    SetEncrypt(false);
    EXPECT_EQ(Label()->GetLabel(), "Password WILL NOT be encrypted.");
    EXPECT_EQ(Label()->GetBackgroundColour(), initialBackground);
    EXPECT_EQ(DecodeDisplay(), "p4ss\xC3\xA9");
    EXPECT_EQ(StatusText(), "Unencrypted Password: 5 characters");
    // Stricter than looking for errors: a record of any level during the whole sequence fails the
    // test.
    EXPECT_TRUE(m_log->Records().empty());
}

// DerNamedPem and PemNamedCer are the rows where name and content disagree. The other rows cover
// plain PEM and DER, and elliptic-curve keys on two curves.
INSTANTIATE_TEST_SUITE_P(
    Forms, SealedBarcode,
    testing::Values(CertificateForm{"Pem", "rsa-cert.pem", "device.pem"},
                    CertificateForm{"Der", "rsa-cert.der", "device.der"},
                    CertificateForm{"DerNamedPem", "rsa-cert.der", "device.pem"},
                    CertificateForm{"PemNamedCer", "rsa-cert.pem", "device.cer"},
                    CertificateForm{"EllipticCurveP256", "ec-cert.pem", "device.pem", "ec-key.pem"},
                    CertificateForm{"EllipticCurveP384", "ec384-cert.pem", "device.crt",
                                    "ec384-key.pem"}),
    [](const testing::TestParamInfo<CertificateForm>& info) { return info.param.name; });

TEST_F(EncryptionTest, SwitchAndPathAreRestoredAtTheNextStart) {
    const std::string certificate = m_dir.File("device.pem");
    WriteFile(certificate, ReadFile(Fixture("rsa-cert.pem")));
    OpenFrame();
    Choose(certificate);
    SetEncrypt(true);

    Restart();
    EXPECT_TRUE(Switch()->GetValue());
    EXPECT_EQ(CertificateField()->GetValue(), certificate);
    EXPECT_EQ(Label()->GetLabel(), kEncryptingHeading + WitnessThumbprint(certificate));
    EXPECT_EQ(Label()->GetBackgroundColour(), kStatusGreen);
    // Three centred lines: the label grew to hold them.
    EXPECT_GE(Label()->GetSize().y, 3 * Label()->GetCharHeight());
    Password()->SetValue("restored");
    EXPECT_EQ(OpenScannedEnvelope(Fixture("rsa-key.pem")), "restored");

    // With the certificate gone, the next start asks for a valid one.
    boost::filesystem::remove(certificate);
    Restart();
    // The switch stays ticked although nothing can be sealed, so the window does not fall back to
    // a plain barcode by itself.
    EXPECT_TRUE(Switch()->GetValue());
    EXPECT_EQ(Label()->GetLabel(),
              "Choose a valid certificate to encrypt the password.\n"
              "The chosen file is unusable: cannot be read: No such file or directory.");
    EXPECT_EQ(Label()->GetBackgroundColour(), kStatusRed);
}

TEST_F(EncryptionTest, NoCertificateGivesARedLabelAndNoBarcode) {
    OpenFrame();
    Password()->SetValue("plain");
    // Nothing is shown, so nothing is summed up.
    const wxString summary;
    // The password was entered with the switch off, so its plain barcode is already on display and
    // ticking has to take it away.
    SetEncrypt(true);
    EXPECT_EQ(Label()->GetLabel(), "Choose a valid certificate to encrypt the password.");
    EXPECT_EQ(Label()->GetBackgroundColour(), kStatusRed);
    EXPECT_FALSE(Panel()->GetBarcodePanel()->HasImage());
    EXPECT_FALSE(Panel()->IsBarcodeAvailable());
    EXPECT_EQ(StatusText(), summary);
    // Typing on in the red state must not bring a plain barcode back.
    Password()->SetValue("plainer");
    EXPECT_FALSE(Panel()->GetBarcodePanel()->HasImage());
    EXPECT_EQ(StatusText(), summary);
}

// The file under test comes from the first source given: the output of make, else a copy of
// fixture, else fixed garbage bytes.
struct UnusableCase {
    const char* name;
    const char* fixture;  // null: garbage bytes, or what `make` writes
    const char* reason;   // under the request for a valid certificate
    /// When given, writes $OUT with openssl from the RSA fixtures $KEY and $CERT.
    const char* make = nullptr;
};

class UnusableCertificate : public EncryptionTest,
                            public testing::WithParamInterface<UnusableCase> {};

// The switch is ticked before the file is chosen, the reverse of SealedBarcode, so the bad file
// arrives when encryption is already asked for.
TEST_P(UnusableCertificate, NeverShowsAnUnsealedOrBrokenBarcode) {
    const UnusableCase& c = GetParam();
    const std::string certificate = m_dir.File("device.crt");
    if (c.make != nullptr) {
        // The paths are passed as environment variables and the script is quoted whole, so "$OUT"
        // is expanded by the inner sh and not by the outer shell. With -e the script stops at its
        // first failing command, and the assertion then ends the test before a missing file could
        // pass for an unusable one.
        ASSERT_EQ(testsupport::Run("OUT=" + testsupport::Quote(certificate) +
                                   " KEY=" + testsupport::Quote(Fixture("rsa-key.pem")) +
                                   " CERT=" + testsupport::Quote(Fixture("rsa-cert.pem")) +
                                   " sh -ec " + testsupport::Quote(c.make))
                      .exitCode,
                  0);
    } else {
        WriteFile(certificate, c.fixture != nullptr
                                   ? ReadFile(Fixture(c.fixture))
                                   : std::string("\x30\x82\x01garbage\n-----BEGIN"));
    }
    OpenFrame();
    Password()->SetValue("topsecret");
    SetEncrypt(true);
    Choose(certificate);

    EXPECT_FALSE(Panel()->GetBarcodePanel()->HasImage());
    EXPECT_FALSE(Panel()->IsBarcodeAvailable());
    // The path is remembered even though the file was refused.
    EXPECT_EQ(wxConfigBase::Get()->Read(Setting::kLastCertificateFile.key, ""), certificate);
    // Known when chosen, not found out by sealing: no error on any keystroke.
    EXPECT_EQ(Label()->GetLabel(),
              wxString("Choose a valid certificate to encrypt the password.\n") + c.reason);
    EXPECT_EQ(Label()->GetBackgroundColour(), kStatusRed);
    EXPECT_EQ(StatusText(), "");
    EXPECT_TRUE(m_log->Errors().empty());
    // Records below error level are allowed, but none may contain the password.
    for (const auto& record : m_log->Records()) {
        EXPECT_EQ(record.message.Find("topsecret"), wxNOT_FOUND);
    }

    // The window stays usable: a good certificate seals again.
    const std::string good = m_dir.File("good.pem");
    WriteFile(good, ReadFile(Fixture("rsa-cert.pem")));
    // The password is not entered again: choosing a usable file is enough to seal the text already
    // in the field.
    Choose(good);
    EXPECT_EQ(OpenScannedEnvelope(Fixture("rsa-key.pem")), "topsecret");
}

// Garbage and Pkcs12 both have a null fixture and differ by their make script. The last two rows
// are readable certificates that are refused for what they contain, so their reasons do not call
// the file unusable.
INSTANTIATE_TEST_SUITE_P(
    Files, UnusableCertificate,
    testing::Values(UnusableCase{"Garbage", nullptr,
                                 "The chosen file is unusable: not a DER or PEM certificate."},
                    UnusableCase{"KeyOnly", "rsa-key.pem",
                                 "The chosen file is unusable: this is a private key, not a "
                                 "certificate: choose the device's certificate, never its key."},
                    UnusableCase{"Pkcs12", nullptr,
                                 "The chosen file is unusable: this is a PKCS #12 bundle, not a "
                                 "certificate: export the certificate alone (openssl pkcs12 "
                                 "-nokeys -clcerts).",
                                 "openssl pkcs12 -export -in \"$CERT\" -inkey \"$KEY\" "
                                 "-passout pass:secret -out \"$OUT\""},
                    UnusableCase{"NoKeyIdentifier", "rsa-noskid-cert.pem",
                                 "This certificate has no subject key identifier."},
                    UnusableCase{"UnsupportedCurve", "ec-k1-cert.pem",
                                 "This certificate's key is EC on secp256k1; the device "
                                 "certificate must have an RSA key or an elliptic-curve key on "
                                 "P-256, P-384 or P-521."}),
    [](const testing::TestParamInfo<UnusableCase>& info) { return info.param.name; });

TEST_F(EncryptionTest, ANamedPipeAsTheCertificateNeverHoldsTheWindow) {
    // Left so at the last start: the certificate is loaded while the frame is made.
    const std::string pipe = m_dir.File("device.pem");
    // Opening a named pipe for reading normally blocks until a writer opens it, which is how a
    // careless load would freeze the window.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    wxConfigBase::Get()->Write(Setting::kLastCertificateFile.key, wxString(pipe));
    wxConfigBase::Get()->Write(Setting::kPasswordEncrypted.key, true);

    // Were the window to wait on the pipe for a writer, this one lets it go
    // after a while, so that the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable opened;
    bool done = false;
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a notification sent before the wait starts as well as spurious
        // wakeups. The result is false only when ten seconds have passed and done is still unset.
        if (!opened.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
            // A non-blocking open for writing succeeds only while somebody has the pipe open for
            // reading. A valid descriptor therefore proves that the window was waiting, and
            // opening then closing it lets that reader go on.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            released = fd >= 0;
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
    OpenFrame();
    {
        // Set under the mutex so that the change cannot slip in between the watchdog's check of
        // done and its going to sleep, where the notification would be lost.
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    opened.notify_one();
    // The thread uses locals of this test by reference, so it must end before they do, and
    // released is final only after this.
    watchdog.join();

    EXPECT_FALSE(released) << "the window waited on the pipe";
    EXPECT_TRUE(m_frame->IsShownOnScreen());
    EXPECT_TRUE(Switch()->GetValue());
    EXPECT_EQ(CertificateField()->GetValue(), pipe);
    EXPECT_EQ(Label()->GetLabel(),
              "Choose a valid certificate to encrypt the password.\n"
              "The chosen file is unusable: not a regular file.");
    EXPECT_EQ(Label()->GetBackgroundColour(), kStatusRed);
    // Nothing holds the pipe open for reading: a writer finds no reader.
    EXPECT_LT(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC), 0);
    // ENXIO means the pipe exists but has no reader; a missing file would give ENOENT instead.
    EXPECT_EQ(errno, ENXIO);

    // The window goes on: a password gets no unsealed barcode.
    Password()->SetValue("kept");
    EXPECT_EQ(Label()->GetBackgroundColour(), kStatusRed);
    EXPECT_FALSE(Panel()->IsBarcodeAvailable());
}

TEST_F(EncryptionTest, CancellingTheDialogChangesNothing) {
    const std::string certificate = m_dir.File("device.pem");
    WriteFile(certificate, ReadFile(Fixture("rsa-cert.pem")));
    OpenFrame();
    Choose(certificate);
    SetEncrypt(true);
    Password()->SetValue("kept");
    const wxString label = Label()->GetLabel();

    // The dialog is given another path but closed with Cancel, so any trace of other.pem would
    // show that the answer was ignored.
    wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)),
                  AnswerFileDialog(m_dir.File("other.pem"), wxID_CANCEL));
    EXPECT_EQ(CertificateField()->GetValue(), certificate);
    EXPECT_EQ(wxConfigBase::Get()->Read(Setting::kLastCertificateFile.key, ""), certificate);
    EXPECT_EQ(Label()->GetLabel(), label);
    EXPECT_EQ(OpenScannedEnvelope(Fixture("rsa-key.pem")), "kept");
}

TEST_F(EncryptionTest, ReplacedCertificateFileTakesEffectOnTheNextTick) {
    const std::string certificate = m_dir.File("device.pem");
    WriteFile(certificate, ReadFile(Fixture("rsa-cert.pem")));
    const std::string otherKey = m_dir.File("other-key.pem");
    const std::string otherCertificate = m_dir.File("other-cert.pem");
    // Makes a second, unrelated key pair. -nodes leaves the key without a passphrase, and the
    // subject key identifier is requested because a certificate without one is refused, as the
    // NoKeyIdentifier case shows.
    ASSERT_EQ(
        testsupport::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=replacement"
                         " -addext subjectKeyIdentifier=hash -keyout " +
                         Quote(otherKey) + " -out " + Quote(otherCertificate) + " 2>/dev/null")
            .exitCode,
        0);
    OpenFrame();
    Choose(certificate);
    SetEncrypt(true);
    Password()->SetValue("rotate");
    EXPECT_EQ(OpenScannedEnvelope(Fixture("rsa-key.pem")), "rotate");

    // Same path, new content: nothing in the path field or the settings changes, so only reading
    // the file again can reveal the new certificate.
    WriteFile(certificate, ReadFile(otherCertificate));
    SetEncrypt(false);
    SetEncrypt(true);
    EXPECT_EQ(Label()->GetLabel(), kEncryptingHeading + WitnessThumbprint(otherCertificate));
    // Opening with the new key shows that the barcode was sealed for the replacement, and not just
    // that the label was refreshed.
    EXPECT_EQ(OpenScannedEnvelope(otherKey), "rotate");
}

}  // namespace
