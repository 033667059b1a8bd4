#pragma once

/// The store's identity; each setting's key is in its descriptor
/// (`core/settings/Setting.h`).
namespace SettingsKeys {

/// Store identity: application and vendor names.
extern const char* const kAppName;
extern const char* const kVendorName;

}  // namespace SettingsKeys
