#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/barcode/QRCodeEncoder.h"
#include "core/util/Result.h"

/// What a barcode carries for one password: the password itself, as text,
/// or its DER envelope, as bytes, when it is sealed for a device. The
/// window, `png` and `sheet` all encode through it; sealing one is
/// `SealPayload` (core/crypto/SealedPayload.h), kept apart so that a plain
/// barcode needs no OpenSSL.
class BarcodePayload {
public:
    /// The password as the barcode's text, up to its first NUL byte. Moved
    /// in, it makes no copy of its own.
    static BarcodePayload Plain(std::string password);
    /// The envelope of a password of `passwordBytes` bytes, as one block of bytes.
    static BarcodePayload Sealed(std::size_t passwordBytes, std::vector<unsigned char> envelope);

    BarcodePayload(BarcodePayload&& other) noexcept;
    BarcodePayload& operator=(BarcodePayload&& other) noexcept;
    BarcodePayload(const BarcodePayload&) = delete;
    BarcodePayload& operator=(const BarcodePayload&) = delete;
    /// Wipes the password it holds.
    ~BarcodePayload();

    bool IsSealed() const { return m_sealed; }
    /// The password's length in bytes, sealed or not.
    std::size_t PasswordBytes() const { return m_passwordBytes; }
    /// The DER envelope; empty when plain.
    const std::vector<unsigned char>& Envelope() const { return m_envelope; }
    /// How many bytes the barcode carries.
    std::size_t Bytes() const { return m_sealed ? m_envelope.size() : m_passwordBytes; }

    /// Hands the payload to `encoder`, drawn as it is set to draw; the
    /// encoder's GetOverflow says when it fits no symbol.
    Status EncodeInto(QRCodeEncoder& encoder) const;
    /// The same, drawn as `rendering` says.
    Status EncodeInto(QRCodeEncoder& encoder, const QRCodeEncoder::Rendering& rendering) const;
    /// The symbol's modules, for drawing many symbols.
    Result<QRCodeEncoder::Modules> Modules() const;

    /// "the [sealed ]password (N bytes) is too large for a QR code", for
    /// the command line's messages.
    std::string TooLarge() const;

private:
    BarcodePayload() = default;

    bool m_sealed = false;
    std::size_t m_passwordBytes = 0;
    std::string m_text;  // the plain password
    std::vector<unsigned char> m_envelope;
};
