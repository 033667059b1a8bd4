#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/barcode/PngCompression.h"
#include "core/output/OutputDefaults.h"
#include "core/util/Result.h"

/// Error-correction level of the symbol, mapped one to one onto libqrencode's.
enum EccLevel { ECC_L = 0, ECC_M = 1, ECC_Q = 2, ECC_H = 3 };

/// Turns one input (UTF-8 text or a block of bytes) into a QR code symbol and
/// renders it at once as a 1-bit greyscale PNG held in memory. Every setter
/// regenerates and returns its outcome, with the reason of a failure ("Too
/// long for a QR code: ..."); the PNG is visible only while the last
/// regeneration succeeded.
class QRCodeEncoder {
public:
    QRCodeEncoder();
    QRCodeEncoder(const QRCodeEncoder& other) = default;
    QRCodeEncoder& operator=(const QRCodeEncoder&) = delete;
    /// Wipes the text before its buffer goes.
    ~QRCodeEncoder();

    /// Drops any binary input and encodes the text up to its first NUL byte.
    /// The text held before is wiped, not only dropped.
    Status SetText(const std::string& text);
    /// Copies the bytes and encodes them as one 8-bit segment.
    Status SetBinaryData(const unsigned char* bytes, std::uint32_t length);
    Status SetDpi(int dpi);
    Status SetModuleSize(int moduleSize);
    Status SetMargin(int margin);
    /// Speed (the default) for images made on every keystroke, Size for
    /// files that are kept; the image is the same.
    Status SetCompression(PngCompression compression);

    /// Why the input does not fit a symbol: its length and the most that
    /// fits, counted in the unit that limits it.
    struct Overflow {
        enum class Unit { kBytes, kDigits, kCharacters };
        std::size_t length = 0;
        std::size_t most = 0;
        Unit unit = Unit::kBytes;
    };
    /// Set while the last regeneration failed because the input is too long.
    const std::optional<Overflow>& GetOverflow() const { return m_overflow; }

    bool HasImage() const;
    /// Returns the PNG bytes, or nullptr while no symbol is held. Good until
    /// the next setter call.
    const unsigned char* GetPngData() const;
    std::uint32_t GetPngLength() const;
    int GetDpi() const { return m_dpi; }
    int GetModuleSize() const { return m_moduleSize; }
    /// Gives the binary input; false (outputs untouched) while the input is text.
    bool GetBinaryData(const unsigned char** bytes, std::uint32_t* length) const;

    /// The symbol's modules without the quiet zone, for drawing it at any
    /// scale: `dark[row * width + column]`.
    struct Modules {
        int width = 0;
        std::vector<bool> dark;
    };
    /// The modules of the symbol held; width 0 while there is none.
    Modules GetModules() const;
    /// The modules of `bytes` as one 8-bit segment, encoded once and with
    /// no image, for drawing many symbols; fails as SetBinaryData would.
    static Result<Modules> EncodeBinary(const unsigned char* bytes, std::uint32_t length);

private:
    Status Regenerate();
    Status Render();

    std::string m_text;
    std::vector<unsigned char> m_png;
    bool m_valid = false;
    EccLevel m_level = ECC_L;
    int m_dpi = OutputDefaults::kDpi;
    int m_moduleSize = 4;
    int m_margin = OutputDefaults::kMargin;
    PngCompression m_compression = PngCompression::Speed;
    bool m_isBinary = false;
    std::vector<unsigned char> m_data;
    std::optional<Overflow> m_overflow;
};
