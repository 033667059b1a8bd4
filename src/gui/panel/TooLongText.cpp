/*
 * Turns an encoder overflow into a translated message giving the length and the maximum in the
 * unit the encoder counted.
 */
#include "gui/panel/TooLongText.h"

#include <wx/intl.h>

wxString TooLongText(const QRCodeEncoder::Overflow& overflow) {
    using Unit = QRCodeEncoder::Overflow::Unit;
    // The casts make both arguments match %lu.
    const auto length = static_cast<unsigned long>(overflow.length);
    const auto most = static_cast<unsigned long>(overflow.most);
    switch (overflow.unit) {
        case Unit::kDigits:
            return wxString::Format(_("Too long for a QR code: %lu digits, at most %lu"), length,
                                    most);
        case Unit::kCharacters:
            return wxString::Format(_("Too long for a QR code: %lu characters, at most %lu"),
                                    length, most);
        // Leaves the switch for the final return, so every path returns a text.
        case Unit::kBytes:
            break;
    }
    return wxString::Format(_("Too long for a QR code: %lu bytes, at most %lu"), length, most);
}
