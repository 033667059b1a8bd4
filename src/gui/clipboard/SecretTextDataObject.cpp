/*
 * Holds the text in its own member, wiping it before each replacement and at destruction.
 */
#include "gui/clipboard/SecretTextDataObject.h"

#include "gui/panel/SecretField.h"

SecretTextDataObject::SecretTextDataObject(const wxString& text) : m_secret(text) {}

SecretTextDataObject::~SecretTextDataObject() {
    SecureWipe(m_secret);
}

size_t SecretTextDataObject::GetTextLength() const {
    // Counts the terminating null too, as wxTextDataObject does.
    return m_secret.length() + 1;
}

wxString SecretTextDataObject::GetText() const {
    return m_secret;
}

void SecretTextDataObject::SetText(const wxString& text) {
    SecureWipe(m_secret);
    m_secret = text;
}
