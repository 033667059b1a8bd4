// quorell-cli's planning of a command line: any arguments, split at NUL
// bytes, against the command table. Nothing is read or written; the plan
// must hold together with the arguments it came from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "fuzz/FuzzCheck.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

/// True when an argument could be one of the options that need the extras
/// module, in either spelling.
bool MayNameAnExtrasOption(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (StartsWith(args[i], "--cert") || StartsWith(args[i], "--caption")) {
            return true;
        }
    }
    return false;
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
            FUZZ_CHECK(StartsWith(plan.text, ("Usage: quorell-cli " + plan.command).c_str()));
            break;
        case CliPlan::Action::kUsageError:
            FUZZ_CHECK(!plan.needsExtras);
            FUZZ_CHECK(StartsWith(plan.text, "quorell-cli"));
            FUZZ_CHECK(!plan.text.empty() && plan.text.back() == '\n');
            break;
        case CliPlan::Action::kRun: {
            FUZZ_CHECK(!args.empty() && plan.command == args.front());
            FUZZ_CHECK(plan.options.has_value());
            if (plan.command == "png") {
                // Only an option that needs them sends png to the module.
                FUZZ_CHECK(!plan.needsExtras || MayNameAnExtrasOption(args));
                FUZZ_CHECK(plan.needsExtras ==
                           (plan.options->Has("--cert") || plan.options->Has("--caption")));
            } else {
                FUZZ_CHECK(plan.command == "seal" || plan.command == "thumbprint" ||
                           plan.command == "generate");
                FUZZ_CHECK(plan.needsExtras);
            }
            // Every number an option may hold is read within its range or refused.
            for (const char* name : {"--module-size", "--margin", "--dpi", "--length", "--count"}) {
                try {
                    const int value = plan.options->Int(name, 7, -5, 300);
                    FUZZ_CHECK(value >= -5 && value <= 300);
                    FUZZ_CHECK(plan.options->Has(name) || value == 7);
                } catch (const UsageError&) {
                    FUZZ_CHECK(plan.options->Has(name));
                }
            }
            break;
        }
    }
    return 0;
}
