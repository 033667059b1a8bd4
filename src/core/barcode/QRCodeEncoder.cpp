#include "core/barcode/QRCodeEncoder.h"

#include <memory>
#include <new>
#include <stdexcept>

#include <qrencode.h>

#include "core/barcode/PngWriter.h"
#include "core/util/SecureWipe.h"

namespace {

QRecLevel ToLibraryLevel(EccLevel level) {
    switch (level) {
        case ECC_L:
            return QR_ECLEVEL_L;
        case ECC_M:
            return QR_ECLEVEL_M;
        case ECC_Q:
            return QR_ECLEVEL_Q;
        case ECC_H:
            return QR_ECLEVEL_H;
    }
    throw std::invalid_argument("This should be prevented by the compiler.");
}

struct QRcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
using QRcodePtr = std::unique_ptr<QRcode, QRcodeDeleter>;

}  // namespace

QRCodeEncoder::QRCodeEncoder() = default;

QRCodeEncoder::~QRCodeEncoder() {
    SecureWipe(m_text);
}

bool QRCodeEncoder::SetText(const std::string& text) {
    m_data.clear();
    m_data.shrink_to_fit();
    m_isBinary = false;
    // The text is a password: the buffer an assignment may free must not keep it.
    SecureWipe(m_text);
    m_text = text;
    return m_valid = Regenerate();
}

bool QRCodeEncoder::SetBinaryData(const unsigned char* bytes, std::uint32_t length) {
    m_data.clear();
    m_isBinary = false;
    try {
        m_data.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_isBinary = true;
    return m_valid = Regenerate();
}

bool QRCodeEncoder::SetDpi(int dpi) {
    m_dpi = dpi;
    return m_valid = Regenerate();
}

bool QRCodeEncoder::SetModuleSize(int moduleSize) {
    m_moduleSize = moduleSize;
    return m_valid = Regenerate();
}

bool QRCodeEncoder::SetMargin(int margin) {
    m_margin = margin;
    return m_valid = Regenerate();
}

bool QRCodeEncoder::SetCompression(PngCompression compression) {
    m_compression = compression;
    return m_valid = Regenerate();
}

bool QRCodeEncoder::HasImage() const {
    return m_valid && !m_png.empty();
}

const unsigned char* QRCodeEncoder::GetPngData() const {
    return m_valid && !m_png.empty() ? m_png.data() : nullptr;
}

std::uint32_t QRCodeEncoder::GetPngLength() const {
    return m_valid ? static_cast<std::uint32_t>(m_png.size()) : 0;
}

bool QRCodeEncoder::GetBinaryData(const unsigned char** bytes, std::uint32_t* length) const {
    if (!m_isBinary) {
        return false;
    }
    *bytes = m_data.data();
    *length = static_cast<std::uint32_t>(m_data.size());
    return true;
}

bool QRCodeEncoder::Regenerate() {
    if (m_text.empty() && !m_isBinary) {
        // Nothing of an earlier PNG may stay visible.
        m_png.clear();
        return false;
    }
    m_png.clear();

    const QRecLevel level = ToLibraryLevel(m_level);
    QRcodePtr code;
    if (m_isBinary) {
        code.reset(QRcode_encodeData(static_cast<int>(m_data.size()), m_data.data(), 0, level));
    } else {
        // QR_MODE_8 keeps non-alphanumeric characters as bytes (no Kanji);
        // case sensitivity keeps lowercase letters as typed.
        code.reset(QRcode_encodeString(m_text.c_str(), 0, level, QR_MODE_8, 1));
    }
    if (!code) {
        return false;
    }
    // Negative settings would wrap to huge sizes: treat them as unrenderable.
    if (m_margin < 0 || m_moduleSize < 0) {
        return false;
    }
    return WriteQRCodePng(*code, static_cast<std::uint32_t>(m_margin),
                          static_cast<std::uint32_t>(m_moduleSize),
                          static_cast<std::uint32_t>(m_dpi), &m_png, m_compression);
}
