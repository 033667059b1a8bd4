#pragma once

#include <optional>
#include <string>

/// Where settings are read from, by key. A key that is absent, or whose
/// stored text does not read as the type asked for, has no value.
class SettingsSource {
public:
    virtual ~SettingsSource() = default;

    virtual std::optional<bool> ReadBool(const char* key) const = 0;
    virtual std::optional<long> ReadLong(const char* key) const = 0;
    /// The stored text as UTF-8.
    virtual std::optional<std::string> ReadString(const char* key) const = 0;
};
