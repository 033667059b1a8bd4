#pragma once

#include <wx/dataobj.h>
#include <wx/string.h>

/// A text for the clipboard that is wiped when the clipboard lets it go.
/// The base class keeps its own copy out of reach, so it is left empty and
/// every access comes here.
class SecretTextDataObject : public wxTextDataObject {
public:
    explicit SecretTextDataObject(const wxString& text);
    ~SecretTextDataObject() override;

    SecretTextDataObject(const SecretTextDataObject&) = delete;
    SecretTextDataObject& operator=(const SecretTextDataObject&) = delete;

    size_t GetTextLength() const override;
    wxString GetText() const override;
    void SetText(const wxString& text) override;

private:
    wxString m_secret;
};
