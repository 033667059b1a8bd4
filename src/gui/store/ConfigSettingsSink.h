#pragma once

#include <string>

#include "core/settings/SettingsSink.h"

class wxConfigBase;
class wxString;

/// Writes settings to the toolkit's configuration store, each in the form
/// the toolkit gives its type: flags as 0 or 1, numbers in decimal, texts as
/// the store writes text. A null store takes nothing.
class ConfigSettingsSink : public SettingsSink {
public:
    /// `config` outlives this.
    explicit ConfigSettingsSink(wxConfigBase* config);

    using SettingsSink::Write;
    /// A text as a control holds it.
    bool Write(const TextSetting& setting, const wxString& value);

private:
    bool WriteBool(const char* key, bool value) override;
    bool WriteLong(const char* key, long value) override;
    /// The text may be secret (the excluded characters): no copy of it is left behind.
    bool WriteString(const char* key, const std::string& value) override;

    wxConfigBase* m_config;
};
