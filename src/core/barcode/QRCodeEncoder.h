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
/// renders it at once as a 1-bit greyscale PNG held in memory. Each call that
/// changes the input or the rendering regenerates and returns its outcome,
/// with the reason of a failure ("Too long for a QR code: ..."); the PNG is
/// visible only while the last regeneration succeeded.
class QRCodeEncoder {
public:
    /// How the symbol is drawn; the defaults are the outputs' defaults.
    struct Rendering {
        int moduleSize = OutputDefaults::kModuleSize;
        int margin = OutputDefaults::kMargin;
        int dpi = OutputDefaults::kDpi;
        /// Speed for images made on every keystroke, Size for files that
        /// are kept; the image is the same.
        PngCompression compression = PngCompression::Speed;
    };

    QRCodeEncoder();
    QRCodeEncoder(const QRCodeEncoder& other) = default;
    QRCodeEncoder& operator=(const QRCodeEncoder&) = delete;
    /// Wipes the text before its buffer goes.
    ~QRCodeEncoder();

    /// Drops any binary input and encodes the text up to its first NUL byte,
    /// drawn as `rendering` says. The text held before is wiped, not only
    /// dropped.
    Status Encode(const std::string& text, const Rendering& rendering);
    /// Copies the bytes and encodes them as one 8-bit segment, drawn as
    /// `rendering` says.
    Status Encode(const unsigned char* bytes, std::uint32_t length, const Rendering& rendering);
    /// Encode with the rendering held.
    Status SetText(const std::string& text);
    Status SetBinaryData(const unsigned char* bytes, std::uint32_t length);
    /// Draws the input held anew; fails while there is none.
    Status SetRendering(const Rendering& rendering);
    /// Drops the input (the text wiped) and the image; the rendering stays.
    void Clear();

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
    const Rendering& GetRendering() const { return m_rendering; }
    int GetDpi() const { return m_rendering.dpi; }
    int GetModuleSize() const { return m_rendering.moduleSize; }
    /// Gives the binary input; false (outputs untouched) while the input is text.
    bool GetBinaryData(const unsigned char** bytes, std::uint32_t* length) const;

    /// The symbol's modules without the quiet zone, for drawing it at any
    /// scale: `dark[row * width + column]`, 1 for a dark module, else 0
    /// (bytes, not bits: a sheet reads every module of every label twice).
    struct Modules {
        int width = 0;
        std::vector<std::uint8_t> dark;
    };
    /// The modules of the symbol held; width 0 while there is none.
    Modules GetModules() const;
    /// The modules of `bytes` as one 8-bit segment, encoded once and with
    /// no image, for drawing many symbols; fails as SetBinaryData would.
    static Result<Modules> EncodeBinary(const unsigned char* bytes, std::uint32_t length);

private:
    void HoldText(const std::string& text);
    Status HoldBinaryData(const unsigned char* bytes, std::uint32_t length);
    Status Regenerate();
    Status Render();

    std::string m_text;
    std::vector<unsigned char> m_png;
    bool m_valid = false;
    EccLevel m_level = ECC_L;
    Rendering m_rendering;
    bool m_isBinary = false;
    std::vector<unsigned char> m_data;
    std::optional<Overflow> m_overflow;
};
