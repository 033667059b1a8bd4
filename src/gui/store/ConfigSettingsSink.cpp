/*
 * Hands each typed setting to the matching wxConfigBase write and returns its result; with a null
 * store every write returns false.
 */
#include "gui/store/ConfigSettingsSink.h"

#include <wx/confbase.h>
#include <wx/string.h>

#include "gui/text/SecretText.h"

ConfigSettingsSink::ConfigSettingsSink(wxConfigBase* config) : m_config(config) {}

bool ConfigSettingsSink::Write(const TextSetting& setting, const wxString& value) {
    return m_config != nullptr && m_config->Write(setting.key, value);
}

bool ConfigSettingsSink::WriteBool(const char* key, bool value) {
    return m_config != nullptr && m_config->Write(key, value);
}

bool ConfigSettingsSink::WriteLong(const char* key, long value) {
    return m_config != nullptr && m_config->Write(key, value);
}

bool ConfigSettingsSink::WriteString(const char* key, const std::string& value) {
    wxString text = wxString::FromUTF8(value);
    // Declared after the text it refers to, so it is destroyed first, while that text still
    // exists, whether or not the write succeeds.
    const ScopedWipe<wxString> wipe(text);
    return m_config != nullptr && m_config->Write(key, text);
}
