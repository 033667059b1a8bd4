#pragma once

#include <memory>

#include <wx/timer.h>

class SecretOffer;

/// Puts the program's offers on the system clipboard, each marked secret
/// (SecretOffer), and takes them off again once the preference
/// Preferences/ClearClipboardSeconds has passed. Only its own offer is ever
/// cleared: once the clipboard holds anything else, it leaves it alone.
/// When it goes, with the program, an offer still on the clipboard is
/// cleared, or with clearing off handed to the clipboard manager.
/// GTK's clipboard is used directly, on X11 and Wayland alike: the toolkit's
/// composite data object offers only its last format on Wayland.
class SecretClipboard {
public:
    SecretClipboard();
    ~SecretClipboard();

    SecretClipboard(const SecretClipboard&) = delete;
    SecretClipboard& operator=(const SecretClipboard&) = delete;

    /// Puts `offer` on the clipboard and starts the delay. False when the
    /// clipboard would not take it (or there is no offer).
    bool Offer(std::unique_ptr<SecretOffer> offer);

    /// True while the clipboard still holds the last offer.
    bool HoldsOffer() const { return !m_offer.expired(); }

private:
    /// Clears the clipboard if it still holds our offer.
    void ClearOffer();

    wxTimer m_timer;
    std::weak_ptr<const void> m_offer;
};
