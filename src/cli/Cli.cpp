// quorell-cli's commands: the barcode, the sealed envelope, the thumbprint
// and generated passwords from a script, over the same core as the window.

#include "cli/Cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliExtras.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineSettingsSource.h"
#include "core/barcode/BarcodePayload.h"
#include "core/barcode/QRCodeEncoder.h"
#include "core/output/OutputDefaults.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsKeys.h"
#include "core/util/AtomicFile.h"
#include "core/util/Printable.h"
#include "core/util/Result.h"

namespace {

const char* const kUsage =
    "Usage: quorell-cli COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  png         write the password's QR code as a PNG image\n"
    "  seal        write the password sealed for one device certificate (DER CMS)\n"
    "  thumbprint  print a certificate's SHA-1 thumbprint\n"
    "  generate    print random strong passwords\n"
    "  sheet       write a PDF sheet of sealed labels for many devices\n"
    "\n"
    "The password is read from the first line of standard input, never from\n"
    "the command line. Run 'quorell-cli COMMAND --help' for a command's options.\n";

/// An integer option's name, default and range: what the command reads and
/// what its help says.
struct IntOption {
    const char* name;
    int fallback;
    int min;
    int max;
};

// The defaults are the window's own, so "as the window's export does" holds.
constexpr IntOption kModuleSizeOption{"--module-size", OutputDefaults::kModuleSize, 1, 255};
constexpr IntOption kMarginOption{"--margin", OutputDefaults::kMargin, 0, 64};
constexpr IntOption kDpiOption{"--dpi", OutputDefaults::kDpi, 1, 1000000};
constexpr IntOption kLengthOption{"--length", SettingsKeys::kDefaultPasswordLength,
                                  SettingsKeys::kMinPasswordLength,
                                  SettingsKeys::kMaxPasswordLength};
constexpr IntOption kCountOption{"--count", 1, 1, 100000};
// 0 is no count a user may give: it stands for one thread a processor.
constexpr IntOption kJobsOption{"--jobs", 0, 1, 1024};
constexpr const char* kDefaultLabelSize = "1.5in";
constexpr const char* kDefaultMinModule = "0.3";

int Read(const CommandLine& cl, const IntOption& option) {
    return cl.Int(option.name, option.fallback, option.min, option.max);
}

/// "1 to 255 (default 8)".
std::string RangeText(const IntOption& option) {
    return std::to_string(option.min) + " to " + std::to_string(option.max) + " (default " +
           std::to_string(option.fallback) + ")";
}

const std::string kPngHelp =
    "Usage: quorell-cli png [--module-size N] [--margin N] [--dpi N] [--cert FILE]\n"
    "                       [--caption TEXT] -o FILE\n"
    "\n"
    "Reads the password from the first line of standard input and writes its QR\n"
    "code as a 1-bit PNG. With --cert the code carries the password sealed for\n"
    "that certificate instead of the password itself. With --caption the text is\n"
    "printed under the code, as the window's export does.\n"
    "\n"
    "  --module-size N  pixels per module, " +
    RangeText(kModuleSizeOption) +
    "\n"
    "  --margin N       quiet zone in modules, " +
    RangeText(kMarginOption) +
    "\n"
    "  --dpi N          resolution recorded in the file, " +
    RangeText(kDpiOption) +
    "\n"
    "  --cert FILE      device certificate, DER or PEM\n"
    "  --caption TEXT   one line of UTF-8 under the code, in the Inconsolata font\n"
    "                   (" +
    OutputDefaults::kCaptionFont +
    ".otf beside quorell-cli; left out, with a\n"
    "                   warning, when that file is missing or no font)\n"
    "  -o FILE          output file, or - for standard output\n";

const char* const kSealHelp =
    "Usage: quorell-cli seal --cert FILE -o FILE\n"
    "\n"
    "Reads the password from the first line of standard input and writes it sealed\n"
    "for the certificate's holder as DER CMS EnvelopedData (AES-128).\n"
    "\n"
    "  --cert FILE  device certificate, DER or PEM\n"
    "  -o FILE      output file, or - for standard output\n";

const char* const kThumbprintHelp =
    "Usage: quorell-cli thumbprint FILE\n"
    "\n"
    "Prints the SHA-1 thumbprint of the certificate in FILE (DER or PEM) as two\n"
    "lines of 20 hexadecimal digits.\n";

const std::string kGenerateHelp =
    "Usage: quorell-cli generate [--length N] [--count N] [--no-lowercase]\n"
    "                            [--no-uppercase] [--no-digits] [--no-punctuation]\n"
    "                            [--exclude CHARS]\n"
    "\n"
    "Prints random passwords, one per line.\n"
    "\n"
    "  --length N        characters per password, " +
    RangeText(kLengthOption) +
    "\n"
    "  --count N         how many passwords, " +
    RangeText(kCountOption) +
    "\n"
    "  --no-lowercase    leave out a-z\n"
    "  --no-uppercase    leave out A-Z\n"
    "  --no-digits       leave out 0-9\n"
    "  --no-punctuation  leave out punctuation\n"
    "  --exclude CHARS   characters never to use\n";

const std::string kSheetHelp =
    std::string(
        "Usage: quorell-cli sheet [--size LENGTH] [--paper a4|letter] [--min-module MM]\n"
        "                         [--record FILE] [--jobs N] [--check-pdf]\n"
        "                         [--allow-unreadable-captions]\n"
        "                         [generate's options] MANIFEST -o FILE\n"
        "\n"
        "Writes a PDF of labels, one for each device of MANIFEST: its password sealed\n"
        "for its certificate as a QR code, its name under it and, small, the\n"
        "certificate's thumbprint. Every label is checked before the file is written:\n"
        "its modules must be large enough to print, its name must be drawable and at\n"
        "least 6 pt, and its code is read back. The PDF and the record are replaced\n"
        "together, or neither is.\n"
        "\n"
        "MANIFEST is CSV with the header name,certificate and an optional password\n"
        "column; certificates are DER or PEM, relative to the manifest's folder (links\n"
        "resolved). Spaces and tabs around an unquoted field are dropped; a quoted\n"
        "field keeps what its quotes hold. A device whose password is empty or blank\n"
        "gets a generated one. A manifest holding passwords must be readable and\n"
        "writable by its owner alone (chmod go-rwx).\n"
        "\n"
        "  --size LENGTH     the label's barcode side, in mm or in (default ") +
    kDefaultLabelSize +
    ")\n"
    "  --paper NAME      a4 or letter (default: the locale's paper size)\n"
    "  --min-module MM   smallest printed module, mm (default " +
    kDefaultMinModule +
    ")\n"
    "  --record FILE     write name, thumbprint and each generated password as CSV,\n"
    "                    readable by its owner alone; without it generated\n"
    "                    passwords exist only inside their envelopes\n"
    "  --jobs N          labels made by N threads, at most one a processor\n"
    "                    (default: one a processor)\n"
    "  --check-pdf       read every label back from the finished PDF as a viewer\n"
    "                    renders it, not only from its own drawing (slower)\n"
    "  --allow-unreadable-captions\n"
    "                    print names the caption font cannot draw, or only\n"
    "                    smaller than 6 pt, instead of refusing them\n"
    "  --length N, --no-lowercase, --no-uppercase, --no-digits, --no-punctuation,\n"
    "  --exclude CHARS   as for generate, for the generated passwords\n"
    "  -o FILE           output PDF, or - for standard output\n";

// Far more than any password or QR code: a stream without a line break (a
// device, a binary file) is never read to its end.
constexpr std::size_t kMaxPasswordBytes = 1 << 20;

/// The first line of standard input, without its line end.
std::string ReadPassword() {
    std::string line;
    for (int c; (c = std::cin.get()) != std::char_traits<char>::eof() && c != '\n';) {
        if (line.size() == kMaxPasswordBytes) {
            throw CliFailure("the first line of standard input is longer than 1 MiB");
        }
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty()) {
        throw CliFailure("no password on standard input");
    }
    // As a manifest's blank password field is: no password anyone typed.
    if (line.find_first_not_of(" \t") == std::string::npos) {
        throw CliFailure("the password on standard input is blank: only spaces or tabs");
    }
    // Sealed it would keep every byte, as a barcode's text it would end
    // there: either way not the password the user sees in a terminal.
    if (line.find('\0') != std::string::npos) {
        throw CliFailure("the password contains a NUL byte");
    }
    return line;
}

void WriteStandardOutput(const void* data, std::size_t length) {
    const Status written = AtomicFile::WriteAll(STDOUT_FILENO, data, length);
    if (!written) {
        throw CliFailure("cannot write to standard output: " + written.Reason());
    }
}

void WriteStandardOutput(const std::string& text) {
    WriteStandardOutput(text.data(), text.size());
}

/// Writes to standard output for "-", otherwise whole or not at all.
void WriteOutput(const std::string& path, const unsigned char* data, std::size_t length) {
    if (path == "-") {
        WriteStandardOutput(data, length);
        return;
    }
    // Like other command-line tools, no wait for the disk: a script writing
    // many files would pay for it on every one.
    const Status written = AtomicFile::Write(path, data, length, AtomicFile::Sync::kFast);
    if (!written) {
        throw CliFailure("cannot write '" + Printable(path) + "': " + written.Reason());
    }
}

/// What a command's run is given. `extras` is there whenever the plan said
/// the run needs them.
struct Job {
    const CommandLine& cl;
    CliExtras* extras;
};

std::string RequireOutput(const CommandLine& cl) {
    if (!cl.Has("-o")) {
        throw UsageError("an output file is required (-o FILE, or -o - for standard output)");
    }
    return cl.Value("-o");
}

void NoOperands(const CommandLine& cl) {
    if (!cl.Operands().empty()) {
        throw UsageError("unexpected argument '" + Printable(cl.Operands().front()) + "'");
    }
}

void RunPng(const Job& job) {
    const CommandLine& cl = job.cl;
    NoOperands(cl);
    const int moduleSize = Read(cl, kModuleSizeOption);
    const int margin = Read(cl, kMarginOption);
    const int dpi = Read(cl, kDpiOption);
    const std::string caption = cl.Value("--caption");
    if (caption.find_first_of("\r\n") != std::string::npos) {
        throw UsageError("the caption must be one line");
    }
    const std::string output = RequireOutput(cl);
    const std::string password = ReadPassword();

    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = moduleSize;
    rendering.margin = margin;
    rendering.dpi = dpi;
    // The file is kept: worth the small extra time of real compression.
    rendering.compression = PngCompression::Size;
    const BarcodePayload payload = cl.Has("--cert") ? job.extras->Seal(password, cl.Value("--cert"))
                                                    : BarcodePayload::Plain(password);
    QRCodeEncoder encoder;
    if (!payload.EncodeInto(encoder, rendering)) {
        throw CliFailure(payload.TooLarge());
    }
    if (!caption.empty()) {
        const Result<std::vector<unsigned char>> png = job.extras->Caption(
            encoder.GetPngData(), encoder.GetPngLength(), encoder.GetDpi(), caption);
        if (png) {
            WriteOutput(output, png.Value().data(), png.Value().size());
            return;
        }
        PrintError("quorell-cli: " + png.Reason() + "\n");
    }
    WriteOutput(output, encoder.GetPngData(), encoder.GetPngLength());
}

void RunSeal(const Job& job) {
    const CommandLine& cl = job.cl;
    NoOperands(cl);
    if (!cl.Has("--cert")) {
        throw UsageError("a certificate is required (--cert FILE)");
    }
    const std::string output = RequireOutput(cl);
    const std::string password = ReadPassword();
    const BarcodePayload sealed = job.extras->Seal(password, cl.Value("--cert"));
    WriteOutput(output, sealed.Envelope().data(), sealed.Envelope().size());
}

void RunThumbprint(const Job& job) {
    if (job.cl.Operands().size() != 1) {
        throw UsageError("thumbprint takes exactly one certificate file");
    }
    WriteStandardOutput(job.extras->Thumbprint(job.cl.Operands().front()) + "\n");
}

int PasswordLength(const CommandLine& cl) {
    return Read(cl, kLengthOption);
}

/// The generator's settings read as the window reads them, from the options.
PasswordCharacters CharactersOf(const CommandLine& cl) {
    const CommandLineSettingsSource source(cl);
    return Settings(&source).GeneratorCharacters();
}

void RunGenerate(const Job& job) {
    const CommandLine& cl = job.cl;
    NoOperands(cl);
    const int length = PasswordLength(cl);
    const int count = Read(cl, kCountOption);
    const PasswordCharacters characters = CharactersOf(cl);
    std::string out;
    for (const std::string& password : job.extras->Generate(characters, length, count)) {
        out += password;
        out += '\n';
    }
    WriteStandardOutput(out);
}

void RunSheet(const Job& job) {
    const CommandLine& cl = job.cl;
    if (cl.Operands().size() != 1) {
        throw UsageError("sheet takes exactly one manifest file");
    }
    SheetRequest request;
    request.manifest = cl.Operands().front();
    request.output = RequireOutput(cl);
    if (request.output.empty()) {
        throw UsageError("-o needs a file name");
    }
    request.record = cl.Value("--record");
    if (cl.Has("--record") && request.record.empty()) {
        throw UsageError("--record needs a file name");
    }
    request.size = cl.Value("--size", kDefaultLabelSize);
    request.paper = cl.Value("--paper");
    if (cl.Has("--paper") && request.paper.empty()) {
        throw UsageError("--paper needs a name: a4 or letter");
    }
    request.allowUnreadableCaptions = cl.Has("--allow-unreadable-captions");
    request.minModule = cl.Value("--min-module", kDefaultMinModule);
    request.characters = CharactersOf(cl);
    request.length = PasswordLength(cl);
    request.jobs = Read(cl, kJobsOption);
    request.checkPdf = cl.Has("--check-pdf");
    job.extras->Sheet(request);
}

struct Option {
    const char* name;
    bool valued;
    /// Given at all, the option needs the extras module.
    bool needsExtras;
};

/// The character classes and length of generated passwords.
const std::vector<Option> kGeneratorOptions = {
    {kLengthOption.name, true, false}, {"--exclude", true, false},
    {"--no-lowercase", false, false},  {"--no-uppercase", false, false},
    {"--no-digits", false, false},     {"--no-punctuation", false, false},
};

std::vector<Option> Plus(std::vector<Option> options, const std::vector<Option>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

/// Every command, its options, and which of them need the extras module:
/// the one place that decides what runs where.
struct Command {
    const char* name;
    const char* help;
    bool needsExtras;
    std::vector<Option> options;
    void (*run)(const Job&);
};

const Command kCommands[] = {
    {"png",
     kPngHelp.c_str(),
     false,
     {{kModuleSizeOption.name, true, false},
      {kMarginOption.name, true, false},
      {kDpiOption.name, true, false},
      {"--cert", true, true},
      {"--caption", true, true},
      {"-o", true, false}},
     RunPng},
    {"seal", kSealHelp, true, {{"--cert", true, false}, {"-o", true, false}}, RunSeal},
    {"thumbprint", kThumbprintHelp, true, {}, RunThumbprint},
    {"generate", kGenerateHelp.c_str(), true,
     Plus({{kCountOption.name, true, false}}, kGeneratorOptions), RunGenerate},
    {"sheet", kSheetHelp.c_str(), true,
     Plus({{"--size", true, false},
           {"--paper", true, false},
           {"--min-module", true, false},
           {"--record", true, false},
           {kJobsOption.name, true, false},
           {"--check-pdf", false, false},
           {"--allow-unreadable-captions", false, false},
           {"-o", true, false}},
          kGeneratorOptions),
     RunSheet},
};

bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

const Command* FindCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

std::string UsageErrorText(const std::string& command, const std::string& message) {
    return "quorell-cli " + command + ": " + message + "\nTry 'quorell-cli " + command +
           " --help'.\n";
}

/// Standard output is closed at the end so that a failure the system
/// reports only then (a full disk over NFS) is not lost.
int CloseStandardOutput(int status) {
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF) {
        PrintError(std::string("quorell-cli: cannot write to standard output: ") +
                   std::strerror(errno) + "\n");
        return 1;
    }
    return status;
}

}  // namespace

void PrintError(const std::string& message) {
    std::cerr << PrintableMessage(message);
}

std::vector<CliCommandInfo> CliCommands() {
    std::vector<CliCommandInfo> commands;
    for (const Command& command : kCommands) {
        CliCommandInfo info;
        info.name = command.name;
        info.needsExtras = command.needsExtras;
        for (const Option& option : command.options) {
            info.options.push_back({option.name, option.valued, option.needsExtras});
        }
        commands.push_back(std::move(info));
    }
    return commands;
}

CliPlan PlanCli(const std::vector<std::string>& all) {
    CliPlan plan;
    if (all.empty()) {
        plan.text = kUsage;
        return plan;
    }
    if (all.front() == "--help" || all.front() == "-h" || all.front() == "help") {
        plan.action = CliPlan::Action::kHelp;
        plan.text = kUsage;
        return plan;
    }
    const Command* command = FindCommand(all.front());
    if (command == nullptr) {
        plan.action = CliPlan::Action::kUsageError;
        plan.text = "quorell-cli: unknown command '" + Printable(all.front()) + "'\n" + kUsage;
        return plan;
    }
    plan.command = command->name;
    const std::vector<std::string> args(all.begin() + 1, all.end());
    if (WantsHelp(args)) {
        plan.action = CliPlan::Action::kHelp;
        plan.text = command->help;
        return plan;
    }
    std::vector<std::string> valued;
    std::vector<std::string> switches;
    for (const Option& option : command->options) {
        (option.valued ? valued : switches).push_back(option.name);
    }
    try {
        plan.options.emplace(args, valued, switches);
    } catch (const UsageError& e) {
        plan.action = CliPlan::Action::kUsageError;
        plan.text = UsageErrorText(command->name, e.what());
        return plan;
    }
    plan.action = CliPlan::Action::kRun;
    plan.needsExtras = command->needsExtras;
    for (const Option& option : command->options) {
        plan.needsExtras =
            plan.needsExtras || (option.needsExtras && plan.options->Has(option.name));
    }
    return plan;
}

int RunCli(int argc, char** argv, CliExtras* extras, CliHandOver handOver) {
    const CliPlan plan = PlanCli(std::vector<std::string>(argv + 1, argv + argc));
    switch (plan.action) {
        case CliPlan::Action::kUsage:
        case CliPlan::Action::kUsageError:
            PrintError(plan.text);
            return 2;
        case CliPlan::Action::kHelp:
            try {
                WriteStandardOutput(plan.text);
            } catch (const CliFailure& e) {
                PrintError(std::string("quorell-cli: ") + e.what() + "\n");
                return 1;
            }
            return CloseStandardOutput(0);
        case CliPlan::Action::kRun:
            break;
    }
    if (plan.needsExtras && extras == nullptr) {
        return handOver(argc, argv);
    }
    try {
        FindCommand(plan.command)->run(Job{*plan.options, extras});
    } catch (const UsageError& e) {
        PrintError(UsageErrorText(plan.command, e.what()));
        return 2;
    } catch (const std::exception& e) {
        PrintError(std::string("quorell-cli: ") + e.what() + "\n");
        return 1;
    }
    return CloseStandardOutput(0);
}
