// The module behind CliExtras: OpenSSL, Crypto++ and ImageMagick are loaded
// with it, and only with it.

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>

#include <ctime>
#include <iostream>
#include <optional>

#include "cli/Cli.h"
#include "cli/CliExtras.h"
#include "cli/SheetCommand.h"
#include "cli/SheetLayoutChoice.h"
#include "cli/VerifyCommand.h"
#include "core/crypto/EncryptionStatus.h"
#include "core/crypto/OpenSSLInitializer.h"
#include "core/crypto/OpenSSLX509.h"
#include "core/crypto/SealedPayload.h"
#include "core/output/CaptionedImage.h"
#include "core/output/FindFontFile.h"
#include "core/output/FontGlyphs.h"
#include "core/output/KeepMagickInMemory.h"
#include "core/output/OutputDefaults.h"
#include "core/passgen/PasswordGenerator.h"
#include "core/util/Printable.h"

namespace {

// A failed Result or Status becomes a CliFailure here, so callers see a value or an exception.
// Caption's font problems differ: they are printed and the answer is nullopt.
class ExtrasImpl : public CliExtras {
public:
    BarcodePayload Seal(const std::string& content, const std::string& certPath) override {
        OpenSSLX509 cert;
        LoadCertificate(certPath, &cert);
        // A certificate that cannot be sealed to is refused before anything is sealed; what the
        // loop below finds is only printed.
        const Status sealable = cert.CheckSealable();
        if (!sealable) {
            throw CliFailure("certificate " + Shown(certPath) +
                             " cannot be a recipient: " + sealable.Reason());
        }
        // Sealed all the same, as the window seals in amber.
        for (const EncryptionStatus::Warning& warning :
             EncryptionStatus::WarningsFor(cert, std::time(nullptr))) {
            PrintError("quorell-cli: " + warning.AsWritten() + "\n");
        }
        Result<BarcodePayload> sealed = SealPayload(content, cert.GetX509());
        if (!sealed) {
            throw CliFailure(sealed.Reason());
        }
        // Value() is not a local variable, so without the move the payload would be copied out.
        return std::move(sealed.Value());
    }

    std::string Thumbprint(const std::string& certPath) override {
        OpenSSLX509 cert;
        LoadCertificate(certPath, &cert);
        return cert.FormatThumbprint();
    }

    // All count passwords come back, or none: the first failed draw throws. count must not be
    // negative, as the cast in reserve would make it enormous; zero gives an empty list without a
    // draw.
    std::vector<std::string> Generate(const PasswordCharacters& characters, int length,
                                      int count) override {
        PasswordGenerator generator;
        generator.SetCharacters(characters);
        std::vector<std::string> passwords;
        passwords.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Result<std::string> password = generator.Generate(length);
            if (!password) {
                throw CliFailure("no characters left to draw from: every class is off or excluded");
            }
            passwords.push_back(std::move(password.Value()));
        }
        return passwords;
    }

    // nullopt means the caption is left out and the reason already printed, while a caption that
    // fails in drawing throws. The font is checked against the text first, before Compose is
    // called.
    std::optional<std::vector<unsigned char>> Caption(const unsigned char* png, std::size_t length,
                                                      int dpi,
                                                      const std::string& caption) override {
        Result<std::string> font = FindCaptionFont();
        if (!font) {
            PrintError("quorell-cli: " + font.Reason() + "\n");
            return std::nullopt;
        }
        // ImageMagick would leave a gap for each of them.
        const std::string undrawable = UndrawableCharacters(font.Value(), caption);
        if (!undrawable.empty()) {
            PrintError("quorell-cli: Caption font cannot draw " + undrawable +
                       "; the caption is left out\n");
            return std::nullopt;
        }
        CaptionedImage::Options options;
        options.densityX = options.densityY = dpi;
        options.caption = caption;
        options.fontPath = std::move(font.Value());
        options.pointSize = OutputDefaults::kCaptionPointSize;
        // Declared ahead of Compose and alive until the return, so the session spans the whole
        // call.
        const MagickSession magick;
        Result<std::vector<unsigned char>> out = CaptionedImage::Compose(png, length, options);
        if (!out) {
            throw CliFailure("cannot draw the caption: " + out.Reason());
        }
        return std::move(out.Value());
    }

    void Sheet(const SheetRequest& request) override {
        if (request.listTemplates) {
            ListTemplates(request);
        } else {
            MakeSheet(request, *this);
        }
    }

    void Verify(const VerifyRequest& request) override { VerifyLabels(request); }

private:
    /// "-" is standard input, as for other tools.
    static std::string Shown(const std::string& path) {
        // Reads as "certificate from standard input cannot be a recipient", while a path keeps its
        // quotes.
        return path == "-" ? "from standard input" : Quoted(path);
    }

    // Returns only with cert loaded, so Seal and Thumbprint use it without a test.
    static void LoadCertificate(const std::string& path, OpenSSLX509* cert) {
        // A pipe too: `<(cat cert.pem)` and /dev/stdin are how scripts hand one over.
        const Status loaded =
            cert->LoadFromFile(path == "-" ? "/dev/stdin" : path, OpenSSLX509::Source::kFileOrPipe);
        if (!loaded) {
            throw CliFailure("cannot read certificate " + Shown(path) + ": " + loaded.Reason());
        }
    }

    // As a member it is built before any method can run, and it lasts until QuorellCliRun returns.
    OpenSSLInitializer m_openssl;
};

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up as written, and default visibility
// exports it even from a build that hides symbols. The signature must stay the one
// RunInExtrasModule casts to, since nothing checks that cast.
extern "C" __attribute__((visibility("default"))) int QuorellCliRun(int argc, char** argv) {
    ExtrasImpl extras;
    return RunCli(argc, argv, &extras, nullptr);
}
