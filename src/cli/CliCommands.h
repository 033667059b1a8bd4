#pragma once

#include <string>
#include <vector>

#include "core/output/OutputDefaults.h"
#include "core/settings/Setting.h"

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
constexpr IntOption kLengthOption{"--length", Setting::kPasswordLength.fallback,
                                  Setting::kPasswordLength.min, Setting::kPasswordLength.max};
constexpr IntOption kCountOption{"--count", 1, 1, 100000};
// 0 is no count a user may give: it stands for one thread a processor.
constexpr IntOption kJobsOption{"--jobs", 0, 1, 1024};
constexpr IntOption kStartOption{"--start", 1, 1, 1000};
constexpr const char* kDefaultLabelSize = "1.5in";
constexpr const char* kDefaultMinModule = "0.3";

/// One option of a command, as the parser takes it and the help shows it.
struct CliOption {
    std::string name;  // "--margin", "-o"
    /// A second spelling the parser takes for `name` ("--output"); empty: none.
    std::string alias;
    /// What the help calls its value ("N", "FILE"); empty for a switch.
    std::string value;
    /// The command refuses to run without it.
    bool required = false;
    /// Given at all, the option needs the extras module.
    bool needsExtras = false;
    /// Its help; a line break continues it under itself. Empty: the option
    /// is named beside the next one and shares that one's help.
    std::string help;

    bool Valued() const { return !value.empty(); }
};

/// Which of quorell-cli's runs a command is.
enum class CliCommandId { kPng, kSeal, kThumbprint, kGenerate, kSheet, kVerify };

/// One command: what the parser takes, what the help says, what it runs.
struct CliCommand {
    std::string name;
    std::string summary;  // its line in the tool's usage
    /// The synopsis after "Usage: quorell-cli NAME ", one entry a line.
    std::vector<std::string> usage;
    std::string description;  // what the help says between synopsis and options
    /// The command always needs the extras module.
    bool needsExtras = false;
    std::vector<CliOption> options;  // in the order of the help
    CliCommandId id;
};

/// Every command quorell-cli knows, in the order of its usage text: the one
/// table the parser, the help and the planning read.
const std::vector<CliCommand>& CliCommands();

/// The command called `name`, or nullptr.
const CliCommand* FindCliCommand(const std::string& name);

/// What `quorell-cli --help` prints.
std::string CliUsageText();

/// What `quorell-cli NAME --help` prints.
std::string CliHelpText(const CliCommand& command);

/// What `quorell-cli --version` prints.
std::string CliVersionText();
