/*
 * Turns one held input, text or bytes, into a QR symbol and then a PNG kept in memory. The setters
 * store the input or the drawing settings and run Regenerate, which drops the old overflow, calls
 * Render and records in m_valid whether it succeeded. The image getters answer from m_valid and
 * m_png, so a failed render shows no image. m_isBinary says whether m_data or m_text is the
 * current input. EncodeBinary stands apart: it goes from bytes to modules without touching the
 * held state.
 */
#include "core/barcode/QRCodeEncoder.h"

#include <cerrno>
#include <cstring>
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
    // Reached only when the value is none of the four cases above.
    throw std::invalid_argument("This should be prevented by the compiler.");
}

struct QRcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
using QRcodePtr = std::unique_ptr<QRcode, QRcodeDeleter>;

// Version 0 lets libqrencode pick the smallest symbol that fits. A null result leaves the reason
// in errno, which callers read straight after the call.
QRcodePtr EncodeBytes(const unsigned char* bytes, std::size_t length, EccLevel level) {
    return QRcodePtr(QRcode_encodeData(static_cast<int>(length), bytes, 0, ToLibraryLevel(level)));
}

QRcodePtr EncodeSymbol(bool isBinary, const std::vector<unsigned char>& data,
                       const std::string& text, EccLevel level) {
    if (isBinary) {
        return EncodeBytes(data.data(), data.size(), level);
    }
    // QR_MODE_8 keeps non-alphanumeric characters as bytes (no Kanji);
    // case sensitivity keeps lowercase letters as typed.
    return QRcodePtr(QRcode_encodeString(text.c_str(), 0, ToLibraryLevel(level), QR_MODE_8, 1));
}

// What version 40 holds at level L, the only level the encoder uses.
constexpr std::size_t kMostDigits = 7089;
constexpr std::size_t kMostAlphanumerics = 4296;
constexpr std::size_t kMostBytes = 2953;

/// The most an input of `length` bytes may hold, in the unit that limits
/// it: libqrencode packs a text of digits, or of the alphanumeric set,
/// tighter than bytes. Binary data (`text` null) is always bytes.
QRCodeEncoder::Overflow Exceeding(std::size_t length, const char* text) {
    using Unit = QRCodeEncoder::Overflow::Unit;
    // Digits are tested first because they also belong to the alphanumeric set: 8000 digits must
    // be reported against 7089, not 4296. `length` has to be the text's strlen for the comparison
    // to mean "all of it".
    if (text != nullptr && std::strspn(text, "0123456789") == length) {
        return {length, kMostDigits, Unit::kDigits};
    }
    // One character outside the set ends the span early: "AB1" spans 3 of 3 and counts as
    // characters, while "Ab1" spans 1 of 3 and falls through to bytes.
    if (text != nullptr &&
        std::strspn(text, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:") == length) {
        return {length, kMostAlphanumerics, Unit::kCharacters};
    }
    return {length, kMostBytes, Unit::kBytes};
}

std::string TooLong(const QRCodeEncoder::Overflow& overflow) {
    using Unit = QRCodeEncoder::Overflow::Unit;
    const char* unit = overflow.unit == Unit::kDigits       ? " digits, at most "
                       : overflow.unit == Unit::kCharacters ? " characters, at most "
                                                            : " bytes, at most ";
    return "Too long for a QR code: " + std::to_string(overflow.length) + unit +
           std::to_string(overflow.most);
}

QRCodeEncoder::Modules ModulesOf(const QRcode& code) {
    const std::size_t side = static_cast<std::size_t>(code.width);
    QRCodeEncoder::Modules modules;
    modules.width = code.width;
    // Row by row, so module (x, y) is at y * width + x; a symbol 21 modules wide gives 441
    // entries.
    modules.dark.resize(side * side);
    for (std::size_t i = 0; i < side * side; ++i) {
        // Bit 0 of each libqrencode byte is the module's colour.
        modules.dark[i] = code.data[i] & 1;
    }
    return modules;
}

}  // namespace

QRCodeEncoder::QRCodeEncoder() = default;

QRCodeEncoder::~QRCodeEncoder() {
    SecureWipe(m_text);
}

// `text` must not be m_text itself, which is wiped before the copy is made.
void QRCodeEncoder::HoldText(const std::string& text) {
    m_data.clear();
    m_data.shrink_to_fit();
    m_isBinary = false;
    // The text is a password: the buffer an assignment may free must not keep it.
    SecureWipe(m_text);
    m_text = text;
}

// `bytes` must not point into m_data, which is emptied first. The binary flag goes up only once
// the copy is complete, so GetBinaryData never hands out a failed one.
Status QRCodeEncoder::HoldBinaryData(const unsigned char* bytes, std::uint32_t length) {
    m_data.clear();
    m_isBinary = false;
    try {
        m_data.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return Status::Failure("Out of memory");
    }
    m_isBinary = true;
    return Status::Ok();
}

// Takes input and settings together so that changing both costs one render, not two.
Status QRCodeEncoder::Encode(const std::string& text, const Rendering& rendering) {
    HoldText(text);
    m_rendering = rendering;
    return Regenerate();
}

Status QRCodeEncoder::Encode(const unsigned char* bytes, std::uint32_t length,
                             const Rendering& rendering) {
    m_rendering = rendering;
    Status held = HoldBinaryData(bytes, length);
    if (!held) {
        return held;
    }
    return Regenerate();
}

Status QRCodeEncoder::SetText(const std::string& text) {
    return Encode(text, m_rendering);
}

Status QRCodeEncoder::SetBinaryData(const unsigned char* bytes, std::uint32_t length) {
    return Encode(bytes, length, m_rendering);
}

// Draws the held input again; with no input held, this returns the "Nothing to encode" failure.
Status QRCodeEncoder::SetRendering(const Rendering& rendering) {
    m_rendering = rendering;
    return Regenerate();
}

// Sets the empty state directly, since Regenerate would report an empty input as a failure. The
// rendering settings stay for the next input.
void QRCodeEncoder::Clear() {
    HoldText(std::string());
    m_overflow.reset();
    m_png.clear();
    m_valid = false;
}

bool QRCodeEncoder::HasImage() const {
    return m_valid && !m_png.empty();
}

// The pointer lasts only until the next call that renders or clears.
const unsigned char* QRCodeEncoder::GetPngData() const {
    return m_valid && !m_png.empty() ? m_png.data() : nullptr;
}

std::uint32_t QRCodeEncoder::GetPngLength() const {
    return m_valid ? static_cast<std::uint32_t>(m_png.size()) : 0;
}

// Does not depend on m_valid: bytes too long for a symbol are still returned. On false, the
// outputs are left unset.
bool QRCodeEncoder::GetBinaryData(const unsigned char** bytes, std::uint32_t* length) const {
    if (!m_isBinary) {
        return false;
    }
    *bytes = m_data.data();
    *length = static_cast<std::uint32_t>(m_data.size());
    return true;
}

// The symbol is not kept after a render, so each call encodes the input again.
QRCodeEncoder::Modules QRCodeEncoder::GetModules() const {
    Modules modules;
    if (!HasImage()) {
        return modules;
    }
    // libqrencode makes the same symbol from the same input every time.
    const QRcodePtr code = EncodeSymbol(m_isBinary, m_data, m_text, m_level);
    if (!code) {
        return modules;
    }
    return ModulesOf(*code);
}

Result<QRCodeEncoder::Modules> QRCodeEncoder::EncodeBinary(const unsigned char* bytes,
                                                           std::uint32_t length) {
    if (length == 0) {
        return Result<Modules>::Failure("Nothing to encode");
    }
    // A successful call need not reset errno, so a leftover ERANGE could make another failure look
    // like an input that is too long.
    errno = 0;
    const QRcodePtr code = EncodeBytes(bytes, length, ECC_L);
    if (!code) {
        if (errno != ERANGE) {
            return Result<Modules>::Failure(std::strerror(errno != 0 ? errno : EINVAL));
        }
        return Result<Modules>::Failure(TooLong(Exceeding(length, nullptr)));
    }
    return ModulesOf(*code);
}

Status QRCodeEncoder::Regenerate() {
    m_overflow.reset();
    Status status = Render();
    m_valid = status.IsOk();
    return status;
}

Status QRCodeEncoder::Render() {
    // Tests the first character, not size(): a text that begins with NUL is empty to libqrencode,
    // whatever follows.
    if (m_isBinary ? m_data.empty() : m_text.c_str()[0] == '\0') {
        // Nothing of an earlier PNG may stay visible.
        m_png.clear();
        return Status::Failure("Nothing to encode");
    }
    // Cleared before encoding because WriteQRCodePng leaves its output alone on failure, and the
    // old picture would remain.
    m_png.clear();

    errno = 0;
    const QRcodePtr code = EncodeSymbol(m_isBinary, m_data, m_text, m_level);
    if (!code) {
        if (errno != ERANGE) {
            return Status::Failure(std::strerror(errno != 0 ? errno : EINVAL));
        }
        // Text ends at its first NUL byte.
        m_overflow = m_isBinary ? Exceeding(m_data.size(), nullptr)
                                : Exceeding(std::strlen(m_text.c_str()), m_text.c_str());
        return Status::Failure(TooLong(*m_overflow));
    }
    // Negative settings would wrap to huge sizes: treat them as unrenderable.
    if (m_rendering.margin < 0) {
        return Status::Failure("Negative margin: " + std::to_string(m_rendering.margin));
    }
    if (m_rendering.moduleSize < 0) {
        return Status::Failure("Negative module size: " + std::to_string(m_rendering.moduleSize));
    }
    // A module size of 0 gets this far and fails in the writer as a zero-sized image. Otherwise,
    // 21 modules with margin 4 and module size 3 give (21 + 8) * 3 = 87 pixels a side.
    return WriteQRCodePng(*code, static_cast<std::uint32_t>(m_rendering.margin),
                          static_cast<std::uint32_t>(m_rendering.moduleSize),
                          static_cast<std::uint32_t>(m_rendering.dpi), &m_png,
                          m_rendering.compression);
}
