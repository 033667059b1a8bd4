#pragma once

#include <memory>

#include <wx/dataobj.h>

/// One offer for the clipboard: the data itself, plus the
/// "x-kde-passwordManagerHint" target reading "secret", by which clipboard
/// managers know to keep it out of their history.
class SecretOffer : public wxDataObjectComposite {
public:
    /// The target name and value clipboard managers look for.
    static const char* const kHintFormat;
    static const char* const kHintValue;

    /// Takes ownership of `data`, whose format stays the preferred one.
    explicit SecretOffer(wxDataObjectSimple* data);
    ~SecretOffer() override;

    SecretOffer(const SecretOffer&) = delete;
    SecretOffer& operator=(const SecretOffer&) = delete;

    /// Expires when the offer is destroyed, which the clipboard does once
    /// it holds something else, whoever put it there.
    std::weak_ptr<const void> Presence() const { return m_presence; }

private:
    std::shared_ptr<const void> m_presence;
};
