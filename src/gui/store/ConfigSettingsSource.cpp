/*
 * Turns the store's reads, a bool plus an out-parameter, into optionals: a null store or a failed
 * read gives nullopt, which stays distinct from a stored false, 0 or empty text.
 */
#include "gui/store/ConfigSettingsSource.h"

#include <wx/confbase.h>
#include <wx/string.h>

#include "gui/text/SecretText.h"

ConfigSettingsSource::ConfigSettingsSource(const wxConfigBase* config) : m_config(config) {}

std::optional<bool> ConfigSettingsSource::ReadBool(const char* key) const {
    bool value = false;
    if (m_config == nullptr || !m_config->Read(key, &value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<long> ConfigSettingsSource::ReadLong(const char* key) const {
    long value = 0;
    if (m_config == nullptr || !m_config->Read(key, &value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> ConfigSettingsSource::ReadString(const char* key) const {
    wxString value;
    const ScopedWipe<wxString> wipe(value);
    if (m_config == nullptr || !m_config->Read(key, &value)) {
        return std::nullopt;
    }
    // The result is built before the guard's destructor runs, so wiping the wide text leaves it
    // intact.
    return SecretUtf8(value);
}
