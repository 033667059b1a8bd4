/*
 * Carries the content of one QR code, either a password as text or a sealed envelope as bytes, and
 * encodes it. The factories Plain and Sealed set m_sealed, and the encoding methods choose text or
 * bytes by it. The password text is wiped on destruction and before a move assignment replaces it.
 */
#include "core/barcode/BarcodePayload.h"

#include <cstdint>
#include <utility>

#include "core/util/SecureWipe.h"

BarcodePayload BarcodePayload::Plain(std::string password) {
    BarcodePayload payload;
    // Taken before the move below empties the string.
    payload.m_passwordBytes = password.size();
    payload.m_text = std::move(password);
    return payload;
}

BarcodePayload BarcodePayload::Sealed(std::size_t passwordBytes,
                                      std::vector<unsigned char> envelope) {
    BarcodePayload payload;
    payload.m_sealed = true;
    // Only the length of the sealed password is known here, never the password, and the envelope's
    // own size is a different number.
    payload.m_passwordBytes = passwordBytes;
    payload.m_envelope = std::move(envelope);
    return payload;
}

BarcodePayload::BarcodePayload(BarcodePayload&& other) noexcept
    : m_sealed(other.m_sealed),
      m_passwordBytes(other.m_passwordBytes),
      m_text(std::move(other.m_text)),
      m_envelope(std::move(other.m_envelope)) {}

BarcodePayload& BarcodePayload::operator=(BarcodePayload&& other) noexcept {
    // Assigning an object to itself would otherwise wipe its text before the move.
    if (this != &other) {
        // Wiped first, since the move may free or overwrite the old buffer without clearing it.
        SecureWipe(m_text);
        m_sealed = other.m_sealed;
        m_passwordBytes = other.m_passwordBytes;
        // What a short text leaves in the source's buffer goes with its wipe.
        m_text = std::move(other.m_text);
        m_envelope = std::move(other.m_envelope);
    }
    return *this;
}

BarcodePayload::~BarcodePayload() {
    SecureWipe(m_text);
}

Status BarcodePayload::EncodeInto(QRCodeEncoder& encoder) const {
    // Uses the rendering the encoder is set to at the moment.
    return EncodeInto(encoder, encoder.GetRendering());
}

Status BarcodePayload::EncodeInto(QRCodeEncoder& encoder,
                                  const QRCodeEncoder::Rendering& rendering) const {
    if (!m_sealed) {
        return encoder.Encode(m_text, rendering);
    }
    return encoder.Encode(m_envelope.data(), static_cast<std::uint32_t>(m_envelope.size()),
                          rendering);
}

Result<QRCodeEncoder::Modules> BarcodePayload::Modules() const {
    if (!m_sealed) {
        // Text is split into modes as the window encodes it, not taken as bytes.
        QRCodeEncoder encoder;
        const Status encoded = encoder.SetText(m_text);
        if (!encoded) {
            return encoded;
        }
        return encoder.GetModules();
    }
    // An envelope is arbitrary bytes, so it is encoded as binary with no encoder object.
    return QRCodeEncoder::EncodeBinary(m_envelope.data(),
                                       static_cast<std::uint32_t>(m_envelope.size()));
}

std::string BarcodePayload::TooLarge() const {
    return std::string(m_sealed ? "the sealed password (" : "the password (") +
           std::to_string(Bytes()) + " bytes) is too large for a QR code";
}
