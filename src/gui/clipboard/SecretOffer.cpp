#include "gui/clipboard/SecretOffer.h"

#include <cstring>

const char* const SecretOffer::kHintFormat = "x-kde-passwordManagerHint";
const char* const SecretOffer::kHintValue = "secret";

SecretOffer::SecretOffer(wxDataObjectSimple* data) : m_presence(std::make_shared<char>()) {
    Add(data, true);
    auto* hint = new wxCustomDataObject(wxDataFormat(kHintFormat));  // owned by the composite
    hint->SetData(std::strlen(kHintValue), kHintValue);
    Add(hint);
}

SecretOffer::~SecretOffer() = default;
