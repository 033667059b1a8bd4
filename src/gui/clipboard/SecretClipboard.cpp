#include "gui/clipboard/SecretClipboard.h"

#include <wx/clipbrd.h>
#include <wx/config.h>

#include "core/settings/ClearClipboardSeconds.h"
#include "gui/clipboard/SecretOffer.h"

namespace {

/// Read at the moment of use, so a change in the preferences applies to the
/// next offer and to the program's end.
int DelaySeconds() {
    namespace K = SettingsKeys;
    // Not created on demand: at the program's end the store may be gone, and
    // a new one would be written out.
    const wxConfigBase* config = wxConfigBase::Get(false);
    return ClearClipboardSeconds(
        config != nullptr
            ? config->ReadLong(K::kClearClipboardSeconds, K::kDefaultClearClipboardSeconds)
            : K::kDefaultClearClipboardSeconds);
}

}  // namespace

SecretClipboard::SecretClipboard() {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ClearOffer(); });
}

SecretClipboard::~SecretClipboard() {
    m_timer.Stop();
    if (!HoldsOffer()) {
        return;
    }
    if (DelaySeconds() > 0) {
        ClearOffer();
    } else {
        // Otherwise the offer would vanish with the program.
        wxTheClipboard->Flush();
    }
}

bool SecretClipboard::Offer(wxDataObjectSimple* data) {
    auto offer = std::make_unique<SecretOffer>(data);
    wxClipboardLocker locker;
    if (!locker) {
        return false;
    }
    const std::weak_ptr<const void> presence = offer->Presence();
    // The clipboard owns the offer from here on, also when it fails.
    if (!wxTheClipboard->SetData(offer.release())) {
        return false;
    }
    m_offer = presence;
    const int seconds = DelaySeconds();
    if (seconds > 0) {
        m_timer.StartOnce(seconds * 1000);
    } else {
        m_timer.Stop();
    }
    return true;
}

void SecretClipboard::ClearOffer() {
    // The offer dies as soon as anything else takes the clipboard, another
    // program or a text field of our own, so the user's copy is never lost.
    if (HoldsOffer()) {
        wxTheClipboard->Clear();
    }
}
