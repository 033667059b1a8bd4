#pragma once

#include <string>

#include "core/settings/Setting.h"

/// Where settings are written: one setting at a time, with a value of its
/// own type, so a write cannot miss its key or store a type its reader
/// takes as none.
class SettingsSink {
public:
    virtual ~SettingsSink() = default;

    /// Each returns whether the store took the value.
    bool Write(const BoolSetting& setting, bool value) { return WriteBool(setting.key, value); }
    /// As given: the reader holds it to the setting's range.
    bool Write(const NumberSetting& setting, int value) { return WriteLong(setting.key, value); }
    /// `value` is UTF-8.
    bool Write(const TextSetting& setting, const std::string& value) {
        return WriteString(setting.key, value);
    }
    // No number as a flag, no flag or wider number as a number.
    template <typename T>
    bool Write(const BoolSetting&, T) = delete;
    template <typename T>
    bool Write(const NumberSetting&, T) = delete;

private:
    virtual bool WriteBool(const char* key, bool value) = 0;
    virtual bool WriteLong(const char* key, long value) = 0;
    virtual bool WriteString(const char* key, const std::string& value) = 0;
};
