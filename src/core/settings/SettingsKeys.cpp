/*
 * Gives the store's two identity strings their one definition.
 */
#include "core/settings/SettingsKeys.h"

namespace SettingsKeys {

const char* const kAppName = "Quorell";
const char* const kVendorName = "Kestrovane";

}  // namespace SettingsKeys
