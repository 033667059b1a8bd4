// quorell-cli's commands: the barcode, the sealed envelope, the thumbprint
// and generated passwords from a script, over the same core as the window.

#include "cli/Cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliExtras.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineSettingsSource.h"
#include "cli/TerminalPassword.h"
#include "core/barcode/BarcodePayload.h"
#include "core/barcode/QRCodeEncoder.h"
#include "core/settings/Settings.h"
#include "core/util/AtomicFile.h"
#include "core/util/Printable.h"
#include "core/util/Result.h"

namespace {

// Name, fallback and bounds come from one IntOption, so a command cannot pair an option with
// another one's range.
int Read(const CommandLine& cl, const IntOption& option) {
    return cl.Int(option.name, option.fallback, option.min, option.max);
}

// Far more than any password or QR code: a stream without a line break (a
// device, a binary file) is never read to its end.
constexpr std::size_t kMaxPasswordBytes = 1 << 20;

/// The first line of standard input, without its line end.
std::string ReadStandardInputLine() {
    std::string line;
    // The character is held as an int so that a 0xFF byte, read as 255, is not taken for the end
    // of input. A last line without a line break counts as a line, and empty input gives an empty
    // string, which ReadPassword refuses.
    for (int c; (c = std::cin.get()) != std::char_traits<char>::eof() && c != '\n';) {
        // Tested before the byte is added: a line of exactly 1,048,576 bytes passes if a line
        // break or the end of input follows, and one more byte throws.
        if (line.size() == kMaxPasswordBytes) {
            throw CliFailure("the first line of standard input is longer than 1 MiB");
        }
        line += static_cast<char>(c);
    }
    return line;
}

/// The password typed on the terminal, or the first line of standard input.
std::string ReadPassword() {
    // The terminal is tried first. Only a typed line or the lack of a terminal gets past the
    // switch, since the other two outcomes throw, so below anything but kRead means standard
    // input.
    TerminalPassword typed = ReadPasswordFromTerminal("Password: ", kMaxPasswordBytes);
    switch (typed.outcome) {
        case TerminalPassword::Outcome::kNotATerminal:
            break;
        case TerminalPassword::Outcome::kTooLong:
            throw CliFailure("the password typed is longer than 1 MiB");
        case TerminalPassword::Outcome::kFailed:
            throw CliFailure(typed.error);
        case TerminalPassword::Outcome::kRead:
            break;
    }
    std::string line = typed.outcome == TerminalPassword::Outcome::kRead ? std::move(typed.line)
                                                                         : ReadStandardInputLine();
    // A line from a file with CRLF ends arrives as "abc\r" and becomes "abc". Only one '\r' goes,
    // and this comes before the tests below so that a lone "\r" counts as empty.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // An empty line would pass for a blank one in the next test too, as nothing is found in it;
    // testing it first gives it its own message.
    if (line.empty()) {
        throw CliFailure("no password on standard input");
    }
    // As a manifest's blank password field is: no password anyone typed.
    if (line.find_first_not_of(" \t") == std::string::npos) {
        // Only a wholly blank line is refused. Spaces around other text belong to the password and
        // are kept.
        throw CliFailure("the password on standard input is blank: only spaces or tabs");
    }
    // Sealed it would keep every byte, as a barcode's text it would end
    // there: either way not the password the user sees in a terminal.
    if (line.find('\0') != std::string::npos) {
        throw CliFailure("the password contains a NUL byte");
    }
    return line;
}

// Writes to the descriptor itself, not through std::cout, so no text waits in a stream buffer when
// CloseStandardOutput closes that descriptor. A failed write becomes a CliFailure, which RunCli
// turns into status 1.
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
        throw CliFailure("cannot write " + Quoted(path) + ": " + written.Reason());
    }
}

/// What a command's run is given. `extras` is there whenever the plan said
/// the run needs them.
struct Job {
    // Refers to the options inside RunCli's plan, so a Job must not outlive that plan.
    const CommandLine& cl;
    // Null when the plan needs no extras and the caller gave none. The commands use it without a
    // test, so each path that reaches it must be covered by a needsExtras flag on its command or
    // option.
    CliExtras* extras;
};

// The commands that read a password call this first, so that a missing -o is reported before
// anyone has to type.
std::string RequireOutput(const CommandLine& cl) {
    if (!cl.Has("-o")) {
        throw UsageError("an output file is required (-o FILE, or -o - for standard output)");
    }
    return cl.Value("-o");
}

/// Binary output is not for the screen: standard output must be redirected.
void RefuseBinaryOnTerminal(const std::string& output, const std::string& what) {
    // Only "-" can reach the screen this way; with standard output redirected to a file or a pipe
    // it passes.
    if (output == "-" && ::isatty(STDOUT_FILENO) == 1) {
        throw CliFailure("refusing to write " + what +
                         " to the terminal; give -o FILE or redirect standard output");
    }
}

/// The password comes from standard input unless a terminal is asked.
void OneUseOfStandardInput(const CommandLine& cl, const std::string& option) {
    // With a piped password, "--cert -" would have two readers take their data from one stream,
    // and neither could tell where its part begins.
    if (cl.Value(option) == "-" && ::isatty(STDIN_FILENO) == 0) {
        throw UsageError(option +
                         " - and the password cannot both come from standard input; give the "
                         "file by its name");
    }
}

void NoOperands(const CommandLine& cl) {
    if (!cl.Operands().empty()) {
        throw UsageError("unexpected argument " + Quoted(cl.Operands().front()));
    }
}

// Every option is checked before the password is read, so a mistake on the command line never
// costs the user a typed password. Extras are used only for --cert and for a caption that is not
// empty; a plain barcode does without them.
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
    RefuseBinaryOnTerminal(output, "a PNG image");
    OneUseOfStandardInput(cl, "--cert");
    const std::string password = ReadPassword();

    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = moduleSize;
    rendering.margin = margin;
    rendering.dpi = dpi;
    // The file is kept: worth the small extra time of real compression.
    rendering.compression = PngCompression::Size;
    // With --cert the barcode carries what Seal makes of the password, without it the password
    // itself. Both are a BarcodePayload, so the encoding below is the same for either.
    const BarcodePayload payload = cl.Has("--cert") ? job.extras->Seal(password, cl.Value("--cert"))
                                                    : BarcodePayload::Plain(password);
    QRCodeEncoder encoder;
    // Fills the encoder, whose PNG data, length and resolution are read below, so this has to
    // succeed first. A false result is reported in the payload's own words for being too large.
    if (!payload.EncodeInto(encoder, rendering)) {
        throw CliFailure(payload.TooLarge());
    }
    if (!caption.empty()) {
        // Works on the finished PNG and returns a new image, with the encoder's resolution passed
        // along. If none comes back, control falls through to the last line, which writes the
        // encoder's own image.
        const std::optional<std::vector<unsigned char>> png = job.extras->Caption(
            encoder.GetPngData(), encoder.GetPngLength(), encoder.GetDpi(), caption);
        if (png) {
            WriteOutput(output, png->data(), png->size());
            return;
        }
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
    RefuseBinaryOnTerminal(output, "a DER envelope");
    OneUseOfStandardInput(cl, "--cert");
    const std::string password = ReadPassword();
    const BarcodePayload sealed = job.extras->Seal(password, cl.Value("--cert"));
    // The envelope goes out as raw bytes with no line end added, as a DER file must have nothing
    // after it.
    WriteOutput(output, sealed.Envelope().data(), sealed.Envelope().size());
}

void RunThumbprint(const Job& job) {
    if (job.cl.Operands().size() != 1) {
        throw UsageError("thumbprint takes exactly one certificate file");
    }
    WriteStandardOutput(job.extras->Thumbprint(job.cl.Operands().front()) + "\n");
}

// Shared by generate and sheet, so both keep the same default and range for a password's length.
int PasswordLength(const CommandLine& cl) {
    return Read(cl, kLengthOption);
}

/// The generator's settings read as the window reads them, from the options.
PasswordCharacters CharactersOf(const CommandLine& cl) {
    // Settings is given a pointer to this source, so the source must live until the characters
    // have been read; they are returned by value and need neither afterwards.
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
    // All passwords are gathered before anything is written, so a failure while generating leaves
    // standard output empty. Three passwords of 20 characters make 63 bytes, each with its line
    // break.
    for (const std::string& password : job.extras->Generate(characters, length, count)) {
        out += password;
        out += '\n';
    }
    WriteStandardOutput(out);
}

void RunSheet(const Job& job) {
    const CommandLine& cl = job.cl;
    SheetRequest request;
    // Handled first because listing needs neither a manifest nor -o. Here the one operand is a
    // text to look for, while below it is the manifest's file name.
    if (cl.Has("--list-templates")) {
        if (cl.Operands().size() > 1) {
            throw UsageError("--list-templates looks for one text; quote one with spaces");
        }
        request.listTemplates = true;
        request.listText = cl.Operands().empty() ? std::string() : cl.Operands().front();
        job.extras->Sheet(request);
        return;
    }
    if (cl.Operands().size() != 1) {
        throw UsageError("sheet takes exactly one manifest file");
    }
    request.manifest = cl.Operands().front();
    request.output = RequireOutput(cl);
    if (request.output.empty()) {
        throw UsageError("-o needs a file name");
    }
    RefuseBinaryOnTerminal(request.output, "a PDF");
    request.record = cl.Value("--record");
    // A missing --record leaves the field empty. One given with an empty value, as from an unset
    // shell variable, is refused instead of passing for a missing one; --paper and --template
    // below follow the same rule.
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
    request.product = cl.Value("--template");
    if (cl.Has("--template") && request.product.empty()) {
        throw UsageError("--template needs a product, such as 'Avery L7160'");
    }
    // Asks whether the options were given, not what they hold: request.size already has its
    // default by now, so its value could not show whether the user chose it.
    if (cl.Has("--template") && (cl.Has("--size") || cl.Has("--paper"))) {
        throw UsageError(
            "--template gives the labels' size and page: leave out --size and --paper");
    }
    request.start = Read(cl, kStartOption);
    // Handed on as text; unlike the start position above, it is not turned into numbers here.
    request.offset = cl.Value("--offset");
    job.extras->Sheet(request);
}

void RunVerify(const Job& job) {
    const CommandLine& cl = job.cl;
    VerifyRequest request;
    // Both options may be left out, and their fields are then empty; only an option given without
    // a name is refused.
    for (const char* option : {"--manifest", "--record"}) {
        if (cl.Has(option) && cl.Value(option).empty()) {
            throw UsageError(std::string(option) + " needs a file name");
        }
    }
    request.manifest = cl.Value("--manifest");
    request.record = cl.Value("--record");
    // --key may be given more than once, so all its values are taken, not one.
    request.keys = cl.Values("--key");
    request.files = cl.Operands();
    if (request.files.empty()) {
        throw UsageError("verify takes one or more image or PDF files");
    }
    job.extras->Verify(request);
}

// The switch has no default, so a compiler that checks enum switches can point out a new command
// without a case. At run time such a command would do nothing and still count as a success.
void Run(CliCommandId command, const Job& job) {
    switch (command) {
        case CliCommandId::kPng:
            RunPng(job);
            return;
        case CliCommandId::kSeal:
            RunSeal(job);
            return;
        case CliCommandId::kThumbprint:
            RunThumbprint(job);
            return;
        case CliCommandId::kGenerate:
            RunGenerate(job);
            return;
        case CliCommandId::kSheet:
            RunSheet(job);
            return;
        case CliCommandId::kVerify:
            RunVerify(job);
            return;
    }
}

// Looks at the raw words before they are parsed, so a request for help is answered even when the
// other options are wrong.
bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

std::string UsageErrorText(const std::string& command, const std::string& message) {
    return "quorell-cli " + command + ": " + message + "\nTry 'quorell-cli " + command +
           " --help'.\n";
}

/// Standard output is closed at the end so that a failure the system
/// reports only then (a full disk over NFS) is not lost.
int CloseStandardOutput(int status) {
    // EBADF means that standard output was closed before the program started, which is no lost
    // output. Any other failure gives 1, whatever status was passed in. Nothing can be written to
    // standard output after this call.
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF) {
        PrintError(std::string("quorell-cli: cannot write to standard output: ") +
                   std::strerror(errno) + "\n");
        return 1;
    }
    return status;
}

}  // namespace

// Messages quote arguments and file names, which may hold control characters; passing them all
// through here makes them printable in one place.
void PrintError(const std::string& message) {
    std::cerr << PrintableMessage(message);
}

// Decides what to do without reading input or writing output. Each early return sets what is to be
// printed, and only a command line that parsed reaches kRun, so options is set whenever the action
// is kRun.
CliPlan PlanCli(const std::vector<std::string>& all) {
    CliPlan plan;
    // The action keeps the value a new CliPlan starts with.
    if (all.empty()) {
        plan.text = CliUsageText();
        return plan;
    }
    if (all.front() == "--version" || all.front() == "-V") {
        plan.action = CliPlan::Action::kHelp;
        plan.text = CliVersionText();
        return plan;
    }
    const bool helpCommand = all.front() == "help";
    if (all.front() == "--help" || all.front() == "-h" || (helpCommand && all.size() == 1)) {
        plan.action = CliPlan::Action::kHelp;
        plan.text = CliUsageText();
        return plan;
    }
    // "help" alone has returned above, so a second word exists here. "help png" and "png --help"
    // both look up png.
    const std::string& name = helpCommand ? all[1] : all.front();
    const CliCommand* command = FindCliCommand(name);
    if (command == nullptr) {
        plan.action = CliPlan::Action::kUsageError;
        plan.text = "quorell-cli: unknown command " + Quoted(name) + "\n" + CliUsageText();
        return plan;
    }
    plan.command = command->name;
    // Tested after the lookup, so an unknown command is reported before a surplus word.
    if (helpCommand && all.size() > 2) {
        plan.action = CliPlan::Action::kUsageError;
        plan.text = "quorell-cli: help takes one command, not " + Quoted(all[2]) + "\n";
        return plan;
    }
    const std::vector<std::string> args(all.begin() + 1, all.end());
    if (helpCommand || WantsHelp(args)) {
        plan.action = CliPlan::Action::kHelp;
        plan.text = CliHelpText(*command);
        return plan;
    }
    // The parser has to know which options take a value: in "-o a.png" the second word is a value,
    // but after a switch it would be an operand.
    std::vector<std::string> valued;
    std::vector<std::string> switches;
    std::map<std::string, std::string> aliases;
    for (const CliOption& option : command->options) {
        (option.Valued() ? valued : switches).push_back(option.name);
        if (!option.alias.empty()) {
            // An alias leads to the option's main name, the one that the commands ask for.
            aliases[option.alias] = option.name;
        }
    }
    try {
        plan.options.emplace(args, valued, switches, aliases);
    } catch (const UsageError& e) {
        plan.action = CliPlan::Action::kUsageError;
        plan.text = UsageErrorText(command->name, e.what());
        return plan;
    }
    plan.action = CliPlan::Action::kRun;
    plan.needsExtras = command->needsExtras;
    for (const CliOption& option : command->options) {
        // A command may need the extras always, or only because of an option that was given; an
        // option that is merely available does not count.
        plan.needsExtras =
            plan.needsExtras || (option.needsExtras && plan.options->Has(option.name));
    }
    return plan;
}

// The exit status is 0 for success, 1 for a run that failed and 2 for a wrong command line. Usage
// shown for a mistake goes to standard error, while help that was asked for goes to standard
// output and can be piped.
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
        // Nothing has been read or written yet, so whoever takes over can start again from the
        // same arguments with standard input untouched. Its result becomes the exit status.
        return handOver(argc, argv);
    }
    try {
        // The lookup cannot fail here, as the plan's command name was taken from a command that
        // was found.
        Run(FindCliCommand(plan.command)->id, Job{*plan.options, extras});
    } catch (const UsageError& e) {
        PrintError(UsageErrorText(plan.command, e.what()));
        return 2;
    } catch (const std::exception& e) {
        PrintError(std::string("quorell-cli: ") + e.what() + "\n");
        return 1;
    }
    // Reached only when the command succeeded; a failed one has already returned its own status.
    return CloseStandardOutput(0);
}
