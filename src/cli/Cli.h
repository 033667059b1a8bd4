#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

class CliExtras;

/// What a command line asks for, decided from the command table alone,
/// before anything is read or written.
struct CliPlan {
    enum class Action {
        kUsage,       // no command: the usage on standard error, status 2
        kHelp,        // `text` on standard output, status 0
        kUsageError,  // `text` on standard error, status 2
        kRun,         // run `command` with `options`
    };
    Action action = Action::kUsage;
    std::string command;
    std::string text;
    std::optional<CommandLine> options;
    /// The run needs the extras module: the command always does, or one of
    /// the options given does (`png --cert`, `png --caption`).
    bool needsExtras = false;
};

/// Plans `args`, the command line without the program's name.
CliPlan PlanCli(const std::vector<std::string>& args);

/// Writes `message`, whole lines, to standard error as PrintableMessage
/// shows it: whatever a part of it quotes, no terminal takes it for a code.
void PrintError(const std::string& message);

/// Runs a whole command line elsewhere and returns its exit status.
using CliHandOver = int (*)(int argc, char** argv);

/// Runs quorell-cli's command line and returns the exit status: 0 done,
/// 1 the job failed, 2 a usage error. Messages go to standard error. Without
/// `extras`, a command line whose plan needs them goes whole to `handOver`.
int RunCli(int argc, char** argv, CliExtras* extras, CliHandOver handOver);
