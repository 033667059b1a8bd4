/*
 * Answers settings lookups by comparing the key's text with the few it knows and asking the parsed
 * command line. It keeps no values of its own.
 */
#include "cli/CommandLineSettingsSource.h"

#include <cstring>

#include "cli/CommandLine.h"
#include "core/settings/Setting.h"

namespace {

/// Each character class and the switch that leaves it out.
struct ClassSwitch {
    const char* key;
    const char* name;
};

const ClassSwitch kClassSwitches[] = {
    {Setting::kUseLowercase.key, "--no-lowercase"},
    {Setting::kUseUppercase.key, "--no-uppercase"},
    {Setting::kUseNumbers.key, "--no-digits"},
    {Setting::kUsePunctuation.key, "--no-punctuation"},
};

}  // namespace

CommandLineSettingsSource::CommandLineSettingsSource(const CommandLine& commandLine)
    : m_commandLine(commandLine) {}

std::optional<bool> CommandLineSettingsSource::ReadBool(const char* key) const {
    for (const ClassSwitch& s : kClassSwitches) {
        if (std::strcmp(key, s.key) == 0) {
            // The switches are negative, so the answer is turned round: with --no-digits given,
            // the key of kUseNumbers reads false, without it true.
            return !m_commandLine.Has(s.name);
        }
    }
    return std::nullopt;
}

std::optional<long> CommandLineSettingsSource::ReadLong(const char*) const {
    return std::nullopt;
}

std::optional<std::string> CommandLineSettingsSource::ReadString(const char* key) const {
    if (std::strcmp(key, Setting::kCharactersExcludedFromPasswordGeneration.key) == 0) {
        // Without --exclude this is an empty string, not nullopt.
        return m_commandLine.Value("--exclude");
    }
    return std::nullopt;
}
