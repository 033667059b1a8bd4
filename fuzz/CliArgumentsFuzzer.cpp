// quorell-cli's planning of a command line: any arguments, split at NUL
// bytes, against the command table. Nothing is read or written; the plan
// must hold together with the arguments it came from, and a sheet's run
// must hand on exactly the options it was given.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliCommands.h"
#include "cli/CliExtras.h"
#include "core/settings/Setting.h"
#include "core/sheet/SheetLayout.h"
#include "core/util/Printable.h"
#include "fuzz/FuzzCheck.h"

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

/// Every option name of any command.
const std::set<std::string>& AllOptions() {
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        for (const CliCommand& command : CliCommands()) {
            for (const CliOption& option : command.options) {
                all.insert(option.name);
            }
        }
        return all;
    }();
    return names;
}

/// Whether the option could have come from the arguments after the command.
bool Given(const std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == name || (StartsWith(name, "--") && StartsWith(args[i], name + "="))) {
            return true;
        }
    }
    return false;
}

/// What the sheet command asks of the module; nothing is done.
class RecordingExtras : public CliExtras {
public:
    std::optional<SheetRequest> sheet;

    BarcodePayload Seal(const std::string&, const std::string&) override {
        FUZZ_CHECK(false);
        return BarcodePayload::Plain("");
    }
    std::string Thumbprint(const std::string&) override {
        FUZZ_CHECK(false);
        return {};
    }
    std::vector<std::string> Generate(const PasswordCharacters&, int, int) override {
        FUZZ_CHECK(false);
        return {};
    }
    std::optional<std::vector<unsigned char>> Caption(const unsigned char*, std::size_t, int,
                                                      const std::string&) override {
        FUZZ_CHECK(false);
        return std::nullopt;
    }
    void Sheet(const SheetRequest& request) override { sheet = request; }
    void Verify(const VerifyRequest&) override { FUZZ_CHECK(false); }
};

/// A reason as a message quotes it: not empty, one line, nothing to escape.
bool ShownWhole(const std::string& reason) {
    return !reason.empty() && reason.find('\n') == std::string::npos &&
           PrintableMessage(reason) == reason;
}

int NoHandOver(int, char**) {
    FUZZ_CHECK(false);
    return 1;
}

/// A length option as the sheet reads it: refused with a reason, or a
/// positive number of millimetres that does not depend on the bare unit
/// when the text names its own.
void CheckLength(const std::string& text) {
    const Result<double> named = SheetLayout::ParseLength(text, "");
    const Result<double> mm = SheetLayout::ParseLength(text, "mm");
    const Result<double> in = SheetLayout::ParseLength(text, "in");
    for (const Result<double>* length : {&named, &mm, &in}) {
        FUZZ_CHECK(*length ? length->Value() > 0 && !std::isnan(length->Value())
                           : ShownWhole(length->Reason()));
    }
    if (named) {
        FUZZ_CHECK(mm && in && mm.Value() == named.Value() && in.Value() == named.Value());
    } else if (mm) {
        // A bare number, taken in the unit the option gives it; as inches
        // it may be past the longest length the sheet takes.
        FUZZ_CHECK(in ? in.Value() == mm.Value() * 25.4
                      : mm.Value() > SheetLayout::kLongestLength / 25.4);
        const Result<double> spelled = SheetLayout::ParseLength(text + "mm", "");
        FUZZ_CHECK(spelled && spelled.Value() == mm.Value());
    } else {
        FUZZ_CHECK(!in);
    }
}

/// Runs a planned sheet command against recording extras and checks what
/// reached them against the options.
void CheckSheetRun(const std::vector<std::string>& args, const CommandLine& options) {
    std::vector<std::string> line = {"quorell-cli"};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : line) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    RecordingExtras extras;
    // The usage errors would flood the run; the status says enough.
    std::streambuf* const errors = std::cerr.rdbuf(nullptr);
    const int status = RunCli(static_cast<int>(line.size()), argv.data(), &extras, NoHandOver);
    std::cerr.clear();
    std::cerr.rdbuf(errors);

    if (!extras.sheet) {
        FUZZ_CHECK(status == 2);
        return;
    }
    // A successful run closes standard output; the next one needs it again.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    FUZZ_CHECK(status == 0);
    const SheetRequest& request = *extras.sheet;
    // Listing the label products takes at most the text to look for.
    FUZZ_CHECK(request.listTemplates == options.Has("--list-templates"));
    if (request.listTemplates) {
        FUZZ_CHECK(options.Operands().size() <= 1 && request.manifest.empty() &&
                   request.listText ==
                       (options.Operands().empty() ? std::string() : options.Operands().front()));
        return;
    }
    FUZZ_CHECK(options.Operands().size() == 1 && request.manifest == options.Operands().front());
    FUZZ_CHECK(options.Has("-o") && request.output == options.Value("-o"));
    // No run starts without an option its command requires.
    for (const CliOption& option : FindCliCommand("sheet")->options) {
        FUZZ_CHECK(!option.required || options.Has(option.name));
    }
    FUZZ_CHECK(request.record == options.Value("--record"));
    FUZZ_CHECK(options.Has("--record") != request.record.empty());
    FUZZ_CHECK(request.size == options.Value("--size", "1.5in"));
    FUZZ_CHECK(request.minModule == options.Value("--min-module", "0.3"));
    FUZZ_CHECK(request.paper == options.Value("--paper"));
    FUZZ_CHECK(request.product == options.Value("--template"));
    FUZZ_CHECK(!options.Has("--template") ||
               (!request.product.empty() && !options.Has("--size") && !options.Has("--paper")));
    FUZZ_CHECK(request.start >= 1 && request.start <= 1000);
    FUZZ_CHECK(request.offset == options.Value("--offset"));
    FUZZ_CHECK(request.length >= Setting::kPasswordLength.min &&
               request.length <= Setting::kPasswordLength.max);
    FUZZ_CHECK(request.characters.useLowercase == !options.Has("--no-lowercase"));
    FUZZ_CHECK(request.characters.useUppercase == !options.Has("--no-uppercase"));
    FUZZ_CHECK(request.characters.useNumbers == !options.Has("--no-digits"));
    FUZZ_CHECK(request.characters.usePunctuation == !options.Has("--no-punctuation"));
    FUZZ_CHECK(request.characters.excluded == options.Value("--exclude"));

    CheckLength(request.size);
    CheckLength(request.minModule);
    if (!request.paper.empty()) {
        const Result<SheetLayout::Paper> paper = SheetLayout::PaperNamed(request.paper);
        FUZZ_CHECK(!paper || (paper.Value().name == request.paper && paper.Value().width > 0 &&
                              paper.Value().height > paper.Value().width));
        FUZZ_CHECK(paper || ShownWhole(paper.Reason()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (size > 0 && args.size() < 64) {
        args.push_back(current);
    }

    const CliPlan plan = PlanCli(args);
    switch (plan.action) {
        case CliPlan::Action::kUsage:
            FUZZ_CHECK(args.empty());
            FUZZ_CHECK(!plan.needsExtras);
            break;
        case CliPlan::Action::kHelp:
            // Help is the tool's own, whatever else is on the line.
            FUZZ_CHECK(!plan.needsExtras);
            FUZZ_CHECK(StartsWith(plan.text, "Usage: quorell-cli " + plan.command));
            break;
        case CliPlan::Action::kUsageError:
            FUZZ_CHECK(!plan.needsExtras);
            FUZZ_CHECK(StartsWith(plan.text, "quorell-cli"));
            FUZZ_CHECK(!plan.text.empty() && plan.text.back() == '\n');
            // What the arguments held reaches the terminal escaped.
            FUZZ_CHECK(PrintableMessage(plan.text) == plan.text);
            break;
        case CliPlan::Action::kRun: {
            FUZZ_CHECK(!args.empty() && plan.command == args.front());
            FUZZ_CHECK(plan.options.has_value());
            const CliCommand* command = FindCliCommand(plan.command);
            FUZZ_CHECK(command != nullptr);
            // The module is loaded exactly when the command or an option given needs it.
            bool needsExtras = command->needsExtras;
            std::set<std::string> own;
            for (const CliOption& option : command->options) {
                own.insert(option.name);
                if (plan.options->Has(option.name)) {
                    FUZZ_CHECK(Given(args, option.name));
                    needsExtras = needsExtras || option.needsExtras;
                }
                // Every number an option may hold is read within its range or refused.
                if (option.Valued()) {
                    try {
                        const int value = plan.options->Int(option.name, 7, -5, 300);
                        FUZZ_CHECK(value >= -5 && value <= 300);
                        FUZZ_CHECK(plan.options->Has(option.name) || value == 7);
                    } catch (const UsageError&) {
                        FUZZ_CHECK(plan.options->Has(option.name));
                    }
                }
            }
            FUZZ_CHECK(plan.needsExtras == needsExtras);
            // No other command's option is taken for this one's.
            for (const std::string& name : AllOptions()) {
                FUZZ_CHECK(own.count(name) != 0 || !plan.options->Has(name));
            }
            if (plan.command == "sheet") {
                CheckSheetRun(args, *plan.options);
            }
            break;
        }
    }
    return 0;
}
