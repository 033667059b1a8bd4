// What the window says about the certificate and the barcode: the
// encryption status label and the status bar, driven as the user drives
// them (the certificate dialog, keys typed into the real field).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/CertificateTexts.h"
#include "support/CryptoWitness.h"

using cryptotest::kChoose;
using cryptotest::kExpired;
using cryptotest::kNoEncipherment;
using cryptotest::kNotYetValid;
using cryptotest::kShorterThan2048;
using cryptotest::WitnessDecrypt;
using cryptotest::WitnessThumbprint;
using guitest::AnswerFileDialog;
using guitest::Click;
using guitest::GrabScreen;
using guitest::GuiTest;
using guitest::kEncryptingHeading;
using guitest::kStatusGreen;
using guitest::kStatusRed;
using guitest::WaitFor;
using testsupport::Quote;
using testsupport::WriteFile;

namespace {

// The label's colour when a certificate seals but carries a warning; green means no remark and red
// means no barcode.
const wxColour kAmber(255, 191, 0, 255);

/// Size of the AES-CBC content for `length` bytes: PKCS #7 always pads.
std::size_t Padded(std::size_t length) {
    // Whole division drops the remainder and the added block makes room for padding: 15 bytes
    // become 16, 16 become 32 and 1000 become 1008.
    return (length / 16 + 1) * 16;
}

// The tables' actions drive the window through these, so they are public.
class StatusTest : public GuiTest {
public:
    using GuiTest::m_dir;
    using GuiTest::m_frame;
    using GuiTest::SetEncrypt;
    using GuiTest::StatusText;

    wxStaticText* Label() {
        return wxStaticCast(m_frame->FindWindow(ID_ENCRYPTION_STATUS), wxStaticText);
    }
    // Asked of the panel on each call, because the reveal button changes which of the two fields
    // is active.
    wxTextCtrl* Password() { return Panel()->GetActivePasswordField(); }

    // The macro fails the test if the click does not bring up the file dialog, so a path is not
    // silently left unchosen.
    void Choose(const std::string& path) {
        wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)), AnswerFileDialog(path));
    }

    /// A self-signed device certificate made by openssl with `options`
    /// (key and extensions), its key beside it (KeyOf).
    std::string MakeCertificate(const std::string& name, const std::string& options) {
        return cryptotest::MakeCertificate(m_dir, name, options);
    }

    /// An RSA certificate whose validity ended in 2021.
    std::string MakeExpiredCertificate() {
        return cryptotest::MakeDatedCertificate(m_dir, "expired", "20200101000000Z",
                                                "20210101000000Z");
    }

    // Swaps the last four characters for the key's ending, so "rsa.pem" gives "rsa-key.pem". The
    // path must end in a dot and three letters.
    std::string KeyOf(const std::string& cert) {
        return cert.substr(0, cert.size() - 4) + "-key.pem";
    }

    /// Types `keys` into the focused password field through the X server, as
    /// a keyboard does, while the window goes on handling its events.
    void TypeIntoPassword(const std::string& keys) {
        m_frame->Raise();
        Password()->SetFocus();
        // The X server sends keys to whatever has the focus, so typing must wait for it. A failure
        // here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == Password(); }));
        int typed = -1;
        // The command blocks while it types, about 60 ms a key, and the keys arrive only if this
        // thread handles events meanwhile. Hence the separate thread.
        std::thread xdotool(
            [&] { typed = testsupport::Run("xdotool type --delay 60 " + Quote(keys)).exitCode; });
        // A window that pops up while typing takes the keys for itself.
        bool alone = true;
        // The result is not looked at: the final comparison of the field's value reports a
        // timeout. The condition also notes, on each poll, whether the main window is still the
        // only top-level one.
        WaitFor([&] {
            alone = alone && wxTopLevelWindows.GetCount() == 1;
            return Password()->GetValue() == keys;
        });
        // Joining comes before `typed` is read, so the two threads need no lock for it. Destroying
        // a thread that is still joinable would end the program.
        xdotool.join();
        EXPECT_EQ(typed, 0);
        EXPECT_TRUE(alone) << "another window opened while typing";
        EXPECT_EQ(Password()->GetValue(), keys);
    }

    // Reads the barcode off the display and opens it with the private key in `key`. When that
    // fails, a marker text is returned that no test expects, so the comparison fails with a
    // readable message.
    std::string ScannedEnvelopeContent(const std::string& key, std::string* envelope = nullptr) {
        const std::string scanned = DecodeDisplay();
        // The raw envelope is handed out only on request, for callers that need its size.
        if (envelope != nullptr) {
            *envelope = scanned;
        }
        return WitnessDecrypt(scanned, key).value_or("<not sealed for this key>");
    }
};

// One row of the table. A `problem` means a red label and no barcode; without one, an empty
// `warning` means green and a filled one amber, and the password is sealed in both cases.
struct CertificateKind {
    const char* name;
    std::function<std::string(StatusTest&)> make;  // returns the path chosen
    const char* problem;                           // null: it seals
    std::string warning;  // a seal with a warning; THUMBPRINT stands for the file's, on one line
};

class CertificateStatus : public StatusTest, public testing::WithParamInterface<CertificateKind> {};

// Checks the label while the password is still empty, then types one and checks that the label
// stays as it was, and that a barcode appears only for a certificate that can seal.
TEST_P(CertificateStatus, SaysWhatTheCertificateIsWorthBeforeAnyKeyIsTyped) {
    const CertificateKind& c = GetParam();
    OpenFrame();
    const std::string certificate = c.make(*this);
    SetEncrypt(true);
    Choose(certificate);

    if (c.problem != nullptr) {
        EXPECT_EQ(Label()->GetLabel(), wxString(kChoose) + "\n" + wxString::FromUTF8(c.problem));
        EXPECT_EQ(Label()->GetBackgroundColour(), kStatusRed);
    } else {
        const std::string thumbprint = WitnessThumbprint(certificate);
        // The label holds the thumbprint as the witness gives it, broken over two lines; any
        // warning follows on lines of its own.
        wxString expected = kEncryptingHeading + thumbprint;
        if (!c.warning.empty()) {
            std::string warning = c.warning;
            const std::size_t at = warning.find("THUMBPRINT");
            if (at != std::string::npos) {
                std::string line = thumbprint;
                // The warning quotes the thumbprint on one line, so its line break is taken out.
                // There must be one: erase throws when find returns npos.
                line.erase(line.find('\n'), 1);
                warning.replace(at, std::strlen("THUMBPRINT"), line);
            }
            expected += "\n" + wxString::FromUTF8(warning);
        }
        EXPECT_EQ(Label()->GetLabel(), expected);
        EXPECT_EQ(Label()->GetBackgroundColour(), !c.warning.empty() ? kAmber : kStatusGreen);
    }
    // Every line is shown: the label grew to hold them.
    const int lines = static_cast<int>(Label()->GetLabel().Freq('\n')) + 1;
    EXPECT_GE(Label()->GetSize().y, lines * Label()->GetCharHeight());
    const wxString label = Label()->GetLabel();

    TypeIntoPassword("xyz");
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_log->Records().empty()) << m_log->Records().front().message;
    EXPECT_EQ(Label()->GetLabel(), label);
    if (c.problem != nullptr) {
        EXPECT_FALSE(Panel()->GetBarcodePanel()->HasImage());
        EXPECT_FALSE(Panel()->IsBarcodeAvailable());
        EXPECT_EQ(StatusText(), "");
    } else {
        std::string envelope;
        // Opening the scanned envelope with the certificate's own key proves whom it was sealed
        // for, and its size must be the byte count the status bar gives.
        EXPECT_EQ(ScannedEnvelopeContent(KeyOf(certificate), &envelope), "xyz");
        EXPECT_EQ(StatusText(), wxString::Format("Password: 3 characters, CMS Data: %d bytes",
                                                 static_cast<int>(envelope.size())));
    }
}

// Sets a subject key identifier, since a certificate without one is refused, and leaves key usage
// out so that rows can add their own.
const char kRsa[] = "-newkey rsa:2048 -addext subjectKeyIdentifier=hash";

// The lambdas that make certificates run inside the test, with its fixture, not when this table is
// built. The last one turns the row's name into the test's name, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CertificateStatus,
    testing::Values(
        CertificateKind{"Rsa",
                        [](StatusTest& t) {
                            return t.MakeCertificate(
                                "rsa", std::string(kRsa) + " -addext keyUsage=keyEncipherment");
                        },
                        nullptr, ""},
        CertificateKind{"EllipticCurve",
                        [](StatusTest& t) {
                            // No key usage is given here, and a certificate without that extension
                            // restricts nothing, so no warning is due.
                            return t.MakeCertificate("ec",
                                                     "-newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                                                     "-addext subjectKeyIdentifier=hash");
                        },
                        nullptr, ""},
        CertificateKind{"EllipticCurveP384",
                        [](StatusTest& t) {
                            // An elliptic-curve key is used to agree on a key rather than to
                            // encrypt one, so keyAgreement is the usage that fits, where the RSA
                            // row has keyEncipherment.
                            return t.MakeCertificate("ec384",
                                                     "-newkey ec -pkeyopt ec_paramgen_curve:P-384 "
                                                     "-addext subjectKeyIdentifier=hash "
                                                     "-addext keyUsage=keyAgreement");
                        },
                        nullptr, ""},
        CertificateKind{"EllipticCurveSigningOnly",
                        [](StatusTest& t) {
                            // The wrong usage only draws a warning: the label turns amber and the
                            // password is still sealed and can be opened.
                            return t.MakeCertificate("ecsign",
                                                     "-newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                                                     "-addext subjectKeyIdentifier=hash "
                                                     "-addext keyUsage=digitalSignature");
                        },
                        nullptr,
                        "Warning: this certificate's key usage does not allow key agreement."},
        CertificateKind{"Secp256k1",
                        [](StatusTest& t) {
                            // An elliptic-curve key alone is not enough: the curve must be one of
                            // the three named in the message, so this row ends red.
                            return t.MakeCertificate(
                                "k1",
                                "-newkey ec -pkeyopt ec_paramgen_curve:secp256k1 "
                                "-addext subjectKeyIdentifier=hash");
                        },
                        "This certificate's key is EC on secp256k1; the device certificate must "
                        "have an RSA key or an elliptic-curve key on P-256, P-384 or P-521.",
                        ""},
        CertificateKind{"Ed25519",
                        [](StatusTest& t) { return t.MakeCertificate("ed", "-newkey ed25519"); },
                        "This certificate's key is ED25519; the device certificate must have an "
                        "RSA key or an elliptic-curve key on P-256, P-384 or P-521.",
                        ""},
        CertificateKind{"NoSubjectKeyIdentifier",
                        [](StatusTest& t) {
                            // The value "none" makes openssl leave the extension out instead of
                            // adding one.
                            return t.MakeCertificate(
                                "noskid", "-newkey rsa:2048 -addext subjectKeyIdentifier=none");
                        },
                        "This certificate has no subject key identifier.", ""},
        // Exponent 1 would leave the content key in the envelope in clear.
        CertificateKind{"ExponentOne",
                        [](StatusTest& t) {
                            return cryptotest::MakeRsaCertificateWithExponent(t.m_dir, "e1", 1);
                        },
                        "This certificate's RSA key has a public exponent below 3 or an even "
                        "one: a password sealed for it would not be safe.",
                        ""},
        CertificateKind{"Rsa512",
                        [](StatusTest& t) {
                            // Below the 1024-bit floor, so nothing is sealed. The next row stands
                            // exactly on the floor and gets a warning instead.
                            return t.MakeCertificate(
                                "short", "-newkey rsa:512 -addext subjectKeyIdentifier=hash");
                        },
                        "This certificate's RSA key is shorter than 1024 bits: a password sealed "
                        "for it would not be safe.",
                        ""},
        CertificateKind{"Rsa1024",
                        [](StatusTest& t) {
                            return t.MakeCertificate(
                                "short", "-newkey rsa:1024 -addext subjectKeyIdentifier=hash");
                        },
                        nullptr, kShorterThan2048},
        CertificateKind{"NotYetValid",
                        [](StatusTest& t) {
                            // Valid only from 2090 to 2091, which keeps the start in the future
                            // for as long as the test is likely to run. It seals, with a warning.
                            return cryptotest::MakeDatedCertificate(
                                t.m_dir, "later", "20900101000000Z", "20910101000000Z");
                        },
                        nullptr, kNotYetValid},
        // The first is used, and the status says which it is.
        CertificateKind{"TwoCertificates",
                        [](StatusTest& t) {
                            const std::string first = t.MakeCertificate("first", kRsa);
                            const std::string second = t.MakeCertificate("second", kRsa);
                            const std::string both = t.m_dir.File("both.pem");
                            // PEM blocks can simply follow one another in a file, so joining the
                            // two texts gives a file with two certificates.
                            WriteFile(both,
                                      testsupport::ReadFile(first) + testsupport::ReadFile(second));
                            // The test opens the envelope with KeyOf of the chosen path, here
                            // both-key.pem. With the first key copied there, decryption succeeds
                            // only if the first certificate was used.
                            boost::filesystem::copy_file(t.KeyOf(first), t.KeyOf(both));
                            return both;
                        },
                        nullptr,
                        "Warning: this file holds more than one certificate; the one used is "
                        "CN=first, thumbprint THUMBPRINT."},
        CertificateKind{"Expired", [](StatusTest& t) { return t.MakeExpiredCertificate(); },
                        nullptr, kExpired},
        CertificateKind{"SigningOnly",
                        [](StatusTest& t) {
                            return t.MakeCertificate(
                                "signing",
                                std::string(kRsa) + " -addext keyUsage=digitalSignature");
                        },
                        nullptr, kNoEncipherment},
        CertificateKind{"NotACertificate",
                        [](StatusTest& t) {
                            const std::string path = t.m_dir.File("notes.pem");
                            // The header looks like PEM, but the body is not base64 and there is
                            // no closing line, so recognising the first line is not enough to
                            // accept the file.
                            WriteFile(path, "-----BEGIN CERTIFICATE-----\nnot base64\n");
                            return path;
                        },
                        "The chosen file is unusable: not a DER or PEM certificate.", ""},
        CertificateKind{"Fifo",
                        [](StatusTest& t) {
                            const std::string path = t.m_dir.File("device.pem");
                            // Opening a FIFO for reading normally waits for a writer, and none
                            // comes here, so the file must be refused without such a wait. EXPECT
                            // is used because ASSERT cannot stand in a function that returns a
                            // value.
                            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                            return path;
                        },
                        "The chosen file is unusable: not a regular file.", ""},
        CertificateKind{"TooLarge",
                        [](StatusTest& t) {
                            const std::string path = t.m_dir.File("huge.pem");
                            // Two mebibytes, 2097152 bytes, of the letter A: the size has to be
                            // the reason given, not the content.
                            WriteFile(path, std::string(2 << 20, 'A'));
                            return path;
                        },
                        "The chosen file is unusable: too large for a certificate.", ""}),
    [](const testing::TestParamInfo<CertificateKind>& info) { return info.param.name; });

// One row of the table. For digits, `bytes` is the number of digits, which is also what the
// message counts.
struct TooLongCase {
    const char* name;
    bool sealed;
    std::function<wxString()> password;
    std::size_t bytes;  // the payload's bytes before sealing
    const char* unit;   // what limits it, and the most of it
};

class TooLong : public StatusTest, public testing::WithParamInterface<TooLongCase> {};

// Works out the size the message must name, checks that the barcode is gone, then enters a short
// password and checks that the earlier label returns.
TEST_P(TooLong, IsSaidWithTheLimit) {
    const TooLongCase& c = GetParam();
    OpenFrame();
    // The masked field stops typing long before any limit of the code.
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    std::string key;
    std::size_t overhead = 0;
    if (c.sealed) {
        const std::string cert = MakeCertificate("rsa", kRsa);
        key = KeyOf(cert);
        Choose(cert);
        SetEncrypt(true);
        // The envelope around a content that fits, read back by the scanner,
        // tells what it adds to the padded content.
        const std::string fits(1000, 'f');
        Password()->SetValue(fits);
        std::string envelope;
        // Must stop the test on failure: the subtraction below is unsigned and would wrap to a
        // huge number if the envelope were shorter than the padded content.
        ASSERT_EQ(ScannedEnvelopeContent(key, &envelope), fits);
        // Measured on 1000 bytes, which pad to 1008, and reused for longer content. That holds
        // because DER writes a length of 1008 and one of 3008 with the same number of bytes.
        overhead = envelope.size() - Padded(fits.size());
    }
    // Taken before the long password goes in, as both the appended text and the later return to
    // normal are compared with it.
    const wxString status = Label()->GetLabel();
    const wxColour colour = Label()->GetBackgroundColour();

    Password()->SetValue(c.password());
    // For 3000 sealed bytes this is 3008 plus the overhead; a plain payload counts as it is.
    const std::size_t payload = c.sealed ? Padded(c.bytes) + overhead : c.bytes;
    const wxString expected =
        wxString::Format("Too long for a QR code: %d %s", static_cast<int>(payload), c.unit);
    EXPECT_EQ(StatusText(), expected);
    // The limit is added as a last line, so what the label said about encryption stays readable
    // above it.
    EXPECT_EQ(Label()->GetLabel(), status + "\n" + expected);
    EXPECT_EQ(Label()->GetBackgroundColour(), kStatusRed);
    EXPECT_FALSE(Panel()->GetBarcodePanel()->HasImage());
    EXPECT_FALSE(Panel()->IsBarcodeAvailable());
    EXPECT_TRUE(m_log->Records().empty());

    // A password that fits again gives the status back as it was.
    Password()->SetValue("ok");
    EXPECT_EQ(Label()->GetLabel(), status);
    EXPECT_EQ(Label()->GetBackgroundColour(), colour);
    if (c.sealed) {
        EXPECT_EQ(ScannedEnvelopeContent(key), "ok");
    } else {
        EXPECT_EQ(DecodeDisplay(), "ok");
        EXPECT_EQ(StatusText(), "Unencrypted Password: 2 characters");
    }
}

// 2953 bytes and 7089 digits are the most that the largest QR code holds at its lowest error
// correction. 2954 and 7090 go one over; 1500 times é is 3000 bytes in UTF-8. The 2900 letters of
// the last row would fit plain, but pad to 2912 and exceed the limit with the envelope around
// them.
INSTANTIATE_TEST_SUITE_P(
    Payloads, TooLong,
    testing::Values(TooLongCase{"Bytes", false, [] { return wxString('a', 3000); }, 3000,
                                "bytes, at most 2953"},
                    TooLongCase{"OneByteOver", false, [] { return wxString('a', 2954); }, 2954,
                                "bytes, at most 2953"},
                    TooLongCase{"Utf8Bytes", false, [] { return wxString(wxUniChar(0xE9), 1500); },
                                3000, "bytes, at most 2953"},
                    TooLongCase{"Digits", false, [] { return wxString('7', 7090); }, 7090,
                                "digits, at most 7089"},
                    TooLongCase{"Sealed", true, [] { return wxString('s', 3000); }, 3000,
                                "bytes, at most 2953"},
                    // Fits as text, but not once sealed.
                    TooLongCase{"SealedFitsPlain", true, [] { return wxString('s', 2900); }, 2900,
                                "bytes, at most 2953"}),
    [](const testing::TestParamInfo<TooLongCase>& info) { return info.param.name; });

// A named action that starts from a plain barcode of "abc" and must end with no barcode on
// display.
struct StaleCase {
    const char* name;
    std::function<void(StatusTest&)> act;
};

class StaleStatus : public StatusTest, public testing::WithParamInterface<StaleCase> {};

TEST_P(StaleStatus, StatusBarIsClearedWithTheBarcode) {
    OpenFrame();
    Password()->SetValue("abc");
    // Both asserts establish that there is a barcode and a status to lose; otherwise the empty
    // results below would prove nothing.
    ASSERT_EQ(StatusText(), "Unencrypted Password: 3 characters");
    ASSERT_EQ(DecodeDisplay(), "abc");

    // An ASSERT that fails inside the action leaves only the action, so the checks below still
    // run.
    GetParam().act(*this);
    EXPECT_FALSE(Panel()->GetBarcodePanel()->HasImage());
    EXPECT_EQ(StatusText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Actions, StaleStatus,
    testing::Values(
        StaleCase{"ClearingThePassword", [](StatusTest& t) { t.Password()->SetValue(""); }},
        StaleCase{"EncryptWithoutCertificate", [](StatusTest& t) { t.SetEncrypt(true); }},
        StaleCase{"ChoosingABadCertificate",
                  [](StatusTest& t) {
                      // A good certificate comes first, so that the bad one has to remove a sealed
                      // barcode and its byte count, not just keep an empty display empty.
                      t.Choose(t.MakeCertificate("rsa", kRsa));
                      t.SetEncrypt(true);
                      ASSERT_TRUE(t.StatusText().StartsWith("Password: 3 characters, CMS Data: "));
                      const std::string bad = t.m_dir.File("bad.pem");
                      WriteFile(bad, "garbage");
                      t.Choose(bad);
                  }},
        StaleCase{"ChoosingAnUnsupportedCurveCertificate",
                  [](StatusTest& t) {
                      // Turning encryption on already removes the barcode; choosing a certificate
                      // that cannot seal must not bring it or the status back.
                      t.SetEncrypt(true);
                      t.Choose(t.MakeCertificate("k1",
                                                 "-newkey ec -pkeyopt "
                                                 "ec_paramgen_curve:secp256k1"));
                  }},
        StaleCase{"TooLongAfterAFit",
                  [](StatusTest& t) {
                      Click(t.m_frame->FindWindow(ID_REVEAL_BUTTON));
                      // One byte over the limit of 2953.
                      t.Password()->SetValue(wxString('a', 2954));
                      // Said, not stale: the status bar names the limit.
                      EXPECT_TRUE(t.StatusText().StartsWith("Too long"));
                      // The message about the limit must go as well once the password is empty, as
                      // the shared check expects an empty status bar.
                      t.Password()->SetValue("");
                  }}),
    [](const testing::TestParamInfo<StaleCase>& info) { return info.param.name; });

// Compares the barcode's size on screen before and after the label grows to several lines, to show
// that the space it took returns to the barcode.
TEST_F(StatusTest, TheBandGivesItsHeightBackWhenItsLinesGo) {
    OpenFrame();
    BarcodePanel* display = Panel()->GetBarcodePanel();
    int shots = 0;
    // The barcode's dark modules where the screen shows them.
    const auto barcodeOnScreen = [&] {
        // The counter alternates between band-0.png and band-1.png, so repeated grabs reuse two
        // files however long the wait lasts.
        const wxImage screen =
            GrabScreen(display, m_dir.File("band-" + std::to_string(shots++ % 2) + ".png"));
        // Pixels with all three channels below 64 count as dark. A failed grab gives an empty
        // rectangle, which the wait below treats as not settled.
        return screen.IsOk()
                   ? guitest::BoundingBox(screen,
                                          [](unsigned char r, unsigned char g, unsigned char b) {
                                              return r < 64 && g < 64 && b < 64;
                                          })
                   : wxRect();
    };
    Password()->SetValue("band");
    // Settled: two grabs in a row agree.
    const auto settled = [&](wxRect* seen) {
        // Starts empty, and an empty rectangle does not count as a match, so at least two grabs
        // are needed. `seen` receives the newest one even if the wait fails.
        wxRect last;
        return WaitFor([&] {
            const wxRect now = barcodeOnScreen();
            const bool same = !now.IsEmpty() && now == last;
            last = now;
            *seen = now;
            return same;
        });
    };
    wxRect plain;
    ASSERT_TRUE(settled(&plain));
    const int oneLine = Label()->GetSize().y;

    SetEncrypt(true);
    Choose(MakeExpiredCertificate());
    // Three line breaks make four lines, the height the next wait asks for.
    ASSERT_GE(Label()->GetLabel().Freq('\n'), 3u) << Label()->GetLabel();
    ASSERT_TRUE(WaitFor([&] { return Label()->GetSize().y >= 4 * Label()->GetCharHeight(); }));
    wxRect sealed;
    // This rectangle is not compared with anything; waiting for it makes sure the tall label's
    // layout had come to rest before its lines are removed.
    ASSERT_TRUE(settled(&sealed));

    SetEncrypt(false);
    EXPECT_EQ(Label()->GetLabel(), "Password WILL NOT be encrypted.");
    wxRect again;
    ASSERT_TRUE(settled(&again));
    EXPECT_EQ(Label()->GetSize().y, oneLine);
    // Only the size is compared. The password is the same, so an equal size means that the modules
    // are drawn as large as before.
    EXPECT_EQ(again.GetSize(), plain.GetSize())
        << "barcode " << again.width << " px, was " << plain.width << " px";
    EXPECT_EQ(DecodeDisplay(), "band");
}

// Finds the hint by its pixels, checks its place and height, then follows it as the password and
// the encryption setting change.
TEST_F(StatusTest, AnEmptyPasswordShowsTheHintOnScreen) {
    OpenFrame();
    BarcodePanel* display = Panel()->GetBarcodePanel();
    const auto hintPixels = [&] {
        // Anything drawn over the panel's plain background (its corner's
        // colour) is the hint.
        const wxImage screen = GrabScreen(display, m_dir.File("hint.png"));
        if (!screen.IsOk()) {
            return wxRect();
        }
        // The top left pixel stands for the background, which works as long as the hint does not
        // reach that corner.
        const unsigned char backR = screen.GetRed(0, 0);
        const unsigned char backG = screen.GetGreen(0, 0);
        const unsigned char backB = screen.GetBlue(0, 0);
        return guitest::BoundingBox(screen, [&](unsigned char r, unsigned char g, unsigned char b) {
            return r != backR || g != backG || b != backB;
        });
    };
    EXPECT_TRUE(display->IsHintShown());
    wxRect drawn;
    // A busy machine may show the window half drawn at first: wait for a
    // line of text, then see where it stands.
    EXPECT_TRUE(WaitFor([&] {
        drawn = hintPixels();
        // A half-drawn window can give a much taller box than a line of text, so the wait goes on
        // until the height is below three character heights.
        return !drawn.IsEmpty() && drawn.height < 3 * display->GetCharHeight();
    })) << "drawn: "
        << drawn.width << "x" << drawn.height;
    // Centred in the panel, a line of text.
    const wxSize area = display->GetClientSize();
    // For a centred box the left and right edges add up to about the panel's width: 100 and 299 in
    // a panel of 400 give 399. A difference of 4 in the sum allows 2 pixels off centre.
    EXPECT_LE(std::abs(drawn.GetLeft() + drawn.GetRight() - area.x), 4);
    EXPECT_LE(std::abs(drawn.GetTop() + drawn.GetBottom() - area.y), 4);
    EXPECT_LT(drawn.height, 3 * display->GetCharHeight());
    // Scanners read the barcode alone: the hint is not part of it.
    EXPECT_EQ(DecodeDisplay(), "");

    Password()->SetValue("hint gone");
    EXPECT_FALSE(display->IsHintShown());
    EXPECT_EQ(DecodeDisplay(), "hint gone");
    // Encryption without a certificate: no barcode, and the label says why,
    // not the hint.
    SetEncrypt(true);
    // The hint depends on the password being empty, not on the barcode being absent: here there is
    // text but no image, and the hint stays away.
    EXPECT_FALSE(display->HasImage());
    EXPECT_FALSE(display->IsHintShown());
    // Encryption is still on without a certificate, yet an empty password alone is enough to bring
    // the hint back.
    Password()->SetValue("");
    EXPECT_TRUE(display->IsHintShown());
    EXPECT_EQ(display->HintText(), "Type a password to see its QR code");
}

}  // namespace
