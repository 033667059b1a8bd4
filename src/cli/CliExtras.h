#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/barcode/BarcodePayload.h"
#include "core/passgen/PasswordCharacters.h"

/// A failure of the job itself: the tool prints it and exits with status 1.
class CliFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What `sheet` is asked for, as its command line gives it; the module
/// reads the lengths and the paper.
struct SheetRequest {
    std::string manifest;
    std::string output;
    std::string record;     // empty: no record file
    std::string size;       // the label's side, "1.5in", "40mm"
    std::string paper;      // "a4", "letter"; empty: the locale's
    std::string minModule;  // millimetres, or with a unit
    PasswordCharacters characters;
    int length = 0;
    /// Print names the caption font cannot draw, or only too small to read.
    bool allowUnreadableCaptions = false;
    int jobs = 0;                // threads making labels; 0: one a processor
    bool checkPdf = false;       // read back from the finished PDF too
    std::string product;         // a product of the label database; empty: the grid
    int start = 1;               // the first page's first label, from 1
    std::string offset;          // "X,Y", the print's move; empty: none
    bool listTemplates = false;  // list the products holding listText instead
    std::string listText;
};

/// What `verify` is asked for: every file given is checked.
struct VerifyRequest {
    std::string manifest;  // empty: none
    std::string record;    // empty: none
    std::vector<std::string> keys;
    std::vector<std::string> files;
};

/// The command-line tool's work that needs the heavy libraries: sealing and
/// thumbprints (OpenSSL), generated passwords (Crypto++) and captions
/// (ImageMagick). It lives in a module beside the tool, loaded only by the
/// commands that need it, so a plain barcode starts as fast as libqrencode
/// and libpng allow. Every operation returns what it made, or throws
/// CliFailure with the message for the user when the job cannot be done. A
/// job that goes on in spite of something the user should know (a
/// certificate's warnings, a caption left out) prints it on standard error
/// itself, as a "quorell-cli: " line, and says in its result what was left
/// out.
class CliExtras {
public:
    virtual ~CliExtras() = default;

    /// `content` sealed for the certificate in `certPath`: the barcode's
    /// payload, whose envelope is the DER CMS.
    virtual BarcodePayload Seal(const std::string& content, const std::string& certPath) = 0;
    /// The certificate's thumbprint text: two lines of 20 hexadecimal digits.
    virtual std::string Thumbprint(const std::string& certPath) = 0;
    /// `count` passwords of `length` characters.
    virtual std::vector<std::string> Generate(const PasswordCharacters& characters, int length,
                                              int count) = 0;
    /// The barcode PNG with `caption` (UTF-8) under it, as the window exports it.
    /// Nothing, after the warning, when the caption font is missing: the
    /// barcode then goes out without its caption.
    virtual std::optional<std::vector<unsigned char>> Caption(const unsigned char* png,
                                                              std::size_t length, int dpi,
                                                              const std::string& caption) = 0;
    /// Writes the checked sheet of sealed labels, and the record when asked.
    /// Every fault found is one line of the failure's message.
    virtual void Sheet(const SheetRequest& request) = 0;
    /// Prints a line for every code found in the request's files; fails
    /// when one of them does not hold.
    virtual void Verify(const VerifyRequest& request) = 0;
};

/// File name of the module, looked up beside the tool's executable.
inline constexpr const char* kCliExtrasModule = "quorell-cli-extras.so";
/// The module's one export, `extern "C" int QuorellCliRun(int argc, char** argv)`:
/// RunCli inside the module, with its extras. The tool hands over whole
/// command lines, so that no C++ object crosses between the two: the tool
/// links its own libstdc++, the module the shared one. (The module itself
/// loads `quorell-cli-pdf.so`, see SheetPdfModule.h.)
inline constexpr const char* kCliExtrasEntry = "QuorellCliRun";
