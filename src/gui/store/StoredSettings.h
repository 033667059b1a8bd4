#pragma once

#include "core/settings/Settings.h"
#include "gui/store/ConfigSettingsSource.h"

/// The settings as the toolkit's store `config` holds them (null: every
/// default), in one object for the reader that has only the store at hand.
class StoredSettings : private ConfigSettingsSource, public Settings {
public:
    /// `config` outlives this.
    explicit StoredSettings(const wxConfigBase* config)
        : ConfigSettingsSource(config), Settings(this) {}

    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;
};
