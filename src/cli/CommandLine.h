#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

/// A usage error: the tool prints it and exits with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The options and operands of one sub-command, parsed against the options
/// that sub-command accepts. Options take the forms `--name VALUE`,
/// `--name=VALUE`, `-o VALUE` and bare switches.
class CommandLine {
public:
    /// `valued` lists options that take a value, `switches` those that don't;
    /// `aliases` maps another spelling to the name it stands for.
    CommandLine(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                const std::vector<std::string>& switches,
                const std::map<std::string, std::string>& aliases = {});

    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    std::string Value(const std::string& name, const std::string& fallback = std::string()) const;
    /// Every value given for the option, in order (Value has the last).
    std::vector<std::string> Values(const std::string& name) const;
    /// The option's value as an integer within [min, max]; `fallback` when absent.
    int Int(const std::string& name, int fallback, int min, int max) const;
    const std::vector<std::string>& Operands() const { return m_operands; }

private:
    std::map<std::string, std::string> m_values;
    std::map<std::string, std::vector<std::string>> m_all;
    std::vector<std::string> m_operands;
};
