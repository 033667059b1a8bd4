#pragma once

#include <optional>
#include <string>

#include "core/settings/SettingsSource.h"

class wxConfigBase;

/// The toolkit's configuration store as a settings source. A null store has
/// no values, so every setting reads as its default.
class ConfigSettingsSource : public SettingsSource {
public:
    /// `config` outlives this.
    explicit ConfigSettingsSource(const wxConfigBase* config);

    std::optional<bool> ReadBool(const char* key) const override;
    std::optional<long> ReadLong(const char* key) const override;
    /// Stored strings may be secret (the excluded characters): no copy of
    /// one is left behind.
    std::optional<std::string> ReadString(const char* key) const override;

private:
    const wxConfigBase* m_config;
};
