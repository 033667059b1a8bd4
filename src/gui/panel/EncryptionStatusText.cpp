/*
 * Turns an EncryptionStatus into the label's text and background colour. The text starts with the
 * status and thumbprint, then adds a line for each warning and at most one for the problem. Fixed
 * texts arrive in English and are looked up in the catalogs here, and reasons with a variable part
 * are first taken apart so that their fixed part can be found.
 */
#include "gui/panel/EncryptionStatusText.h"

#include <string>

#include <wx/intl.h>
#include <wx/translation.h>

namespace {

// The certificate reasons the core gives, for the catalog: shown through
// wxGetTranslation.
[[maybe_unused]] const char* const kCertificateReasons[] = {
    wxTRANSLATE("not a DER or PEM certificate"),
    wxTRANSLATE("this is a private key, not a certificate: choose the device's certificate, never "
                "its key"),
    wxTRANSLATE("this is a public key alone, not a certificate: choose the device's certificate"),
    wxTRANSLATE("this is a certificate request, not a certificate: choose the certificate issued "
                "for it"),
    wxTRANSLATE("this is a PKCS #12 bundle, not a certificate: export the certificate alone "
                "(openssl pkcs12 -nokeys -clcerts)"),
    wxTRANSLATE("this is a PKCS #7 bundle, not a certificate: export the device's certificate "
                "alone (openssl pkcs7 -print_certs)"),
    wxTRANSLATE("this is a PKCS #7 or CMS message, not a certificate"),
    wxTRANSLATE("not a regular file"),
    wxTRANSLATE("too large for a certificate"),
    // %s: the key's type as OpenSSL names it, untranslated.
    wxTRANSLATE("This certificate's key is %s; the device certificate must have an RSA key or an "
                "elliptic-curve key on P-256, P-384 or P-521."),
    wxTRANSLATE("This certificate's RSA key has a public exponent below 3 or an even one: a "
                "password sealed for it would not be safe."),
    wxTRANSLATE("This certificate's RSA key is shorter than 1024 bits: a password sealed for it "
                "would not be safe."),
    wxTRANSLATE("This certificate has no subject key identifier."),
};

/// A reason of the core in the window's language; the system's part of
/// "cannot be read: <reason>" comes in it already.
wxString TranslatedReason(const std::string& reason) {
    // A reason that starts with this prefix is split there: the fixed words are translated and the
    // rest is passed through as it came.
    const std::string unreadable = OpenSSLX509::kUnreadable;
    if (reason.compare(0, unreadable.size(), unreadable) == 0) {
        return wxString::Format(_("cannot be read: %s"),
                                wxString::FromUTF8(reason.substr(unreadable.size())));
    }
    // The key's type in the refusal of a key is OpenSSL's name, not translated.
    const std::string unsupported = OpenSSLX509::kUnsupportedKey;
    // The template is cut at its placeholder into a head of "at" characters and a tail. With "key
    // is %s; no", at is 7 and tail is 13 - 7 - 2 = 4; the reason "key is DSA; no" has 14
    // characters, so the type is the 14 - 7 - 4 = 3 characters from position 7, "DSA".
    const std::size_t at = unsupported.find("%s");
    const std::size_t tail = unsupported.size() - at - 2;
    // The strict size test comes first: it leaves at least one character for the type, keeps head
    // and tail from overlapping, and stops the subtraction below from wrapping round on a short
    // reason.
    if (reason.size() > at + tail && reason.compare(0, at, unsupported, 0, at) == 0 &&
        reason.compare(reason.size() - tail, tail, unsupported, at + 2, tail) == 0) {
        // The lookup uses the template with its placeholder, since the catalogs cannot hold a text
        // with the type already filled in.
        return wxString::Format(wxGetTranslation(wxString::FromUTF8(OpenSSLX509::kUnsupportedKey)),
                                wxString::FromUTF8(reason.substr(at, reason.size() - at - tail)));
    }
    // A reason the catalogs do not hold comes back unchanged, so it is shown in its original
    // wording.
    return wxGetTranslation(wxString::FromUTF8(reason));
}

/// Why the status is blocked, as a line of it; empty when no file was chosen.
wxString ProblemLine(const EncryptionStatus& status) {
    using Problem = DeviceCertificate::Problem;
    // The cases differ in what the reason is: for an unusable file it is a fragment set into a
    // sentence, for a certificate that cannot be sealed for it stands as its own line, and a
    // failure is shown without any lookup.
    switch (status.GetProblem()) {
        case Problem::kNone:
            break;
        case Problem::kUnusableFile:
            return wxString::Format(_("The chosen file is unusable: %s."),
                                    TranslatedReason(status.Reason()));
        case Problem::kNotSealable:
            return TranslatedReason(status.Reason());
        case Problem::kFailure:
            return wxString::FromUTF8(status.Reason());
    }
    return wxString();
}

}  // namespace

wxString EncryptionStatusText(const EncryptionStatus& status) {
    // The thumbprint is appended after the lookup, so the text still matches its catalog entry.
    wxString text = wxGetTranslation(wxString::FromUTF8(status.Text())) +
                    wxString::FromUTF8(status.Thumbprint());
    for (const EncryptionStatus::Warning& warning : status.Warnings()) {
        const wxString line = wxGetTranslation(wxString::FromUTF8(warning.text));
        // Only a warning with a subject is used as a format, filled with subject and then
        // thumbprint; its translations must accept the same two strings.
        text += "\n" + (warning.subject.empty()
                            ? line
                            : wxString::Format(line, wxString::FromUTF8(warning.subject),
                                               wxString::FromUTF8(warning.thumbprint)));
    }
    const wxString problem = ProblemLine(status);
    if (!problem.empty()) {
        text += "\n" + problem;
    }
    return text;
}

wxColour EncryptionStatusColour(EncryptionStatus::Level level, const wxColour& theme) {
    using Level = EncryptionStatus::Level;
    switch (level) {
        // With encryption off the label keeps the theme's colour, returned after the switch.
        case Level::kOff:
            break;
        case Level::kReady:
            return wxColour(0, 255, 0, 255);
        case Level::kCaution:
            // Seals, with something the user should know.
            return wxColour(255, 191, 0, 255);
        case Level::kBlocked:
            return wxColour(255, 0, 0, 255);
    }
    return theme;
}
