#pragma once

#include <optional>
#include <string>

#include "core/settings/SettingsSource.h"

class CommandLine;

/// The generator's settings as a command line gives them: the character
/// classes from the --no-... switches and the excluded characters from
/// --exclude. Every other key has no value, so it reads as its default.
class CommandLineSettingsSource : public SettingsSource {
public:
    /// `commandLine` outlives this.
    explicit CommandLineSettingsSource(const CommandLine& commandLine);

    std::optional<bool> ReadBool(const char* key) const override;
    std::optional<long> ReadLong(const char* key) const override;
    std::optional<std::string> ReadString(const char* key) const override;

private:
    const CommandLine& m_commandLine;
};
